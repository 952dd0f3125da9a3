#pragma once

#include "reportfilterlogic.h"
#include "tf_print_form5.h"

#include <QString>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QToolButton;

namespace norva {

namespace db {
class Query;
}
namespace report {
class ReportWindowRun;
struct MovementFilters;
} // namespace report
class LangTranslator;
class TDateEdit;
class TNumEdit;

// The report window "Movimentação de Produtos por Rastreabilidade". Each
// report call creates one, owned by the module's application object.
//
// The filters stand in rows under the tool strip: captions right-aligned in
// a column ending at x = 138, fields from x = 143, lookup buttons at x = 234
// and description labels at x = 259 (client 704 x 448 at the default font).
// A larger font or longer captions of another language widen the columns
// and the window instead of clipping a caption.
//
// Both "&Visualiza" and "&Imprime" run B_VisualizaClick through the base's
// guard: the report run over the window's filters, shown in TF_Preview or
// printed after the print dialog.
class TF_RMovimentacaoProdutosRastreabilidade : public TF_Print_Form5
{
    Q_OBJECT
    Q_PROPERTY(QString vSqlRelatorio MEMBER vSqlRelatorio)
public:
    explicit TF_RMovimentacaoProdutosRastreabilidade(QWidget* parent = nullptr);
    ~TF_RMovimentacaoProdutosRastreabilidade() override;

    QLabel* Label2;
    QComboBox* DBLookupComboBox1; // company, over Q_Empresa
    QLabel* Label3;
    TDateEdit* cxDateEdit3; // production period start
    TDateEdit* cxDateEdit1; // production period end
    QLabel* Label4;
    TDateEdit* cxDateEdit2; // base date
    QLabel* Label5;
    TNumEdit* NumEdit1; // family
    QToolButton* SpeedButton1;
    QLabel* Label7;
    QLabel* Label6;
    TNumEdit* NumEdit2; // product
    QToolButton* SpeedButton2;
    QLabel* Label8;
    QCheckBox* ckbMixProduto;
    TNumEdit* edtMixProduto;
    QToolButton* btnMixProduto;
    QLabel* txtMixProduto;
    QCheckBox* chkRomaneio;
    TNumEdit* edtRomaneio;
    QToolButton* btnRomaneio;
    QLabel* txtRomaneio;
    QLabel* lblDestino;
    TNumEdit* edtDestino;
    QToolButton* btnDestino;
    QLabel* txtDestino;
    QCheckBox* ckbIncluirFamilia;
    QCheckBox* ckbIncluirRastreabilidade;
    QCheckBox* cxRomaneio;
    QCheckBox* ckbIncluirCamara;
    QGroupBox* gboxIncluiQuebra;
    QLabel* txtCamara;
    TNumEdit* neditCamara;
    QToolButton* btnCamara;
    QLabel* txtCamaraTodas;

    // The company list, on "Data_Base"; it lives with the window and stands
    // on the company chosen in the combo box.
    db::Query* const Q_Empresa;
    // Captions in the dispatcher's language.
    LangTranslator* const siLang;
    // The text of Q_Relatorio as loaded, saved when the window is shown.
    QString vSqlRelatorio;

    // The run: Q_Relatorio, Q_CaixasRomaneio and the two layouts.
    report::ReportWindowRun& reportRun() { return *m_run; }
    // The filters as the window holds them now.
    report::MovementFilters filters() const;

    // Event handlers, as the window's layout binds them.
    void FormShow(QObject* Sender) override;
    void B_VisualizaClick(QObject* Sender) override;
    void NumEdit1Exit(QObject* Sender);
    void NumEdit1KeyDown(QObject* Sender, QKeyEvent* Key);
    void SpeedButton1Click(QObject* Sender);
    void NumEdit2Exit(QObject* Sender);
    void NumEdit2KeyDown(QObject* Sender, QKeyEvent* Key);
    void SpeedButton2Click(QObject* Sender);
    void neditCamaraExit(QObject* Sender);
    void neditCamaraKeyDown(QObject* Sender, QKeyEvent* Key);
    void btnCamaraClick(QObject* Sender);
    void edtMixProdutoExit(QObject* Sender);
    void edtMixProdutoKeyDown(QObject* Sender, QKeyEvent* Key);
    void btnMixProdutoClick(QObject* Sender);
    void edtRomaneioExit(QObject* Sender);
    void edtRomaneioKeyDown(QObject* Sender, QKeyEvent* Key);
    void btnRomaneioClick(QObject* Sender);
    void edtDestinoExit(QObject* Sender);
    void edtDestinoKeyDown(QObject* Sender, QKeyEvent* Key);
    void btnDestinoClick(QObject* Sender);
    void ckbIncluirCamaraClick(QObject* Sender);
    void cxRomaneioClick(QObject* Sender);
    void ckbMixProdutoClick(QObject* Sender);
    void chkRomaneioClick(QObject* Sender);

    // The company chosen in the combo box (the current row of Q_Empresa).
    qint64 empresaAtual() const;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct CodeWidgets
    {
        report::CodeField field;
        TNumEdit* edit;
        QToolButton* button;
        QLabel* label;
    };
    const CodeWidgets& widgetsOf(report::CodeField field) const;
    void codeFieldExit(report::CodeField field);
    void codeFieldKeyDown(report::CodeField field, QKeyEvent* key);
    void codeFieldLookup(report::CodeField field);
    void bindCodeField(report::CodeField field,
                       void (TF_RMovimentacaoProdutosRastreabilidade::*exit)(QObject*),
                       void (TF_RMovimentacaoProdutosRastreabilidade::*keyDown)(QObject*,
                                                                                QKeyEvent*),
                       void (TF_RMovimentacaoProdutosRastreabilidade::*click)(QObject*));
    void setCamaraEnabled(bool enabled);
    // Refuses a run over an empty date or a period that ends before it
    // starts: a warning, the focus on the field to fix, a silent abort.
    void checkPeriod();
    void fillCompanies();
    void companyChosen(int index);
    // Places the controls: the window's fixed columns at the default font, wider
    // where a font or a language needs more room.
    void arrangeControls();

    std::vector<CodeWidgets> m_codes;
    std::unique_ptr<report::ReportWindowRun> m_run;
    bool m_arranging = false;
};

// The report window of the latest report call, while that window exists.
extern TF_RMovimentacaoProdutosRastreabilidade* F_RMovimentacaoProdutosRastreabilidade;

} // namespace norva
