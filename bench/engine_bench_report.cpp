/*
 * Generates deterministic movement rows from nothing but a row count, and builds a report layout
 * over any DataSource. The constructor splits the rows into products of varying length and names
 * the families and chambers above them; seek locates a row's product by binary search, and value
 * computes every column from the row number and that product, so no row is ever stored. toTable
 * copies all rows into a TableDataSource for the in-memory case. movementReport scales 18 columns
 * to the printable width, then adds a page header, three groups (family, chamber, product) whose
 * footers hold sums and derived balances, and a detail band.
 */
#include "engine_bench_report.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace norva::bench {

using namespace engine;

namespace {

// The order must match columnNames(): columnIndex returns a position in that list, value()
// switches on it as a Col, and toTable() loops up to ColumnCount.
enum Col
{
    CodigoFamilia,
    Descricao,
    DescricaoCamara,
    CodigoProduto,
    DescricaoProduto,
    Rastreabilidade,
    Sigla,
    DataAbate,
    DataImpressa,
    QtdeProducao,
    PesoLiqProducao,
    PesoBrutoProducao,
    DataRecepcao,
    QtdeRecepcao,
    PesoLiqRecepcao,
    PesoBrutoRecepcao,
    DataSaida,
    QtdeSaida,
    PesoLiqSaida,
    PesoBrutoSaida,
    SdfQuantidade,
    SdfPesoLiquido,
    SdfPesoBruto,
    ColumnCount
};

// Products are numbered consecutively and fall into chambers and families by integer division, so
// a family spans 48 products.
constexpr int kProductsPerChamber = 12;
constexpr int kChambersPerFamily = 4;

// A fixed xor-shift and multiply mix, so the same row count always yields the same lengths and
// weights; only the low 32 bits are kept.
quint32 mix(quint64 x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return quint32(x);
}

} // namespace

QStringList SyntheticMovements::columnNames()
{
    return {"CODIGO_FAMILIA",
            "DESCRICAO",
            "DESCRICAO_CAMARA",
            "CODIGO_PRODUTO",
            "DESCRICAO_PRODUTO",
            "RASTREABILIDADE",
            "SIGLA",
            "DATA_ABATE",
            "DATA_IMPRESSA",
            "QTDE_PRODUCAO",
            "PESO_LIQ_PRODUCAO",
            "PESO_BRUTO_PRODUCAO",
            "DATA_RECEPCAO",
            "QTDE_RECEPCAO",
            "PESO_LIQ_RECEPCAO",
            "PESO_BRUTO_RECEPCAO",
            "DATA_SAIDA",
            "QTDE_SAIDA",
            "PESO_LIQ_SAIDA",
            "PESO_BRUTO_SAIDA",
            "SDF_QUANTIDADE",
            "SDF_PESO_LIQUIDO",
            "SDF_PESO_BRUTO"};
}

// Products are laid end to end, each 20 + mix(p) % 141 rows long (20 to 160), until the row count
// is covered; the last one may be cut short. There is one family more than whole blocks of 48
// products, e.g. 100 products give 100 / 48 + 1 = 3 families and 12 chambers, enough for every
// index value() derives. With 0 rows no product exists, and seek then rejects every row.
SyntheticMovements::SyntheticMovements(qint64 rows) : m_rows(rows), m_columns(columnNames())
{
    qint64 start = 0;
    for (int p = 0; start < rows; ++p) {
        m_productStart.push_back(start);
        m_productNames.push_back(
            QStringLiteral("CORTE BOVINO %1 RESFRIADO EMBALADO A VACUO").arg(1000 + p));
        start += 20 + mix(quint64(p)) % 141;
    }
    const int families =
        int(m_productStart.size()) / (kProductsPerChamber * kChambersPerFamily) + 1;
    for (int f = 0; f < families; ++f)
        m_familyNames.push_back(QStringLiteral("FAMILIA %1 - CORTES TRASEIROS").arg(f + 1));
    for (int c = 0; c < families * kChambersPerFamily; ++c)
        m_chamberNames.push_back(QStringLiteral("CAMARA %1").arg(c % 9 + 1));
}

// Linear, case-insensitive search; -1 when no column has the name.
int SyntheticMovements::columnIndex(const QString& name) const
{
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// An out-of-range row clears the position, so value() returns a null QVariant until the next
// successful seek.
bool SyntheticMovements::seek(qint64 row)
{
    if (row < 0 || row >= m_rows) {
        m_current = -1;
        return false;
    }
    m_current = row;
    // The first start greater than the row, minus one, is the product holding it: with starts {0,
    // 85, 150}, row 100 gives index 2 and product 1, row 0 gives product 0. Because the first
    // start is 0 and row is at least 0, the result is never negative.
    const auto it = std::upper_bound(m_productStart.begin(), m_productStart.end(), row);
    m_product = int(it - m_productStart.begin()) - 1;
    return true;
}

// Every value is recomputed on each call from m_current and m_product.
QVariant SyntheticMovements::value(int column) const
{
    if (m_current < 0)
        return {};
    const int chamber = m_product / kProductsPerChamber;
    const int family = chamber / kChambersPerFamily;
    const qint64 inProduct = m_current - m_productStart[size_t(m_product)];
    const quint32 h = mix(quint64(m_current) * 7919);
    // Kinds rotate row by row; figure() below returns the weight or 1 only in the columns of the
    // row's own kind and 0.0 in the others.
    const int kind = int(m_current % 3); // 0 production, 1 entry, 2 exit
    // Net weight runs from 18.000 to 29.999 and gross is always 0.6 more.
    const double net = 18.0 + (h % 12000) / 1000.0;
    const double gross = net + 0.6;
    const QDate base(2024, 1, 1);
    auto figure = [&](int k, double v) { return kind == k ? QVariant(v) : QVariant(0.0); };
    switch (column) {
    case CodigoFamilia:
        return family + 1;
    case Descricao:
        return m_familyNames[size_t(family)];
    case DescricaoCamara:
        return m_chamberNames[size_t(chamber)];
    case CodigoProduto:
        return 1000 + m_product;
    case DescricaoProduto:
        return m_productNames[size_t(m_product)];
    case Rastreabilidade:
        return QString::number(240100000000LL + m_current);
    case Sigla:
        return kind == 2 ? QStringLiteral("CHN") : QStringLiteral("BRA");
    case DataAbate:
        return base.addDays(m_product % 300);
    case DataImpressa:
        return base.addDays(m_product % 300 + 1);
    case QtdeProducao:
        return figure(0, 1);
    case PesoLiqProducao:
        return figure(0, net);
    case PesoBrutoProducao:
        return figure(0, gross);
    case DataRecepcao:
        // The entry and exit dates are null for rows of other kinds, not zero.
        return kind == 1 ? QVariant(base.addDays(m_product % 300 + 3)) : QVariant();
    case QtdeRecepcao:
        return figure(1, 1);
    case PesoLiqRecepcao:
        return figure(1, net);
    case PesoBrutoRecepcao:
        return figure(1, gross);
    case DataSaida:
        return kind == 2 ? QVariant(base.addDays(m_product % 300 + 20)) : QVariant();
    case QtdeSaida:
        return figure(2, 1);
    case PesoLiqSaida:
        return figure(2, net);
    case PesoBrutoSaida:
        return figure(2, gross);
    case SdfQuantidade:
        // The final balance columns grow with the row's position in its product: row 5 of a
        // product gives 5 / 3 + 1 = 2, so 2, 48.25 and 49.45.
        return double(inProduct / 3 + 1);
    case SdfPesoLiquido:
        return double(inProduct / 3 + 1) * 24.125;
    case SdfPesoBruto:
        return double(inProduct / 3 + 1) * 24.725;
    default:
        return {};
    }
}

// Reads every row through seek() and value(), so afterwards the source stands on its last row. One
// QVariantList is reused, cleared before each row.
std::unique_ptr<TableDataSource> SyntheticMovements::toTable()
{
    auto table = std::make_unique<TableDataSource>(m_columns);
    table->reserve(m_rows);
    QVariantList row;
    for (qint64 r = 0; r < m_rows; ++r) {
        seek(r);
        row.clear();
        for (int c = 0; c < ColumnCount; ++c)
            row << value(c);
        table->appendRow(row);
    }
    return table;
}

namespace {

// width is relative and scaled in movementReport. A null format marks text or dates, aligned left
// and left out of the footer sums; an empty format still counts as a figure, aligned right and
// summed.
struct Column
{
    const char* heading;
    double width;
    const char* field;
    const char* format; // nullptr: text or date
    bool blankWhenZero;
};

// Column indexes matter below: 4 to 14 are production, entries and exits, 15 to 17 the final
// balance.
const Column kColumns[] = {
    {"Número", 25.9, "RASTREABILIDADE", nullptr, false},
    {"Destino", 14.6, "SIGLA", nullptr, false},
    {"Data Abate", 16.9, "DATA_ABATE", nullptr, false},
    {"Embalagem", 16.9, "DATA_IMPRESSA", nullptr, false},
    {"Qtde", 10.1, "QTDE_PRODUCAO", "", true},
    {"Peso Liq.", 15.3, "PESO_LIQ_PRODUCAO", "#,0.000;-#,0.000", true},
    {"Peso Bruto", 17.5, "PESO_BRUTO_PRODUCAO", "#,0.000;-#,0.000", true},
    {"Data", 17.7, "DATA_RECEPCAO", nullptr, false},
    {"Qtde", 10.3, "QTDE_RECEPCAO", "", true},
    {"Peso Liq.", 13.2, "PESO_LIQ_RECEPCAO", "#,0.000;-#,0.000", true},
    {"Peso Bruto", 16.1, "PESO_BRUTO_RECEPCAO", "#,0.000;-#,0.000", true},
    {"Data", 16.1, "DATA_SAIDA", nullptr, false},
    {"Qtde", 10.1, "QTDE_SAIDA", "", true},
    {"Peso Liq.", 18.3, "PESO_LIQ_SAIDA", "#,0.000;-#,0.000", true},
    {"Peso Bruto", 17.5, "PESO_BRUTO_SAIDA", "#,0.000;-#,0.000", true},
    {"Qtde", 13.5, "SDF_QUANTIDADE", "", false},
    {"Peso Liq.", 18.8, "SDF_PESO_LIQUIDO", "#,0.000;-#,0.000", false},
    {"Peso Bruto", 18.8, "SDF_PESO_BRUTO", "#,0.000;-#,0.000", false},
};
// Six edges, five spans: 0-1, 2-6, 7-10, 11-14 and 15-17; 18 is the right edge of the last column,
// valid because x has 19 entries.
constexpr int kSpanStarts[] = {0, 2, 7, 11, 15, 18}; // first-row spans

// Drawn at run time, so the header image needs no file.
QImage logo()
{
    QImage image(480, 150, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 480, 150);
    g.setColorAt(0, QColor(20, 60, 120));
    g.setColorAt(1, QColor(200, 40, 40));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(70);
    f.setBold(true);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("NORVA"));
    return image;
}

} // namespace

std::unique_ptr<Report> movementReport(DataSource* source)
{
    auto report = std::make_unique<Report>(QStringLiteral("Movimentação de Produtos"));
    report->setDataSource(source);
    PageSetup& setup = report->pageSetup();
    setup.orientation = QPageLayout::Landscape;
    const double width = setup.printableRect().width();

    double total = 0;
    for (const Column& c : kColumns)
        total += c.width;
    // Widths sum to 287.6 and are scaled to the printable width less 0.6, leaving 0.3 on each
    // side; x holds each column's left edge plus the final right edge, so column c lies between
    // x[c] and x[c + 1].
    const double scale = (width - 0.6) / total;
    std::vector<double> x;
    double at = 0.3;
    for (const Column& c : kColumns) {
        x.push_back(at);
        at += c.width * scale;
    }
    x.push_back(at);

    FontSpec title;
    title.pointSize = 14;
    title.bold = true;
    FontSpec caption;
    caption.italic = true;
    FontSpec groupCaption;
    groupCaption.bold = true;
    FontSpec heading;
    FontSpec figures;
    figures.pointSize = 7;

    Band& header = report->pageHeader();
    header.setName(QStringLiteral("ppHeaderBand1"));
    header.setHeight(32.8);
    header.addImage(QStringLiteral("ppImage1"), {0, 0, 48.7, 15.3})->setImage(logo());
    header.addLabel(QStringLiteral("ppLabel1"), {100, 3.4, 180.5, 7},
                    QStringLiteral("Movimentação de Produtos por Rastreabilidade"), title,
                    Alignment::Right);
    const char* captions[] = {"Empresa:", "Data Produção:", "Data Base:"};
    const char* values[] = {"1 - FRIGORIFICO MODELO LTDA", "01/01/2024 a 31/12/2024", "15/01/2025"};
    const double lines[] = {19.3, 23.5, 27.8};
    for (int i = 0; i < 3; ++i) {
        header.addLabel(QStringLiteral("caption%1").arg(i), {0, lines[i], 25.4, 4},
                        QString::fromUtf8(captions[i]), caption, Alignment::Right);
        header.addLabel(QStringLiteral("value%1").arg(i), {27.3, lines[i], 120, 4},
                        QString::fromUtf8(values[i]), caption);
    }
    header.addLine(QStringLiteral("ppLine1"), {0, 32.0, width, 0.5}, Line::Position::Bottom);

    struct Level
    {
        const char* column;
        const char* caption;
        const char* text;
        double headerHeight;
        const char* total;
        double footerHeight;
    };
    // The chamber level breaks on the name: names cycle through nine values and chambers are
    // consecutive, so adjacent chambers always differ.
    const Level levels[] = {
        {"CODIGO_FAMILIA", "Familia:", "DESCRICAO", 9.0, "Total da Família", 10.1},
        {"DESCRICAO_CAMARA", "Câmara:", "DESCRICAO_CAMARA", 7.1, "Total do Câmara", 7.7},
        {"CODIGO_PRODUTO", "Produto:", "DESCRICAO_PRODUTO", 15.6, "Total do Produto", 6.4},
    };
    for (int level = 0; level < 3; ++level) {
        const Level& l = levels[level];
        Group& g = report->addGroup(QStringLiteral("ppGroup%1").arg(level + 1),
                                    QString::fromLatin1(l.column));
        g.setKeepTogether(true);
        Band& gh = g.header();
        gh.setHeight(l.headerHeight);
        gh.addLabel(QStringLiteral("cap%1").arg(level), {1.3, 1, 24.3, 4},
                    QString::fromUtf8(l.caption), groupCaption, Alignment::Right);
        gh.addDataText(QStringLiteral("txt%1").arg(level), {26, 1, 150, 4},
                       QString::fromLatin1(l.text), heading);
        gh.addLine(QStringLiteral("rule%1").arg(level), {0, 5.5, width, 0.5},
                   Line::Position::Bottom);
        // Only the product header carries the column headings, so they repeat above every product;
        // the second heading row ends at 11.4 + 4.2 = 15.6, the band's height.
        if (level == 2) {
            // The two heading rows: grey spans, then one heading a column.
            const char* spans[] = {"Rastreabilidade", "Produção", "Entradas", "Saídas",
                                   "Saldo Final"};
            for (int s = 0; s < 5; ++s) {
                const double x0 = x[size_t(kSpanStarts[s])];
                const double x1 = x[size_t(kSpanStarts[s + 1])];
                gh.addRect(QStringLiteral("span%1").arg(s), {x0, 7.2, x1 - x0, 4.2}, 0.75,
                           QColor(238, 238, 238));
                gh.addLabel(QStringLiteral("spanText%1").arg(s), {x0, 7.6, x1 - x0, 3.6},
                            QString::fromUtf8(spans[s]), heading, Alignment::Center);
            }
            for (size_t c = 0; c < std::size(kColumns); ++c) {
                const Column& col = kColumns[c];
                gh.addRect(QStringLiteral("head%1").arg(c), {x[c], 11.4, x[c + 1] - x[c], 4.2});
                gh.addLabel(QStringLiteral("headText%1").arg(c),
                            {x[c] + 0.4, 11.8, x[c + 1] - x[c] - 0.8, 3.6},
                            QString::fromUtf8(col.heading), heading,
                            col.format ? Alignment::Right : Alignment::Left);
            }
        }
        Band& gf = g.footer();
        gf.setHeight(l.footerHeight);
        gf.addLabel(QStringLiteral("total%1").arg(level), {0, 1, 33, 4}, QString::fromUtf8(l.total),
                    groupCaption, Alignment::Right);
        std::vector<Sum*> sums;
        // Date columns 7 and 11 are skipped, leaving nine sums in this order: production, entries,
        // exits, each as quantity, net, gross. The balance step below depends on that order.
        for (size_t c = 4; c <= 14; ++c) {
            if (!kColumns[c].format)
                continue;
            sums.push_back(gf.addSum(QStringLiteral("sum%1_%2").arg(level).arg(c),
                                     {x[c], 1, x[c + 1] - x[c] - 0.4, 4},
                                     QString::fromLatin1(kColumns[c].field), &g, figures,
                                     Alignment::Right, QString::fromLatin1(kColumns[c].format)));
        }
        std::vector<Variable*> balances;
        // One balance per final-balance column 15 to 17, filled by the footer's before-print step.
        for (size_t c = 15; c < 18; ++c)
            balances.push_back(gf.addVariable(QStringLiteral("balance%1_%2").arg(level).arg(c),
                                              {x[c], 1, x[c + 1] - x[c] - 0.4, 4}, &g, figures,
                                              Alignment::Right,
                                              QString::fromLatin1(kColumns[c].format)));
        // Balance = production + entries - exits, per quantity, net, gross.
        gf.setBeforePrint([sums, balances](const Row&) {
            // sums and balances are captured by value, so the pointers stay usable after the loop.
            // For k = 1 (net) this takes sums 1, 4 and 7: production net plus entry net minus exit
            // net.
            for (int k = 0; k < 3; ++k)
                balances[size_t(k)]->setValue(sums[size_t(k)]->value() +
                                              sums[size_t(k + 3)]->value() -
                                              sums[size_t(k + 6)]->value());
        });
    }

    // Detail borders are drawn per span, not per column, and each text sits 0.4 inside its
    // column's edges.
    Band& detail = report->detail();
    detail.setHeight(3.4);
    for (int s = 0; s < 5; ++s) {
        const double x0 = x[size_t(kSpanStarts[s])];
        const double x1 = x[size_t(kSpanStarts[s + 1])];
        detail.addRect(QStringLiteral("cell%1").arg(s), {x0, 0, x1 - x0, 3.4});
    }
    for (size_t c = 0; c < std::size(kColumns); ++c) {
        const Column& col = kColumns[c];
        detail.addDataText(
            QStringLiteral("field%1").arg(c), {x[c] + 0.4, 0.3, x[c + 1] - x[c] - 0.8, 3},
            QString::fromLatin1(col.field), figures,
            col.format ? Alignment::Right : Alignment::Left,
            col.format ? QString::fromLatin1(col.format) : QString(), col.blankWhenZero);
    }
    return report;
}

} // namespace norva::bench
