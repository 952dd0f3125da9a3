#pragma once

#include <QDialog>

class QShowEvent;

namespace norva {

namespace db {
class Query;
}
class LangTranslator;

// The report window "Movimentação de Produtos por Rastreabilidade". Each
// report call creates one, owned by the module's application object.
class TF_RMovimentacaoProdutosRastreabilidade : public QDialog
{
    Q_OBJECT
public:
    explicit TF_RMovimentacaoProdutosRastreabilidade(QWidget* parent = nullptr);
    ~TF_RMovimentacaoProdutosRastreabilidade() override;

    // The company list, on "Data_Base"; it lives with the window.
    db::Query* const Q_Empresa;
    // Captions in the dispatcher's language.
    LangTranslator* const siLang;

public Q_SLOTS:
    // Runs each time the window is shown: opens the company list.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
};

// The report window of the latest report call, while that window exists.
extern TF_RMovimentacaoProdutosRastreabilidade* F_RMovimentacaoProdutosRastreabilidade;

} // namespace norva
