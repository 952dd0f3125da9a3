/*
 * Builds the two movement report layouts in the engine's band model and binds them to header texts
 * that callers supply later. Each layout's columns come from a static table of spans, and
 * placeColumns scales them into one grid. The headings, the detail band and the footer totals all
 * place their texts on that grid by field name. buildPpReport1 and buildPpReport2 each assemble a
 * page header, nested groups, a detail band, and footers whose before-print handlers compute the
 * balances. MovementLayout picks one layout by kind and finds its header elements by name. It
 * fills them through apply, through reportStart at the start of each run and through pageHeader on
 * each page.
 */
#include "movementlayouts.h"

#include "databasehelpers.h"
#include "datamodule.h"
#include "langdispatcher.h"
#include "languagetexts.h"
#include "valueformat.h"

#include <QColor>
#include <vector>

namespace norva::report {

using namespace norva::engine;

namespace {

// Printable width of landscape A4 with 6.35 mm margins.
constexpr double kWidth = 284.3;
// Display format of weights: thousands separators and three decimals, with a section of its own
// for negatives. kWhole is the same pattern without decimals.
const char* const kWeight = "#,0.000;-#,0.000";
const char* const kWhole = "#,0;-#,0";
const QColor kGrey(238, 238, 238); // 15658734

// Only the size, bold and italic are set; every other FontSpec field keeps its default.
FontSpec arial(double points, bool bold = false, bool italic = false)
{
    FontSpec f;
    f.pointSize = points;
    f.bold = bold;
    f.italic = italic;
    return f;
}

// How a column's detail text is shown. In addDetail only Weight gets a display format and only
// Date is marked date-only; Text and General go out with no format.
enum class Format
{
    Text,
    Date,
    General, // numbers without a format
    Weight,  // "#,0.000;-#,0.000"
};

struct ColumnDef
{
    const char* heading;
    // Nominal width in millimetres. placeColumns scales all widths of a span by one ratio, so only
    // their proportions count.
    double width;
    const char* field;
    Format format;
    Alignment detail;
    // Passed to the detail text. It is set for the production, entry and exit figures in both
    // tables and clear for every balance column.
    bool blankWhenZero;
    Alignment headingAlignment;
    WrapMode wrap = WrapMode::None;
};

struct SpanDef
{
    const char* caption;
    // Only the first span's left is read. spanEdges takes each later boundary from the previous
    // span's right, so the slight overlaps in the tables never reach the page.
    double left;
    double right;
    Alignment captionAlignment;
    std::vector<ColumnDef> columns;
};

// Where neighbouring spans meet: each span begins where the one before it
// ends, so that a shared edge is one rule. edges[k] and edges[k + 1] bound
// span k.
std::vector<double> spanEdges(const std::vector<SpanDef>& spans)
{
    // Requires at least one span and gives spans.size() + 1 edges. For spans1 the edges are 0.3,
    // 40.5, 115.9, 172.2, 233.1 and 283.1; the second span's own left, 40.2, is never read.
    std::vector<double> edges{spans.front().left};
    for (const SpanDef& s : spans)
        edges.push_back(s.right);
    return edges;
}

// Room kept between a span's edge and its first and last column, and
// between a column's edge and its texts.
constexpr double kSpanInset = 0.5;
constexpr double kTextPad = 0.5;

// A column's slot on the grid, x from the left margin. Slots of a span do
// not overlap.
struct PlacedColumn
{
    const ColumnDef* def;
    // Left of the slot in millimetres: the span's left edge, plus the inset, plus the scaled
    // widths of the columns before it.
    double x;
    double width;

    // The box of the column's texts: the slot less the inner margin.
    QRectF textBox(double y, double height) const
    {
        return QRectF(x + kTextPad, y, width - 2 * kTextPad, height);
    }
};

// Places the columns of each span side by side, from just inside its left
// edge to just inside its right edge. The given widths add up to a little
// more than the span, so each is narrowed by the same ratio.
std::vector<PlacedColumn> placeColumns(const std::vector<SpanDef>& spans)
{
    // Each span's columns fill the room between its two edges, less kSpanInset at both ends.
    const std::vector<double> edges = spanEdges(spans);
    std::vector<PlacedColumn> out;
    for (size_t k = 0; k < spans.size(); ++k) {
        double total = 0;
        for (const ColumnDef& c : spans[k].columns)
            total += c.width;
        // Worked example for the first span of spans1. Edges 0.3 and 40.5 leave 40.5 − 0.3 − 1.0 =
        // 39.2 mm of room, and the widths 25.9 + 14.6 sum to 40.5. The ratio is therefore about
        // 0.968, giving slots of about 25.07 and 14.13 mm that run from 0.8 to 40.0.
        const double avail = edges[k + 1] - edges[k] - 2 * kSpanInset;
        const double ratio = avail / total;
        double x = edges[k] + kSpanInset;
        for (const ColumnDef& c : spans[k].columns) {
            // def points into the span table, so the grid is valid only while that table lives.
            // spans1 and spans2 return function statics, which outlast every grid.
            out.push_back({&c, x, c.width * ratio});
            x += c.width * ratio;
        }
    }
    return out;
}

const PlacedColumn& columnOf(const std::vector<PlacedColumn>& grid, const char* field)
{
    for (const PlacedColumn& c : grid) {
        // Field names compare without regard to case, and the first match wins. An unknown field
        // throws std::logic_error while the report is being built, before any row is read.
        if (qstricmp(c.def->field, field) == 0)
            return c;
    }
    throw std::logic_error(std::string("column not in the grid: ") + field);
}

// Half the width of a 0.75-point rule, in millimetres: rules are centred
// on the edges they draw.
constexpr double kHalfRule = 0.75 * 25.4 / 72.0 / 2.0;

// A horizontal rule centred on y from x1 to x2, its ends covering the
// corners of the vertical rules there. Returned for stretching and shifting.
engine::Line* addHRule(Band& band, const QString& name, double x1, double x2, double y,
                       engine::Line::Position position = engine::Line::Position::Top)
{
    // A Top rule's box is 2 × 0.132 mm tall, centred on y. Any other position gets a box from the
    // band's top down to half a rule below y, covering the band's whole height. addDetail uses
    // that form for the bottom edge, which stretches with the band.
    const double top = position == engine::Line::Position::Top ? y - kHalfRule : 0;
    const double height = position == engine::Line::Position::Top ? 2 * kHalfRule : y + kHalfRule;
    // Both ends reach half a rule past x1 and x2, onto the centre lines of the vertical rules
    // there, so the corners close with no gap.
    return band.addLine(name, {x1 - kHalfRule, top, x2 - x1 + 2 * kHalfRule, height}, position);
}

// A vertical rule centred on x from y1 to y2.
engine::Line* addVRule(Band& band, const QString& name, double x, double y1, double y2)
{
    // One rule wide and centred on x, running exactly from y1 to y2. The horizontal rules'
    // extended ends fill the corners.
    return band.addLine(name, {x - kHalfRule, y1, 2 * kHalfRule, y2 - y1},
                        engine::Line::Position::Left);
}

// The two heading rows from `top`: grey cells with the span captions, then
// the column headings; every edge is one rule. Elements move down with
// `shift` when it grows.
void addHeadings(Band& band, const std::vector<SpanDef>& spans,
                 const std::vector<PlacedColumn>& grid, double top, const QString& prefix,
                 Element* shift)
{
    // Each heading row is 4.2 mm tall. The captions run from top to top + 4.2 and the column
    // headings from there to top + 8.4.
    constexpr double row = 4.2;
    const FontSpec font = arial(8);
    const std::vector<double> edges = spanEdges(spans);
    // Every element is shifted relative to shift, so the whole block moves down together when the
    // text above it grows. In the first layout that text is the wrapped product description;
    // nullptr leaves the block where it is.
    for (size_t k = 0; k < spans.size(); ++k) {
        const QString id = prefix + QString::number(k + 1);
        // The grey cell fills the span between its edges. Its caption is inset by kSpanInset +
        // kTextPad = 1 mm on each side and by 0.45 mm at top and bottom.
        const QRectF cell(edges[k], top, edges[k + 1] - edges[k], row);
        band.addRect(QStringLiteral("ppShapeTitulo") + id, cell, 0, kGrey)
            ->setShiftRelativeTo(shift);
        band.addLabel(QStringLiteral("ppLabelTitulo") + id,
                      cell.adjusted(kSpanInset + kTextPad, 0.45, -kSpanInset - kTextPad, -0.45),
                      QString::fromUtf8(spans[k].caption), font, spans[k].captionAlignment)
            ->setShiftRelativeTo(shift);
    }
    const double left = edges.front();
    const double right = edges.back();
    // Three horizontal rules: one above the captions, one between the two rows and one under the
    // column headings.
    for (int i = 0; i < 3; ++i)
        addHRule(band, prefix + QStringLiteral("Regua%1").arg(i + 1), left, right, top + i * row)
            ->setShiftRelativeTo(shift);
    // One vertical rule per span edge, through both rows, so neighbouring spans share a single
    // divider.
    for (size_t k = 0; k < edges.size(); ++k)
        addVRule(band, prefix + QStringLiteral("Divisa%1").arg(k + 1), edges[k], top, top + 2 * row)
            ->setShiftRelativeTo(shift);
    // Headings follow grid order and are numbered from 1 across all spans. They sit in the lower
    // row, starting 0.45 mm below its top.
    int n = 0;
    for (const PlacedColumn& c : grid) {
        band.addLabel(prefix + QStringLiteral("Coluna%1").arg(++n),
                      c.textBox(top + row + 0.45, row - 0.45), QString::fromUtf8(c.def->heading),
                      font, c.def->headingAlignment)
            ->setShiftRelativeTo(shift);
    }
}

// The detail band: one text per column, the span edges and the bottom
// edge as rules that stretch with the band when it grows. The top edge is
// the heading's or the previous row's bottom.
void addDetail(Band& detail, const std::vector<SpanDef>& spans,
               const std::vector<PlacedColumn>& grid, double height)
{
    // The rules and texts below are sized from this height and grow from it with the band.
    detail.setHeight(height);
    const std::vector<double> edges = spanEdges(spans);
    // A rule at every span edge, full height and stretching with the band. A row made taller by a
    // wrapped text keeps its dividers closed.
    for (size_t k = 0; k < edges.size(); ++k)
        addVRule(detail, QStringLiteral("ppLineDetalhe%1").arg(k + 1), edges[k], 0, height)
            ->setStretchWithBand(true);
    addHRule(detail, QStringLiteral("ppLineDetalheBase"), edges.front(), edges.back(), height,
             engine::Line::Position::Bottom)
        ->setStretchWithBand(true);
    const FontSpec font = arial(7);
    for (const PlacedColumn& c : grid) {
        const ColumnDef& d = *c.def;
        // Only weights get a display format. Quantities are shown as the engine shows a number
        // with no format, and dates are marked date-only instead.
        const QString format =
            d.format == Format::Weight ? QString::fromLatin1(kWeight) : QString();
        // Named ppDBText_ plus the field, which keeps names distinct while each table lists a
        // field once. The text starts 0.5 mm down and is 1 mm shorter than the row, so a 4.2 mm
        // row gives a 3.2 mm box.
        DataText* t = detail.addDataText(QStringLiteral("ppDBText_") + QString::fromLatin1(d.field),
                                         c.textBox(0.5, height - 1.0), QString::fromLatin1(d.field),
                                         font, d.detail, format, d.blankWhenZero);
        t->setWrap(d.wrap);
        t->setDateOnly(d.format == Format::Date);
    }
}

// The shared page header: logo, title, company, period and base date, rule.
void addPageHeader(Report& r, const char* band, const MovementLayout::HeaderNames& names,
                   const QSizeF& logo, const char* title, const char* companyCaption,
                   const char* rule)
{
    // The 32.8 mm height holds the logo, the title and three info lines, with the closing rule at
    // 32.5 mm.
    Band& h = r.pageHeader();
    h.setName(QString::fromLatin1(band));
    h.setHeight(32.8);
    // The logo box starts empty. reportStart fills it from the logo source at the start of a run,
    // and the constructor finds it by this name.
    h.addImage(QString::fromLatin1(names.logo), QRectF(QPointF(0, 0), logo));
    h.addLabel(QString::fromLatin1(title), {100.0, 3.4, 180.5, 6.5},
               QStringLiteral("Movimentação de Produtos por Rastreabilidade"), arial(14, true),
               Alignment::Right);
    const FontSpec info = arial(8, false, true);
    struct Line
    {
        double y;
        const char* caption;
        const char* captionName;
        const char* valueName;
    };
    // Each line pairs a right-aligned caption with an empty value label. apply fills the period,
    // and pageHeader fills the company and the data base on every page.
    const Line lines[] = {
        {19.3, "Empresa:", companyCaption, names.empresaValue},
        {23.5, "Data Produção:", names.periodoCaption, names.periodoValue},
        {27.8, "Data Base:", names.dataBaseCaption, names.dataBaseValue},
    };
    for (const Line& l : lines) {
        h.addLabel(QString::fromLatin1(l.captionName), {0, l.y, 25.4, 3.8},
                   QString::fromUtf8(l.caption), info, Alignment::Right);
        h.addLabel(QString::fromLatin1(l.valueName), {27.3, l.y, 180, 3.8}, QString(), info);
    }
    // A 0.3 mm rule with its top at 32.5 mm, inside the band's 32.8 mm height.
    h.addLine(QString::fromLatin1(rule), {0, 32.5, kWidth, 0.3}, engine::Line::Position::Top);
}

// A group header with a bold caption right-aligned in [captionLeft,
// captionRight], the group's text after it and, when ruled, a rule under them.
DataText* addGroupCaption(Band& band, const QString& prefix, const char* caption, double y,
                          double captionLeft, double captionRight, const char* field, double textX,
                          const FontSpec& textFont = arial(8))
{
    // The names are ppLabel and ppDBText plus the prefix. This gives the product and traceability
    // texts the names that kContinuedTexts and buildPpReport2 look up.
    band.addLabel(QStringLiteral("ppLabel") + prefix,
                  {captionLeft, y, captionRight - captionLeft, 3.8}, QString::fromUtf8(caption),
                  arial(8, true), Alignment::Right);
    // The text box is 200 mm wide from textX. Callers that need another box or wrapping change it
    // through the returned pointer.
    return band.addDataText(QStringLiteral("ppDBText") + prefix, {textX, y, 200, 3.8},
                            QString::fromLatin1(field), textFont);
}

// One figure cell of a footer.
struct FooterCell
{
    const char* name;
    const char* field; // summed column, or the balance's "Saldo Final" column
    const char* format;
};

struct FooterDef
{
    const char* caption;
    double y;
    std::vector<FooterCell> sums;     // production, entries, exits: 3 each
    std::vector<FooterCell> balances; // the three balance variables
};

// Adds the sums and balance variables of a footer, and the handler that sets
// each balance to production + entries - exits of the footer's own sums.
void addTotals(Band& footer, Group& group, const std::vector<PlacedColumn>& grid,
               const FooterDef& def, double captionRight, double points)
{
    footer.addLabel(footer.name() + QStringLiteral("Caption"), {0, def.y, captionRight, 3.8},
                    QString::fromUtf8(def.caption), arial(8, true), Alignment::Right);
    const FontSpec font = arial(points);
    std::vector<Sum*> sums;
    for (const FooterCell& c : def.sums) {
        // Each sum sits in the slot of the column it adds up, found by field, and is tied to
        // group.
        const PlacedColumn& col = columnOf(grid, c.field);
        sums.push_back(footer.addSum(QString::fromLatin1(c.name), col.textBox(def.y + 0.2, 3.4),
                                     QString::fromLatin1(c.field), &group, font, Alignment::Right,
                                     QString::fromLatin1(c.format)));
    }
    std::vector<Variable*> vars;
    for (const FooterCell& c : def.balances) {
        const PlacedColumn& col = columnOf(grid, c.field);
        vars.push_back(footer.addVariable(QString::fromLatin1(c.name),
                                          col.textBox(def.y + 0.2, 3.4), &group, font,
                                          Alignment::Right, QString::fromLatin1(c.format)));
    }
    // sums: [production, entries, exits] for each of the three measures, in
    // the column order: kind-major (production q, p, w; entries q, p, w; ...).
    const size_t measures = vars.size();
    // Needs three sums per variable, in the order production, entries, exits. With three variables
    // the handler reads sums[m], sums[3 + m] and sums[6 + m]. For production 100, entries 20 and
    // exits 30 the balance is 100 + 20 − 30 = 90. It runs before the footer prints, so it reads
    // whatever the sums hold at that moment.
    footer.setBeforePrint([sums, vars, measures](const Row&) {
        for (size_t m = 0; m < measures; ++m)
            vars[m]->setValue(sums[m]->value() + sums[measures + m]->value() -
                              sums[2 * measures + m]->value());
    });
}

// The suffix for continued captions, one text per language; reportStart picks one by language().
const LanguageTexts kContinued{{u" (continuação)", u" (continuación)", u" (continued)"}};

// The captions marked as continued on the pages that continue their group.
const char* const kContinuedTexts[] = {"ppDBTextProduto", "ppDBTextRastreabilidade"};

// Element names of each layout's page header. addPageHeader creates elements with these names, and
// the constructor and apply find them again by name, so both sides must agree.
const MovementLayout::HeaderNames kNames1{"ppLabel3", "ppLabel7", "ppLabel12",
                                          "ppLabel2", "ppLabel9", "ppImage1"};
const MovementLayout::HeaderNames kNames2{"ppLabel39", "ppLabel40", "ppLabel37",
                                          "ppLabel38", "ppLabel42", "ppImage2"};

void setUpPage(Report& r)
{
    PageSetup& s = r.pageSetup();
    // Landscape A4 less 6.35 mm on each side leaves 297 − 12.7 = 284.3 mm, the kWidth that every
    // full-width rule uses.
    s.paper = QPageSize::A4;
    s.orientation = QPageLayout::Landscape;
    s.marginLeft = s.marginTop = s.marginRight = s.marginBottom = 6.35;
    r.pageFooter().setHeight(0);
    r.viewerOptions().thumbnailsVisible = true;
    r.viewerOptions().textSearch = true;
}

const std::vector<SpanDef>& spans1()
{
    using A = Alignment;
    // Five spans for the first layout. The Produção widths sum to 76.7 mm against 115.9 − 40.5 − 1
    // = 74.4 mm of room, a ratio of about 0.97.
    static const std::vector<SpanDef> spans = {
        {"Rastreabilidade",
         0.3,
         40.5,
         A::Left,
         {
             {"Número", 25.9, "RASTREABILIDADE", Format::Text, A::Left, false, A::Left},
             {"Destino", 14.6, "SIGLA", Format::Text, A::Left, false, A::Left},
         }},
        {"Produção",
         40.2,
         115.9,
         A::Left,
         {
             {"Data Abate", 16.9, "DATA_ABATE", Format::Date, A::Left, false, A::Left},
             {"Embalagem", 16.9, "DATA_IMPRESSA", Format::Date, A::Left, false, A::Left},
             {"Qtde", 10.1, "QTDE_PRODUCAO", Format::General, A::Right, true, A::Right},
             {"Peso Liq.", 15.3, "PESO_LIQ_PRODUCAO", Format::Weight, A::Right, true, A::Right},
             {"Peso Bruto", 17.5, "PESO_BRUTO_PRODUCAO", Format::Weight, A::Right, true, A::Right},
         }},
        {"Entradas",
         115.6,
         172.2,
         A::Center,
         {
             {"Data", 17.7, "DATA_RECEPCAO", Format::Date, A::Left, false, A::Center},
             {"Qtde", 10.3, "QTDE_RECEPCAO", Format::General, A::Right, true, A::Right},
             {"Peso Liq.", 13.2, "PESO_LIQ_RECEPCAO", Format::Weight, A::Right, true, A::Right},
             {"Peso Bruto", 16.1, "PESO_BRUTO_RECEPCAO", Format::Weight, A::Right, true, A::Right},
         }},
        {"Saídas",
         172.0,
         233.1,
         A::Left,
         {
             {"Data", 16.1, "DATA_SAIDA", Format::Date, A::Left, false, A::Center},
             {"Qtde", 10.1, "QTDE_SAIDA", Format::General, A::Right, true, A::Right},
             {"Peso Liq.", 18.3, "PESO_LIQ_SAIDA", Format::Weight, A::Right, true, A::Right},
             {"Peso Bruto", 17.5, "PESO_BRUTO_SAIDA", Format::Weight, A::Right, true, A::Right},
         }},
        {"Saldo Final",
         232.6,
         283.1,
         A::Left,
         {
             {"Qtde", 13.5, "SDF_QUANTIDADE", Format::General, A::Right, false, A::Right},
             {"Peso Liq.", 18.8, "SDF_PESO_LIQUIDO", Format::Weight, A::Right, false, A::Right},
             {"Peso Bruto", 18.8, "SDF_PESO_BRUTO", Format::Weight, A::Right, false, A::Right},
         }},
    };
    return spans;
}

const std::vector<SpanDef>& spans2()
{
    using A = Alignment;
    // Four spans for the second layout, adding piece counts and documents. The exit document wraps
    // at any character, so a long code breaks inside its slot.
    static const std::vector<SpanDef> spans = {
        {"Produção",
         0.0,
         70.9,
         A::Center,
         {
             {"Data Abate", 16.9, "DATA_ABATE", Format::Date, A::Left, false, A::Left},
             {"Embalagem", 17.2, "DATA_IMPRESSA", Format::Date, A::Left, false, A::Left},
             {"Qtde", 10.3, "QTDE_PRODUCAO", Format::General, A::Right, true, A::Right},
             {"Peças", 10.3, "QTDE_PECAS_PRODUCAO", Format::General, A::Right, true, A::Right},
             {"Peso Liq.", 17.2, "PESO_LIQ_PRODUCAO", Format::Weight, A::Right, true, A::Right},
         }},
        {"Entradas",
         70.6,
         140.8,
         A::Center,
         {
             {"Data", 14.3, "DATA_RECEPCAO", Format::Date, A::Center, false, A::Center},
             {"Documento", 17.7, "DOCUMENTO_ENTRADA", Format::Text, A::Center, false, A::Center},
             {"Qtde", 10.3, "QTDE_RECEPCAO", Format::General, A::Right, true, A::Right},
             {"Peças", 10.3, "QTDE_PECAS_RECEPCAO", Format::General, A::Right, true, A::Right},
             {"Peso Liq.", 18.5, "PESO_LIQ_RECEPCAO", Format::Weight, A::Right, true, A::Right},
         }},
        {"Saídas",
         140.2,
         243.2,
         A::Center,
         {
             {"Data", 16.1, "DATA_SAIDA", Format::Date, A::Right, false, A::Center},
             {"Processo", 23.3, "PROCESSO_SAIDA", Format::Text, A::Center, false, A::Center},
             {"Documento", 22.0, "DOCUMENTO_SAIDA", Format::Text, A::Center, false, A::Center,
              WrapMode::AnyCharacter},
             {"Qtde", 11.9, "QTDE_SAIDA", Format::General, A::Right, true, A::Right},
             {"Peças", 11.9, "QTDE_PECAS_SAIDA", Format::General, A::Right, true, A::Right},
             {"Peso Liq.", 19.3, "PESO_LIQ_SAIDA", Format::Weight, A::Right, true, A::Right},
         }},
        {"Saldo Final",
         242.9,
         283.9,
         A::Center,
         {
             {"Qtde", 11.6, "SDF_QUANTIDADE", Format::General, A::Right, false, A::Right},
             {"Peças", 11.6, "SDF_QUANTIDADE_PECAS", Format::General, A::Right, false, A::Right},
             {"Peso Liq.", 18.3, "SDF_PESO_LIQUIDO", Format::Weight, A::Right, false, A::Right},
         }},
    };
    return spans;
}

// Every group is kept together where it fits on a page, its header never
// stands alone at a page's foot nor its footer alone at a page's top.
Group& keptGroup(Report& r, const char* name, const char* column)
{
    // Groups are read back by position: apply takes the first as the family group and reportStart
    // the second as the chamber group. The builders add them in that order.
    Group& g = r.addGroup(QString::fromLatin1(name), QString::fromLatin1(column));
    g.setKeepTogether(true);
    g.setKeepWithRows(true);
    return g;
}

void nameBands(Group& g, const char* header, const char* footer)
{
    g.header().setName(QString::fromLatin1(header));
    g.footer().setName(QString::fromLatin1(footer));
}

void ruleUnder(Band& band, const QString& name, double y)
{
    // Full printable width, 0.3 mm thick, with its top at y.
    band.addLine(name, {0, y, kWidth, 0.3}, engine::Line::Position::Top);
}

} // namespace

std::unique_ptr<Report> buildPpReport1()
{
    auto r = std::make_unique<Report>(QStringLiteral("ppReport1"));
    setUpPage(*r);
    addPageHeader(*r, "ppHeaderBand1", kNames1, {48.7, 15.3}, "ppLabel1", "ppLabel8", "ppLine1");
    const std::vector<SpanDef>& spans = spans1();
    const std::vector<PlacedColumn> grid = placeColumns(spans);

    // Family, chamber and product must be added in this order. apply takes groups().front() as the
    // family group and reportStart takes groups()[1] as the chamber group.
    Group& familia = keptGroup(*r, "ppGroup1", "CODIGO_FAMILIA");
    nameBands(familia, "ppGroupHeaderBand1", "ppGroupFooterBand1");
    familia.header().setHeight(9.0);
    addGroupCaption(familia.header(), QStringLiteral("Familia"), "Familia:", 2.0, 0, 25.0,
                    "DESCRICAO", 26.0);
    ruleUnder(familia.header(), QStringLiteral("ppLineFamilia"), 6.8);

    Group& camara = keptGroup(*r, "ppGroup3", "DESCRICAO_CAMARA");
    nameBands(camara, "ppGroupHeaderBand3", "ppGroupFooterBand3");
    camara.header().setHeight(7.1);
    addGroupCaption(camara.header(), QStringLiteral("Camara"), "Câmara:", 1.2, 0, 25.0,
                    "DESCRICAO_CAMARA", 26.0);
    ruleUnder(camara.header(), QStringLiteral("ppLineCamara"), 5.8);

    Group& produto = keptGroup(*r, "ppGroup2", "CODIGO_PRODUTO");
    nameBands(produto, "ppGroupHeaderBand2", "ppGroupFooterBand2");
    produto.header().setHeight(15.6);
    // The description keeps its 26.0 mm start but widens by 257 mm, out to 283 mm, and wraps by
    // words. The headings below shift with it when it takes more lines.
    DataText* descricao = addGroupCaption(produto.header(), QStringLiteral("Produto"),
                                          "Produto:", 1.2, 0, 25.0, "DESCRICAO_PRODUTO", 26.0);
    descricao->setGeometry({26.0, 1.2, 257.0, 3.8});
    descricao->setWrap(WrapMode::Words);
    addHeadings(produto.header(), spans, grid, 6.9, QStringLiteral("Produto"), descricao);
    // A product that goes on to the next page starts it with its caption,
    // marked as continued, and the headings.
    produto.setReprintHeader(true);

    addDetail(r->detail(), spans, grid, 4.2);
    r->detail().setName(QStringLiteral("ppDetailBand1"));

    // Totals: the quantity of entries has three decimals in the family and
    // chamber footers and no format in the product footer.
    struct Names
    {
        Group* group;
        double height;
        double y;
        const char* caption;
        std::vector<const char*> sums;
        std::vector<const char*> vars;
        const char* entradasQtde;
    };
    // Each sums list holds nine names, indexed 0 to 8 in the order of fields below. Each vars list
    // holds three names, in the order of the balance columns.
    const Names footers[] = {
        {&familia,
         10.1,
         2.0,
         "Total da Família",
         {"ppDBCalc16", "ppDBCalc17", "ppDBCalc18", "ppDBCalcEntradasQuantidadeFamilia",
          "ppDBCalcEntradasPesoLiquidoFamilia", "ppDBCalcEntradasPesoBrutoFamilia", "ppDBCalc19",
          "ppDBCalc20", "ppDBCalc21"},
         {"ppVariable15", "ppVariable11", "ppVariable12"},
         kWeight},
        {&camara,
         7.7,
         2.2,
         "Total do Câmara",
         {"ppDBCalc27", "ppDBCalc28", "ppDBCalc29", "ppDBCalcEntradasQuantidadeCamara",
          "ppDBCalcEntradasPesoLiquidoCamara", "ppDBCalcEntradasPesoBrutoCamara", "ppDBCalc30",
          "ppDBCalc31", "ppDBCalc32"},
         {"ppVariable14", "ppVariable9", "ppVariable10"},
         kWeight},
        {&produto,
         6.4,
         1.2,
         "Total do Produto",
         {"ppDBCalc4", "ppDBCalc5", "ppDBCalc6", "ppDBCalcEntradasQuantidadeProduto",
          "ppDBCalcEntradasPesoLiquidoProduto", "ppDBCalcEntradasPesoBrutoProduto", "ppDBCalc7",
          "ppDBCalc8", "ppDBCalc9"},
         {"ppVariable13", "ppVariable7", "ppVariable8"},
         ""},
    };
    for (const Names& n : footers) {
        Band& f = n.group->footer();
        f.setHeight(n.height);
        // Only the chamber footer gets a rule across its top.
        if (n.group == &camara)
            f.addLine(QStringLiteral("ppLineTotalCamara"), {0, 0.3, kWidth, 0.3},
                      engine::Line::Position::Top);
        FooterDef def;
        def.caption = n.caption;
        def.y = n.y;
        const char* fields[] = {"QTDE_PRODUCAO", "PESO_LIQ_PRODUCAO", "PESO_BRUTO_PRODUCAO",
                                "QTDE_RECEPCAO", "PESO_LIQ_RECEPCAO", "PESO_BRUTO_RECEPCAO",
                                "QTDE_SAIDA",    "PESO_LIQ_SAIDA",    "PESO_BRUTO_SAIDA"};
        for (int i = 0; i < 9; ++i) {
            // Quantities (i = 0, 3, 6) get no format and weights get kWeight. The entries
            // quantity, i = 3, takes the footer's own format instead: kWeight for family and
            // chamber, none for product.
            const char* format = i % 3 == 0 ? "" : kWeight;
            if (i == 3)
                format = n.entradasQtde;
            def.sums.push_back({n.sums[size_t(i)], fields[i], format});
        }
        def.balances = {{n.vars[0], "SDF_QUANTIDADE", ""},
                        {n.vars[1], "SDF_PESO_LIQUIDO", kWeight},
                        {n.vars[2], "SDF_PESO_BRUTO", kWeight}};
        // Caption up to 33 mm, figures in 7-point text.
        addTotals(f, *n.group, grid, def, 33.0, 7);
    }
    return r;
}

std::unique_ptr<Report> buildPpReport2()
{
    auto r = std::make_unique<Report>(QStringLiteral("ppReport2"));
    setUpPage(*r);
    addPageHeader(*r, "ppHeaderBand2", kNames2, {42.1, 18.0}, "ppLabel36", "ppLabel41", "ppLine5");
    const std::vector<SpanDef>& spans = spans2();
    const std::vector<PlacedColumn> grid = placeColumns(spans);
    // Caption box and text start shared by every group header of this layout.
    constexpr double capL = 1.3;
    constexpr double capR = 25.6;
    constexpr double textX = 26.8;

    Group& familia = keptGroup(*r, "ppGroup4", "CODIGO_FAMILIA");
    nameBands(familia, "ppGroupHeaderBand4", "ppGroupFooterBand4");
    familia.header().setHeight(9.0);
    addGroupCaption(familia.header(), QStringLiteral("Familia"), "Familia:", 2.0, capL, capR,
                    "DESCRICAO", textX);
    ruleUnder(familia.header(), QStringLiteral("ppLineFamilia"), 6.8);

    Group& camara = keptGroup(*r, "ppGroup5", "DESCRICAO_CAMARA");
    nameBands(camara, "ppGroupHeaderBand5", "ppGroupFooterBand5");
    camara.header().setHeight(7.1);
    addGroupCaption(camara.header(), QStringLiteral("Camara"), "Câmara:", 1.2, capL, capR,
                    "DESCRICAO_CAMARA", textX);
    ruleUnder(camara.header(), QStringLiteral("ppLineCamara"), 5.8);

    Group& produto = keptGroup(*r, "ppGroup6", "CODIGO_PRODUTO");
    nameBands(produto, "ppGroupHeaderBand6", "ppGroupFooterBand6");
    produto.header().setHeight(7.1);
    DataText* descricao = addGroupCaption(produto.header(), QStringLiteral("Produto"),
                                          "Produto:", 1.6, capL, capR, "DESCRICAO_PRODUTO", textX);
    descricao->setGeometry({textX, 1.6, 257.0, 3.8});
    descricao->setWrap(WrapMode::Words);
    // A page that continues a product, a traceability group or a
    // destination starts with their captions, marked as continued, and the
    // headings under the destination.
    produto.setReprintHeader(true);

    // Added after the first three groups, so family and chamber keep positions 0 and 1 for apply
    // and reportStart.
    Group& rastreab = keptGroup(*r, "ppGroup7", "QUEBRA_RASTREAB_PRODUCAO");
    nameBands(rastreab, "ppGroupHeaderBand7", "ppGroupFooterBand7");
    Band& rh = rastreab.header();
    rh.setHeight(5.3);
    addGroupCaption(rh, QStringLiteral("Rastreabilidade"), "Rastreabilidade:", 0.8, capL, capR,
                    "RASTREABILIDADE", textX);
    // Found by the name addGroupCaption gave it, then narrowed to 52 mm. It now ends at 78.8 mm,
    // before the certificate caption at 80.4 mm.
    rh.findElement(QStringLiteral("ppDBTextRastreabilidade"))->setGeometry({textX, 0.8, 52.0, 3.8});
    Label* certCaption = rh.addLabel(QStringLiteral("ppLabelCertificado"), {80.4, 0.8, 44.2, 3.8},
                                     QStringLiteral("Certificado Sanitário Nacional"),
                                     arial(8, true), Alignment::Right);
    rh.addDataText(QStringLiteral("ppDBTextCertificado"), {125.9, 0.8, 150.0, 3.8},
                   QStringLiteral("CERTIFICADO_SANITARIO"), arial(8));
    // ppGroupHeaderBand7BeforePrint: the caption only for a certificate.
    rh.setBeforePrint([certCaption](const Row& row) {
        // An empty certificate text hides the caption; only the caption's visibility changes here.
        certCaption->setVisible(!row.text(QStringLiteral("CERTIFICADO_SANITARIO")).isEmpty());
    });

    Group& destino = keptGroup(*r, "ppGroup8", "SIGLA");
    nameBands(destino, "ppGroupHeaderBand8", "ppGroupFooterBand8");
    destino.header().setHeight(14.0);
    addGroupCaption(destino.header(), QStringLiteral("Destino"), "Destino:", 0.6, capL, capR,
                    "SIGLA", textX, arial(7));
    // The headings sit under the destination caption, from 5.1 mm, with no element to shift after.
    addHeadings(destino.header(), spans, grid, 5.1, QStringLiteral("Destino"), nullptr);
    destino.footer().setHeight(0);
    rastreab.setReprintHeader(true);
    destino.setReprintHeader(true);

    addDetail(r->detail(), spans, grid, 4.0);
    r->detail().setName(QStringLiteral("ppDetailBand2"));

    // Traceability footer: the running balances of the group's last row.
    Band& rf = rastreab.footer();
    rf.setHeight(4.2);
    const FontSpec bold6 = arial(6, true);
    struct BalanceLabel
    {
        const char* name;
        const char* field;
        const char* format;
    };
    // Static, so the pointers to its entries that the handler below captures stay valid after the
    // build returns.
    static const BalanceLabel balances[] = {
        {"ppLabelTotalRastreabilidadeQuantidade", "SDF_QUANTIDADE", kWhole},
        {"ppLabelTotalRastreabilidadeQuantidadePecas", "SDF_QUANTIDADE_PECAS", kWhole},
        {"ppLabelTotalRastreabilidadePeso", "SDF_PESO_LIQUIDO", "#,###0.000"},
    };
    std::vector<std::pair<Label*, const BalanceLabel*>> labels;
    for (const BalanceLabel& b : balances) {
        const PlacedColumn& col = columnOf(grid, b.field);
        // Labels rather than sums: each shows one value read from the row, not a total, in bold
        // 6-point text in the slot of its balance column.
        labels.emplace_back(rf.addLabel(QString::fromLatin1(b.name), col.textBox(0.6, 3.0),
                                        QString(), bold6, Alignment::Right),
                            &b);
    }
    // ppGroupFooterBand7BeforePrint.
    rf.setBeforePrint([labels](const Row& row) {
        // Each label is set from the row it prints with, formatted by its own pattern. The
        // quantity and the pieces use kWhole.
        for (const auto& [label, b] : labels)
            label->setText(formatFloat(QString::fromLatin1(b->format),
                                       row.number(QString::fromLatin1(b->field))));
    });

    struct Names
    {
        Group* group;
        double height;
        double y;
        const char* caption;
        std::vector<const char*> sums;
        std::vector<const char*> vars;
    };
    const Names footers[] = {
        {&familia,
         7.1,
         1.6,
         "Total da Família",
         {"ppDBCalc39", "ppDBCalc3", "ppDBCalc40", "ppDBCalcOutrasEntradasFamiliaQuantidade",
          "ppDBCalcOutrasEntradasFamiliaQuantidadePecas", "ppDBCalcOutrasEntradasFamiliaPeso",
          "ppDBCalc42", "ppDBCalc15", "ppDBCalc43"},
         {"ppVariable3", "ppLabelTotalFamiliaPecas", "ppVariable4"}},
        {&camara,
         7.7,
         2.2,
         "Total do Câmara",
         {"ppDBCalc51", "ppDBCalc2", "ppDBCalc52", "ppDBCalcOutrasEntradasCamaraQuanridade",
          "ppDBCalcOutrasEntradasCamaraQuanridadePecas", "ppDBCalcOutrasEntradasCamaraPeso",
          "ppDBCalc54", "ppDBCalc14", "ppDBCalc55"},
         {"ppVariable1", "ppLabelTotalCamaraPecas", "ppVariable2"}},
        {&produto,
         6.4,
         1.2,
         "Total do Produto",
         {"ppDBCalc63", "ppDBCalc1", "ppDBCalc64", "ppDBCalcOutrasEntradasProdutoQuantidade",
          "ppDBCalcOutrasEntradasProdutoQuantidadePecas", "ppDBCalcOutrasEntradasProdutoPeso",
          "ppDBCalc66", "ppDBCalc13", "ppDBCalc67"},
         {"ppVariable5", "ppLabelTotalProdutoPecas", "ppVariable6"}},
    };
    for (const Names& n : footers) {
        Band& f = n.group->footer();
        f.setHeight(n.height);
        if (n.group == &camara)
            f.addLine(QStringLiteral("ppLineTotalCamara"), {0, 0.3, kWidth, 0.3},
                      engine::Line::Position::Top);
        FooterDef def;
        def.caption = n.caption;
        def.y = n.y;
        const char* fields[] = {"QTDE_PRODUCAO", "QTDE_PECAS_PRODUCAO", "PESO_LIQ_PRODUCAO",
                                "QTDE_RECEPCAO", "QTDE_PECAS_RECEPCAO", "PESO_LIQ_RECEPCAO",
                                "QTDE_SAIDA",    "QTDE_PECAS_SAIDA",    "PESO_LIQ_SAIDA"};
        // Quantities and pieces (i % 3 of 0 and 1) use kWhole, and weights (i % 3 == 2) use
        // kWeight. For example i = 5, PESO_LIQ_RECEPCAO, gets kWeight.
        for (int i = 0; i < 9; ++i)
            def.sums.push_back({n.sums[size_t(i)], fields[i], i % 3 == 2 ? kWeight : kWhole});
        def.balances = {{n.vars[0], "SDF_QUANTIDADE", kWhole},
                        {n.vars[1], "SDF_QUANTIDADE_PECAS", kWhole},
                        {n.vars[2], "SDF_PESO_LIQUIDO", kWeight}};
        // Captions up to 33.5 mm, figures in 6-point text.
        addTotals(f, *n.group, grid, def, 33.5, 6);
    }
    return r;
}

MovementLayout::MovementLayout(LayoutKind kind)
    : m_kind(kind),
      m_report(kind == LayoutKind::Movimentacao ? buildPpReport1() : buildPpReport2()),
      m_logoSource([] { return LogotipoEmpresa(); })
{
    // The three elements that handlers touch on every run or page are looked up once by name and
    // kept.
    const HeaderNames& n = headerNames();
    m_logo = m_report->find<Image>(QString::fromLatin1(n.logo));
    m_dataBaseValue = m_report->find<Label>(QString::fromLatin1(n.dataBaseValue));
    m_empresaValue = m_report->find<Label>(QString::fromLatin1(n.empresaValue));
    // Both handlers capture this, so the layout must stay at this address for as long as its
    // report runs.
    m_report->setBeforePrint([this](const Row&) { reportStart(); });
    m_report->pageHeader().setBeforePrint([this](const Row&) { pageHeader(); });
    // Applying empty header texts gives every header label a defined state before the caller's own
    // apply.
    apply(HeaderTexts());
}

MovementLayout::~MovementLayout() = default;

const MovementLayout::HeaderNames& MovementLayout::headerNames() const
{
    return m_kind == LayoutKind::Movimentacao ? kNames1 : kNames2;
}

void MovementLayout::apply(const HeaderTexts& header)
{
    // Kept for reportStart and pageHeader, which read it during the run.
    m_header = header;
    const HeaderNames& n = headerNames();
    Report& r = *m_report;
    // Each name must exist in the built report, because the returned pointer is used without a
    // check.
    r.find<Label>(QString::fromLatin1(n.periodoCaption))->setText(header.periodoCaption);
    r.find<Label>(QString::fromLatin1(n.periodoValue))->setText(header.periodoValue);
    r.find<Label>(QString::fromLatin1(n.dataBaseCaption))->setVisible(header.dataBaseVisible);
    r.find<Label>(QString::fromLatin1(n.dataBaseValue))->setVisible(header.dataBaseVisible);
    // The family group follows the family break in both layouts: without it
    // the query gives one family code for every row, and a header naming the
    // first row's family over all of them would mislead.
    Group& familia = *r.groups().front();
    familia.header().setVisible(header.familyBandsVisible);
    familia.footer().setVisible(header.familyBandsVisible);
}

// A non-zero m_language wins. Otherwise the result is the library's active language when its data
// module exists, else 1.
int MovementLayout::language() const
{
    if (m_language != 0)
        return m_language;
    if (DataModule_Library)
        return DataModule_Library->siLangDispatcher_Main->activeLanguage();
    return 1;
}

// ppReport1BeforePrint / ppReport2BeforePrint.
void MovementLayout::reportStart()
{
    // Suffixes are set on every run, so a change of language between runs shows.
    // ppDBTextRastreabilidade exists only in the second layout, and the check skips any name a
    // layout lacks.
    const QString continued = textIn(kContinued, language());
    for (const char* name : kContinuedTexts) {
        if (auto* text = m_report->find<TextElement>(QString::fromLatin1(name)))
            text->setContinuedSuffix(continued);
    }
    Image* image = m_logo;
    // m_logoTag is set before the load, so the logo is fetched at most once per layout, even when
    // the source throws or gives no image. A hidden logo box is never loaded.
    if (image->isVisible() && m_logoTag == 0) {
        m_logoTag = 1;
        try {
            if (m_logoSource) {
                if (std::optional<QImage> logo = m_logoSource())
                    image->setImage(*logo);
            }
        } catch (...) {
            // No logo: the box stays empty.
        }
    }
    // The chamber bands are shown or hidden at each run start from the stored header; the family
    // bands are set in apply.
    Group& camara = *m_report->groups()[1];
    camara.header().setVisible(m_header.chamberBandsVisible);
    camara.footer().setVisible(m_header.chamberBandsVisible);
}

// ppHeaderBand1BeforePrint / ppHeaderBand2BeforePrint.
void MovementLayout::pageHeader()
{
    // The company and the data base are written on every page from the stored header.
    m_dataBaseValue->setText(m_header.dataBaseValue);
    m_empresaValue->setText(m_header.empresaValue);
}

} // namespace norva::report
