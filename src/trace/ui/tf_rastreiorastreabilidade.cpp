#include "tf_rastreiorastreabilidade.h"

#include "abort.h"
#include "datamodule.h"
#include "langdispatcher.h"
#include "messagedlg.h"
#include "moduleapplication.h"
#include "outputfile.h"
#include "pagerenderer.h"
#include "paginator.h"
#include "report.h"
#include "tf_pesquisaglobal5.h"
#include "tracelayout.h"
#include "traceoutput.h"
#include "tracetablemodel.h"
#include "xlsxexport.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTableView>
#include <QToolButton>

namespace norva {

namespace {

struct Caption
{
    const char* name;
    const char* property;
    const char16_t* pt;
    const char16_t* es;
    const char16_t* en;
};

const Caption kCaptions[] = {
    {"", "windowTitle", u"Rastreamento de Lote", u"Rastreo de Lote", u"Lot Trace"},
    {"lblCodigo", "text", u"Código Rastreabilidade", u"Código de Trazabilidad",
     u"Traceability Code"},
    {"lblSentido", "text", u"Sentido", u"Sentido", u"Direction"},
    {"lblResumo", "text", u"Resumo", u"Resumen", u"Summary"},
    {"lblDetalhe", "text", u"Detalhe por nível", u"Detalle por nivel", u"Detail by level"},
    {"btnCodigo", "toolTip", u"Pesquisar códigos (F3)", u"Buscar códigos (F3)",
     u"Look up codes (F3)"},
};

QString tr3(int language, const char16_t* pt, const char16_t* es, const char16_t* en)
{
    return QString::fromUtf16(language == 2 ? es : language == 3 ? en : pt);
}

// The codes the lookup lists: one row per code and company, newest first.
const char* const kCodigosSql =
    "SELECT IT.RASTREABILIDADE CODIGO, MAX(IT.DATA_PRODUCAO) DATA_PRODUCAO,\n"
    "       NVL(IT.CODIGO_EMPRESA, T.CODIGO_EMPRESA) EMPRESA, COUNT(*) ITENS\n"
    "  FROM NORVA_PCP.ITEM_TABELA_PCP IT, NORVA_PCP.TABELA_PCP T\n"
    " WHERE T.ID_TABELA_PCP = IT.ID_TABELA_PCP\n"
    "   AND IT.RASTREABILIDADE IS NOT NULL\n"
    " GROUP BY IT.RASTREABILIDADE, NVL(IT.CODIGO_EMPRESA, T.CODIGO_EMPRESA)";

QTableView* grid(QWidget* parent, const char* name, trace::TraceTableModel* model)
{
    auto* v = new QTableView(parent);
    v->setObjectName(QString::fromLatin1(name));
    v->setModel(model);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->verticalHeader()->setDefaultSectionSize(18);
    v->horizontalHeader()->setStretchLastSection(true);
    return v;
}

} // namespace

TF_RastreioRastreabilidade::TF_RastreioRastreabilidade(QWidget* parent)
    : TF_Print_Form5(parent), siLang(new LangTranslator(this)),
      m_resumo(new trace::TraceTableModel(this)), m_detalhe(new trace::TraceTableModel(this))
{
    setObjectName(QStringLiteral("F_RastreioRastreabilidade"));
    setWindowTitle(QStringLiteral("Rastreamento de Lote"));
    QWidget* c = ClientArea;
    lblCodigo = new QLabel(QStringLiteral("Código Rastreabilidade"), c);
    lblCodigo->setObjectName(QStringLiteral("lblCodigo"));
    edtCodigo = new QLineEdit(c);
    edtCodigo->setObjectName(QStringLiteral("edtCodigo"));
    edtCodigo->setMaxLength(100);
    edtCodigo->installEventFilter(this);
    btnCodigo = new QToolButton(c);
    btnCodigo->setObjectName(QStringLiteral("btnCodigo"));
    btnCodigo->setText(QStringLiteral("..."));
    btnCodigo->setFocusPolicy(Qt::NoFocus);
    lblSentido = new QLabel(QStringLiteral("Sentido"), c);
    lblSentido->setObjectName(QStringLiteral("lblSentido"));
    cmbSentido = new QComboBox(c);
    cmbSentido->setObjectName(QStringLiteral("cmbSentido"));
    cmbSentido->addItems({QString(), QString(), QString()});
    txtResultado = new QLabel(c);
    txtResultado->setObjectName(QStringLiteral("txtResultado"));
    lblResumo = new QLabel(QStringLiteral("Resumo"), c);
    lblResumo->setObjectName(QStringLiteral("lblResumo"));
    grdResumo = grid(c, "grdResumo", m_resumo);
    lblDetalhe = new QLabel(QStringLiteral("Detalhe por nível"), c);
    lblDetalhe->setObjectName(QStringLiteral("lblDetalhe"));
    grdDetalhe = grid(c, "grdDetalhe", m_detalhe);

    auto* layout = new QGridLayout(c);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(lblCodigo, 0, 0);
    layout->addWidget(edtCodigo, 0, 1);
    layout->addWidget(btnCodigo, 0, 2);
    layout->addWidget(lblSentido, 0, 3);
    layout->addWidget(cmbSentido, 0, 4);
    layout->addWidget(txtResultado, 1, 0, 1, 6);
    layout->addWidget(lblResumo, 2, 0, 1, 6);
    layout->addWidget(grdResumo, 3, 0, 1, 6);
    layout->addWidget(lblDetalhe, 4, 0, 1, 6);
    layout->addWidget(grdDetalhe, 5, 0, 1, 6);
    layout->setColumnStretch(1, 2);
    layout->setColumnStretch(5, 3);
    layout->setRowStretch(3, 2);
    layout->setRowStretch(5, 3);
    setTabOrder(edtCodigo, cmbSentido);
    setTabOrder(cmbSentido, grdResumo);
    setTabOrder(grdResumo, grdDetalhe);

    connect(btnCodigo, &QToolButton::clicked, this,
            [this] { ModuleApplication::guard(btnCodigo, [this] { btnCodigoClick(btnCodigo); }); });
    B_Visualiza->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    B_Imprime->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    B_Exportar->show();
    B_Exportar->OnClick = [this](QObject* s) { B_ExportarClick(s); };
    exportPathChooser = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Exportar"), QString(),
                                            QStringLiteral("Excel (*.xlsx);;CSV (*.csv)"));
    };

    siLang->setObjectName(QStringLiteral("siLang_F_RastreioRastreabilidade"));
    for (const Caption& t : kCaptions)
        siLang->addTranslation(
            QString::fromLatin1(t.name), t.property,
            {QString::fromUtf16(t.pt), QString::fromUtf16(t.es), QString::fromUtf16(t.en)});
    if (DataModule_Library) {
        siLang->setDispatcher(DataModule_Library->siLangDispatcher_Main);
        connect(DataModule_Library->siLangDispatcher_Main, &LangDispatcher::languageChanged, this,
                [this] { applyLanguage(); });
    }
    applyLanguage();
    setFixedSize(980, 600);
    edtCodigo->setFocus(Qt::OtherFocusReason);
}

TF_RastreioRastreabilidade::~TF_RastreioRastreabilidade() = default;

int TF_RastreioRastreabilidade::language() const
{
    return siLang->language();
}

trace::Direction TF_RastreioRastreabilidade::direction() const
{
    switch (cmbSentido->currentIndex()) {
    case 1:
        return trace::Direction::Back;
    case 2:
        return trace::Direction::Forward;
    default:
        return trace::Direction::Both;
    }
}

void TF_RastreioRastreabilidade::setLanguage(int language)
{
    siLang->setLanguage(language);
    applyLanguage();
}

void TF_RastreioRastreabilidade::applyLanguage()
{
    const int l = language();
    cmbSentido->setItemText(0, trace::directionCaption(trace::Direction::Both, l));
    cmbSentido->setItemText(1, trace::directionCaption(trace::Direction::Back, l));
    cmbSentido->setItemText(2, trace::directionCaption(trace::Direction::Forward, l));
    m_resumo->setTitles({tr3(l, u"Seção", u"Sección", u"Section"),
                         tr3(l, u"Onde / origem", u"Dónde / origen", u"Where / origin"),
                         tr3(l, u"Caixas", u"Cajas", u"Boxes"),
                         tr3(l, u"Peças", u"Piezas", u"Pieces"),
                         tr3(l, u"Peso líquido", u"Peso neto", u"Net weight"),
                         tr3(l, u"Peso bruto", u"Peso bruto", u"Gross weight")});
    m_detalhe->setTitles({tr3(l, u"Nível", u"Nivel", u"Level"), tr3(l, u"Caixa", u"Caja", u"Box"),
                          tr3(l, u"Rastreabilidade", u"Trazabilidad", u"Traceability"),
                          tr3(l, u"Produto", u"Producto", u"Product"),
                          tr3(l, u"Descrição", u"Descripción", u"Description"),
                          tr3(l, u"Peças", u"Piezas", u"Pieces"),
                          tr3(l, u"Peso líquido", u"Peso neto", u"Net weight"),
                          tr3(l, u"Peso bruto", u"Peso bruto", u"Gross weight"),
                          tr3(l, u"Situação", u"Situación", u"State"),
                          tr3(l, u"Ligação", u"Enlace", u"Link"),
                          tr3(l, u"Documento", u"Documento", u"Document")});
    if (m_traced) {
        txtResultado->clear();
        Rastrear();
    }
}

void TF_RastreioRastreabilidade::Rastrear()
{
    trace::TraceStart s;
    s.code = edtCodigo->text().trimmed();
    s.direction = direction();
    s.empresa = m_empresa;
    const int l = language();
    if (s.code.isEmpty()) {
        showWarning(tr3(l, u"Informe o Código Rastreabilidade!",
                        u"¡Informe el código de trazabilidad!", u"Enter a traceability code!"),
                    this);
        edtCodigo->setFocus(Qt::OtherFocusReason);
        abortSilently();
    }
    m_result = trace::runTrace(s);
    m_traced = true;
    m_resumo->setTable(trace::summaryTable(m_result));
    m_detalhe->setTable(trace::detailTable(m_result));
    grdResumo->resizeColumnsToContents();
    grdDetalhe->resizeColumnsToContents();
    QString text = tr3(l, u"%1 caixas alcançadas, níveis %2 a %3, %4 ciclos",
                       u"%1 cajas alcanzadas, niveles %2 a %3, %4 ciclos",
                       u"%1 boxes reached, levels %2 to %3, %4 cycles")
                       .arg(m_result.rows.size())
                       .arg(m_result.minLevel)
                       .arg(m_result.maxLevel)
                       .arg(m_result.cycles);
    if (m_result.depthLimitReached)
        text += tr3(l, u"; limite de profundidade atingido", u"; límite de profundidad alcanzado",
                    u"; depth limit reached");
    txtResultado->setText(text);
}

void TF_RastreioRastreabilidade::ensureTrace()
{
    if (!m_traced || m_result.start.code != edtCodigo->text().trimmed() ||
        m_result.start.direction != direction())
        Rastrear();
}

void TF_RastreioRastreabilidade::B_VisualizaClick(QObject* Sender)
{
    TF_Print_Form5::B_VisualizaClick(Sender);
    ensureTrace();
    trace::TraceLayout layout(m_result, language());
    if (Sender == B_Visualiza) {
        Preview(Sender, &layout.report());
        return;
    }
    // The printer: every page laid out first, so a cancel prints nothing.
    QPrinter& printer = *this->printer();
    engine::preparePrinter(printer, layout.report().pageSetup());
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("ppPrintDialog"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    engine::PageStore store;
    engine::Paginator paginator(layout.report(), store);
    paginator.run();
    const QString target = printer.outputFileName();
    std::unique_ptr<OutputFile> file;
    if (!target.isEmpty()) {
        file = std::make_unique<OutputFile>(target);
        printer.setOutputFileName(file->writePath());
    }
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        printer.setOutputFileName(target);
        throw std::runtime_error("Não foi possível iniciar a impressão.");
    }
    engine::PageRenderer renderer(store.resources());
    for (int n = 0; n < store.pageCount(); ++n) {
        if (n > 0)
            printer.newPage();
        renderer.paint(painter, store.page(n), printer.resolution() / 25.4);
    }
    const bool ended = painter.end();
    printer.setOutputFileName(target);
    if (!ended)
        throw std::runtime_error("Não foi possível concluir a impressão.");
    if (file)
        file->commit();
}

void TF_RastreioRastreabilidade::B_ExportarClick(QObject*)
{
    ensureTrace();
    const QString path = exportPathChooser ? exportPathChooser() : QString();
    if (path.isEmpty())
        return;
    const trace::TraceTable table = trace::detailTable(m_result);
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
        trace::exportTableCsv(table, path);
        return;
    }
    class Rows : public exporting::RowSource
    {
    public:
        explicit Rows(const trace::TraceTable& t) : m_t(t) {}
        int columnCount() const override { return int(m_t.columns.size()); }
        QString columnName(int c) const override { return m_t.columns[c]; }
        bool next() override { return ++m_row < m_t.rows.size(); }
        QVariant value(int c) const override { return m_t.rows[m_row][c]; }
        QString text(int c) const override { return m_t.rows[m_row][c].toString(); }

    private:
        const trace::TraceTable& m_t;
        qsizetype m_row = -1;
    } rows(table);
    exporting::writeRowsXlsx(rows, path);
}

void TF_RastreioRastreabilidade::btnCodigoClick(QObject*)
{
    if (!F_PesquisaGlobal5)
        return;
    // Search on the code, "Iniciado", with the search panel.
    const QVariant v =
        F_PesquisaGlobal5->Open(QString::fromLatin1(kCodigosSql), 1, 1, 1, pgWordSearch, QString());
    if (!v.isValid() || v.isNull())
        return;
    edtCodigo->setText(v.toString());
    Rastrear();
}

void TF_RastreioRastreabilidade::FormKeyPress(QObject* Sender, QChar& Key)
{
    if (Key == QChar(13) && focusWidget() == edtCodigo) {
        Key = QChar(0);
        ModuleApplication::guard(edtCodigo, [this] { Rastrear(); });
        return;
    }
    TF_Print_Form5::FormKeyPress(Sender, Key);
}

bool TF_RastreioRastreabilidade::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtCodigo && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F3) {
            ModuleApplication::guard(edtCodigo, [this] { btnCodigoClick(edtCodigo); });
            return true;
        }
    }
    return TF_Print_Form5::eventFilter(watched, event);
}

} // namespace norva
