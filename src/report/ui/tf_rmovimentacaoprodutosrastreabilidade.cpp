#include "tf_rmovimentacaoprodutosrastreabilidade.h"

#include "datamodule.h"
#include "langdispatcher.h"
#include "moduleapplication.h"
#include "movementreport.h"
#include "query.h"

#include <QShowEvent>

namespace norva {

TF_RMovimentacaoProdutosRastreabilidade* F_RMovimentacaoProdutosRastreabilidade = nullptr;

TF_RMovimentacaoProdutosRastreabilidade::TF_RMovimentacaoProdutosRastreabilidade(QWidget* parent)
    : QDialog(parent), Q_Empresa(new db::Query(this)), siLang(new LangTranslator(this))
{
    setObjectName(QStringLiteral("F_RMovimentacaoProdutosRastreabilidade"));
    resize(704, 448);

    Q_Empresa->setObjectName(QStringLiteral("Q_Empresa"));
    Q_Empresa->setDatabaseName(QStringLiteral("Data_Base"));
    Q_Empresa->setSql(report::empresaQueryText());

    siLang->setObjectName(QStringLiteral("siLang_F_RMovimentacaoProdutosRastreabilidade"));
    siLang->addTranslation({}, "windowTitle",
                           {QStringLiteral("Movimentação de Produtos por Rastreabilidade"),
                            QStringLiteral("Movimiento de Productos por Trazabilidad"),
                            QStringLiteral("Product Movement by Traceability")});
    if (DataModule_Library)
        siLang->setDispatcher(DataModule_Library->siLangDispatcher_Main);
}

TF_RMovimentacaoProdutosRastreabilidade::~TF_RMovimentacaoProdutosRastreabilidade()
{
    if (F_RMovimentacaoProdutosRastreabilidade == this)
        F_RMovimentacaoProdutosRastreabilidade = nullptr;
}

void TF_RMovimentacaoProdutosRastreabilidade::FormShow()
{
    Q_Empresa->close();
    Q_Empresa->open();
}

void TF_RMovimentacaoProdutosRastreabilidade::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        ModuleApplication::guard(this, [this] { FormShow(); });
}

} // namespace norva
