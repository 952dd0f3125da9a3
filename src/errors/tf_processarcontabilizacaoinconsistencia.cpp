/*
 * Lists the accounting inconsistencies through a query, a grid model and a table view, with a
 * footer label counting the rows and a print button. The constructor builds these and wires them
 * together. FormCreate captures the company and period captions and opens the query. After each
 * model reset, the column widths are applied and the footer is refreshed. The footer label is kept
 * under the first visible header section as sections resize. Printing hands the query's rows to
 * the report, whose before-print hook writes the captions captured at creation.
 */
#include "tf_processarcontabilizacaoinconsistencia.h"

#include "pageviewer.h"
#include "query.h"
#include "querygridmodel.h"
#include "valueformat.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QTableView>
#include <QVBoxLayout>

namespace norva {

TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia = nullptr;

// Built once on first call and shared by the constructor and the reset handler. A width of 0 is
// skipped when widths are applied, so that section keeps whatever size the header gives it.
const QList<TF_ProcessarContabilizacaoInconsistencia::Column>&
TF_ProcessarContabilizacaoInconsistencia::gridColumns()
{
    static const QList<Column> list = {
        {QStringLiteral("Empresa"), QStringLiteral("CODIGO_EMPRESA"), 76},
        {QStringLiteral("Data"), QStringLiteral("DATA"), 74},
        {QStringLiteral("Chave"), QStringLiteral("CHAVE"), 69},
        {QStringLiteral("Espécie"), QStringLiteral("ESPECIE"), 126},
        {QStringLiteral("Documento"), QStringLiteral("DOCUMENTO"), 146},
        {QStringLiteral("Descrição"), QStringLiteral("DESCRICAO"), 0},
    };
    return list;
}

// With the query closed the count is 0, giving "Total:0". There is no space after the colon.
QString TF_ProcessarContabilizacaoInconsistencia::totalText(int rows)
{
    // "Total:,0": the text, then the number with thousands separators.
    return QStringLiteral("Total:") + engine::formatFloat(QStringLiteral("#,0"), rows);
}

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(885, 560);

    ToolButton1 = addToolDivider(QStringLiteral("ToolButton1"), 8);
    B_Imprime = addSpeedButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                               QStringLiteral("Imprimir o relatório"), QStringLiteral("imprime"));
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };

    Q_Inconsistencia = new db::Query(this);
    Q_Inconsistencia->setObjectName(QStringLiteral("Q_Inconsistencia"));
    Q_Inconsistencia->setDatabaseName(QStringLiteral("Data_Base"));
    Q_Inconsistencia->setSql(errors::inconsistenciaQueryText());

    DS_Inconsistencia = new QueryGridModel(this);
    DS_Inconsistencia->setObjectName(QStringLiteral("DS_Inconsistencia"));
    // Only the listed columns; the whole description is the report's.
    DS_Inconsistencia->setHiddenColumns({QStringLiteral("DESCRICAO_ERRO")});
    // Titles are set by field name, not by position, so they hold whatever column order the query
    // returns.
    for (const Column& c : gridColumns())
        DS_Inconsistencia->setColumnTitle(c.field, c.title);
    DS_Inconsistencia->setQuery(Q_Inconsistencia);

    cxGrid1 = new QWidget(ClientArea);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    auto* client = new QVBoxLayout(ClientArea);
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(cxGrid1);
    auto* grid = new QVBoxLayout(cxGrid1);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    cxGrid1DBTableView1 = new QTableView(cxGrid1);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setModel(DS_Inconsistencia);
    cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1DBTableView1->setWordWrap(false);
    cxGrid1DBTableView1->verticalHeader()->hide();
    cxGrid1DBTableView1->verticalHeader()->setDefaultSectionSize(18);
    QHeaderView* header = cxGrid1DBTableView1->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setStretchLastSection(true);
    grid->addWidget(cxGrid1DBTableView1, 1);

    // The footer: the number of rows under "Empresa".
    auto* footer = new QFrame(cxGrid1);
    footer->setObjectName(QStringLiteral("cxGrid1DBTableView1Footer"));
    footer->setFrameShape(QFrame::StyledPanel);
    footer->setFixedHeight(20);
    cxGrid1Footer = new QLabel(footer);
    cxGrid1Footer->setObjectName(QStringLiteral("cxGrid1DBTableView1CODIGO_EMPRESA_Footer"));
    cxGrid1Footer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(footer);

    // Runs after every reset of the model, so the widths are applied again to the fresh sections.
    // A field the query lacks gives a negative column and is skipped.
    auto applyLayout = [this] {
        QHeaderView* h = cxGrid1DBTableView1->horizontalHeader();
        for (const Column& c : gridColumns()) {
            const int column =
                DS_Inconsistencia->modelColumn(Q_Inconsistencia->fieldIndex(c.field));
            if (column >= 0 && c.width > 0)
                h->resizeSection(column, c.width);
        }
        refreshFooter();
    };
    connect(DS_Inconsistencia, &QAbstractItemModel::modelReset, this, applyLayout);
    // Each resize of a section may move or widen the first section, so the footer label is placed
    // again.
    connect(header, &QHeaderView::sectionResized, this, [this] { placeFooter(); });
    // At this point the query is not yet open, so the footer shows a count of 0 until FormCreate
    // opens it.
    refreshFooter();

    // Runs before each print, so the report always carries the captions read in FormCreate.
    Relatorio.report().setBeforePrint([this](const engine::Row&) { RelatorioBeforePrint(); });
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia()
{
    // The grid empties as its query goes with the children; this window is
    // no longer there to follow it.
    disconnect(DS_Inconsistencia, nullptr, this, nullptr);
    disconnect(cxGrid1DBTableView1->horizontalHeader(), nullptr, this, nullptr);
    // The shared pointer is cleared only when it refers to this window, so destroying another
    // instance leaves the shown one reachable.
    if (F_ProcessarContabilizacaoInconsistencia == this)
        F_ProcessarContabilizacaoInconsistencia = nullptr;
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate(QObject* Sender)
{
    // The creation step may be reached more than once. Without this guard, the query would be
    // opened again and the captions read again.
    if (m_createRan)
        return;
    m_createRan = true;
    TF_Single_Form5::FormCreate(Sender);
    // The captions are read once here; later changes of the company or period do not reach the
    // report.
    sEmpresaContabil = errors::empresaContabil();
    sPeriodoContabil = errors::periodoContabil();
    Q_Inconsistencia->open();
}

void TF_ProcessarContabilizacaoInconsistencia::FormShow(QObject* Sender)
{
    TF_Single_Form5::FormShow(Sender);
}

void TF_ProcessarContabilizacaoInconsistencia::refreshFooter()
{
    // The footer counts every row of the list, not only those read so far.
    const bool open = Q_Inconsistencia->isActive() && DS_Inconsistencia->columnCount() > 0;
    // A closed query, or a model without columns, counts as no rows.
    const int rows = open ? Q_Inconsistencia->recordCount() : 0;
    if (open)
        DS_Inconsistencia->syncRows();
    cxGrid1Footer->setText(totalText(rows));
    placeFooter();
}

void TF_ProcessarContabilizacaoInconsistencia::placeFooter()
{
    QHeaderView* h = cxGrid1DBTableView1->horizontalHeader();
    // Visual position 0: the section shown first, which is not the company column if the user
    // moved sections.
    const int first = h->logicalIndex(0);
    // The label is inset within the 20-pixel frame. Example: a first section at viewport x 0 with
    // width 76 gives the rectangle (2, 1, 70, 18). A width under 26 still gives a label 20 wide.
    const QRect at(h->sectionViewportPosition(first) + 2, 1, qMax(20, h->sectionSize(first) - 6),
                   18);
    // This runs on every section resize, so the geometry is set only when it actually changes.
    if (cxGrid1Footer->geometry() != at)
        cxGrid1Footer->setGeometry(at);
}

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint()
{
    Relatorio.pplbEmpresa()->setText(sEmpresaContabil);
    Relatorio.pplbPeriodo()->setText(sPeriodoContabil);
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick(QObject*)
{
    // The report receives only a raw pointer, so the rows are kept in a member until the next
    // print replaces them.
    m_rows = errors::rowsOf(*Q_Inconsistencia);
    Relatorio.report().setDataSource(m_rows.get());
    // One printer for the window's life, so that a second print keeps the
    // choices of the first; the job is named after the report.
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setDocName(Relatorio.report().name());
    }
    printReport(Relatorio.report(), this, m_printer.get());
}

} // namespace norva
