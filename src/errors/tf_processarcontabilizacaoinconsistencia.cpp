#include "tf_processarcontabilizacaoinconsistencia.h"

#include "formatsettings.h"
#include "moduleapplication.h"
#include "pageviewer.h"
#include "query.h"
#include "valueformat.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPrinter>
#include <QShowEvent>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace norva {

TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia = nullptr;

// ------------------------------------------------------------------ grid model

const QList<InconsistenciaGridModel::Column>& InconsistenciaGridModel::columns()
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

InconsistenciaGridModel::InconsistenciaGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void InconsistenciaGridModel::load(db::Query& query)
{
    beginResetModel();
    m_rows.clear();
    if (query.isActive()) {
        QList<int> index;
        for (const Column& c : columns())
            index << query.fieldIndex(c.field);
        for (query.first(); !query.eof(); query.next()) {
            QVariantList row;
            for (int i : std::as_const(index))
                row << (i >= 0 ? query.field(i).value() : QVariant());
            m_rows << row;
        }
        query.first();
    }
    endResetModel();
}

int InconsistenciaGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int InconsistenciaGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns().size());
}

QVariant InconsistenciaGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QVariant& v = m_rows[index.row()][index.column()];
    if (role == Qt::DisplayRole) {
        if (v.isNull())
            return QString();
        const engine::ValueFormatter f;
        switch (v.typeId()) {
        case QMetaType::QDate:
            return f.date(v.toDate());
        case QMetaType::QDateTime:
            return f.dateTime(v.toDateTime());
        case QMetaType::Double:
        case QMetaType::Float:
            return f.general(v.toDouble());
        default:
            return v.toString();
        }
    }
    if (role == Qt::TextAlignmentRole) {
        const int t = v.typeId();
        const bool number = t == QMetaType::Int || t == QMetaType::LongLong ||
                            t == QMetaType::Double || t == QMetaType::UInt ||
                            t == QMetaType::ULongLong;
        // As an int: the module may be unloaded, and a metatype it registered
        // would outlive it.
        return int(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role == Qt::ToolTipRole && index.column() == columns().size() - 1)
        return v.toString();
    return {};
}

QVariant InconsistenciaGridModel::headerData(int section, Qt::Orientation orientation,
                                             int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columns().size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return columns()[section].header;
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

// ---------------------------------------------------------------------- window

namespace {

QToolButton* toolButton(QWidget* parent, const char* name, const QString& caption,
                        const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFixedSize(65, 26);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    b->setPalette(p);
    return b;
}

} // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      B_Sair(toolButton(this, "B_Sair", QStringLiteral("&Sair"), QStringLiteral("Fechar a tela"))),
      B_Imprime(toolButton(this, "B_Imprime", QStringLiteral("&Imprime"),
                           QStringLiteral("Imprimir o relatório"))),
      Q_Inconsistencia(new db::Query(this)), DS_Inconsistencia(new InconsistenciaGridModel(this)),
      cxGrid1(new QWidget(this)), cxGrid1DBTableView1(new QTableView(cxGrid1)),
      cxGrid1Footer(new QLabel(cxGrid1))
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    resize(885, 560);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QFrame(this);
    toolbar->setObjectName(QStringLiteral("Panel_ToolBar"));
    toolbar->setFixedHeight(37);
    toolbar->setAutoFillBackground(true);
    QPalette white = toolbar->palette();
    white.setColor(QPalette::Window, Qt::white);
    toolbar->setPalette(white);
    auto* tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(0, 5, 0, 3);
    tools->setSpacing(0);
    tools->addWidget(B_Sair);
    auto* divider = new QFrame(toolbar);
    divider->setObjectName(QStringLiteral("ToolButton1"));
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setFixedWidth(8);
    tools->addWidget(divider);
    tools->addWidget(B_Imprime);
    tools->addStretch();
    layout->addWidget(toolbar);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    layout->addWidget(bevel);

    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    auto* grid = new QVBoxLayout(cxGrid1);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setModel(DS_Inconsistencia);
    cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1DBTableView1->verticalHeader()->hide();
    cxGrid1DBTableView1->verticalHeader()->setDefaultSectionSize(20);
    cxGrid1DBTableView1->setWordWrap(false);
    cxGrid1DBTableView1->setTextElideMode(Qt::ElideRight);
    QHeaderView* h = cxGrid1DBTableView1->horizontalHeader();
    h->setDefaultAlignment(Qt::AlignCenter);
    const auto& cols = InconsistenciaGridModel::columns();
    for (int i = 0; i < cols.size(); ++i) {
        if (cols[i].width > 0) {
            h->setSectionResizeMode(i, QHeaderView::Interactive);
            h->resizeSection(i, cols[i].width);
        }
    }
    h->setStretchLastSection(true);
    grid->addWidget(cxGrid1DBTableView1);
    // The footer: the row count under "Empresa".
    auto* footer = new QFrame(cxGrid1);
    footer->setObjectName(QStringLiteral("cxGrid1DBTableView1Footer"));
    footer->setFrameShape(QFrame::StyledPanel);
    footer->setFixedHeight(22);
    cxGrid1Footer->setParent(footer);
    cxGrid1Footer->setObjectName(QStringLiteral("cxGrid1DBTableView1CODIGO_EMPRESA_Footer"));
    cxGrid1Footer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cxGrid1Footer->setText(totalText(0));
    grid->addWidget(footer);
    connect(h, &QHeaderView::sectionResized, this, [this] { placeFooter(); });
    layout->addWidget(cxGrid1, 1);

    Q_Inconsistencia->setObjectName(QStringLiteral("Q_Inconsistencia"));
    Q_Inconsistencia->setDatabaseName(QStringLiteral("Data_Base"));
    Q_Inconsistencia->setSql(errors::inconsistenciaQueryText());

    Relatorio.report().setBeforePrint([this](const engine::Row&) { RelatorioBeforePrint(); });

    connect(B_Sair, &QToolButton::clicked, this,
            [this] { ModuleApplication::guard(B_Sair, [this] { B_SairClick(); }); });
    connect(B_Imprime, &QToolButton::clicked, this,
            [this] { ModuleApplication::guard(B_Imprime, [this] { B_ImprimeClick(); }); });
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia()
{
    if (F_ProcessarContabilizacaoInconsistencia == this)
        F_ProcessarContabilizacaoInconsistencia = nullptr;
}

QString TF_ProcessarContabilizacaoInconsistencia::totalText(int rows)
{
    // "Total:,0": the text, then the number with thousands separators.
    return QStringLiteral("Total:") + engine::formatFloat(QStringLiteral("#,0"), rows);
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate()
{
    // The base window's step: let pending window messages through.
    QCoreApplication::processEvents();
    sEmpresaContabil = errors::empresaContabil();
    sPeriodoContabil = errors::periodoContabil();
    Q_Inconsistencia->open();
}

void TF_ProcessarContabilizacaoInconsistencia::FormShow()
{
    reloadGrid();
}

void TF_ProcessarContabilizacaoInconsistencia::reloadGrid()
{
    DS_Inconsistencia->load(*Q_Inconsistencia);
    cxGrid1Footer->setText(totalText(DS_Inconsistencia->rowCount()));
    placeFooter();
}

void TF_ProcessarContabilizacaoInconsistencia::placeFooter()
{
    QHeaderView* h = cxGrid1DBTableView1->horizontalHeader();
    cxGrid1Footer->setGeometry(h->sectionViewportPosition(0) + 1, 1, h->sectionSize(0) - 4, 20);
}

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint()
{
    Relatorio.pplbEmpresa()->setText(sEmpresaContabil);
    Relatorio.pplbPeriodo()->setText(sPeriodoContabil);
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick()
{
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

void TF_ProcessarContabilizacaoInconsistencia::B_SairClick()
{
    close();
}

void TF_ProcessarContabilizacaoInconsistencia::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        ModuleApplication::guard(this, [this] { FormShow(); });
}

void TF_ProcessarContabilizacaoInconsistencia::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        ModuleApplication::guard(B_Sair, [this] { B_SairClick(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace norva
