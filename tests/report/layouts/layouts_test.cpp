// The two layouts laid out over hand-written movement rows, asserted on the
// page model: positions, headings, groups, totals and the header handlers.

#include "movementlayouts.h"
#include "pagemodel.h"
#include "paginator.h"
#include "qtenvironment.h"
#include "textmetrics.h"

#include <QGuiApplication>
#include <algorithm>
#include <gtest/gtest.h>

using namespace norva;
using namespace norva::engine;
using namespace norva::report;

namespace {

// Lays out both report layouts over rows typed in here and checks the page model directly. It
// checks where texts, grey heading spans and rules fall, in page units of 100 per mm. It also
// checks which fonts they use, and the figures and captions of groups and footers. Rows are built
// by movement from the column list with defaults, wrapped in a TableDataSource, and paged to the
// end by a Paginator into a PageStore. The helpers then find texts and gather them into lines by
// their y. A global gtest environment holding a QGuiApplication is registered before any test
// runs.
const auto* const g_env =
    ::testing::AddGlobalTestEnvironment(new norva::test::QtEnvironment<QGuiApplication>);

// The columns of every row, in this order; movement fills each row by these names.
const QStringList kColumns = {"ORDEM",
                              "CODIGO_FAMILIA",
                              "DESCRICAO",
                              "DATA_ABATE",
                              "CODIGO_PRODUTO",
                              "DESCRICAO_PRODUTO",
                              "RASTREABILIDADE",
                              "CERTIFICADO_SANITARIO",
                              "SIGLA",
                              "DESCRICAO_CAMARA",
                              "ORDEM_PRODUCAO_SAIDA_REP",
                              "SEQUENCIAL_ROMANEIO",
                              "GRUPO_DATA_PRODUCAO",
                              "DATA_PRODUCAO",
                              "DATA_IMPRESSA",
                              "DOCUMENTO_ENTRADA",
                              "DATA_MOVIMENTACAO",
                              "PROCESSO_SAIDA",
                              "DOCUMENTO_SAIDA",
                              "DATA_RECEPCAO",
                              "QTDE_PRODUCAO",
                              "QTDE_PECAS_PRODUCAO",
                              "PESO_LIQ_PRODUCAO",
                              "PESO_BRUTO_PRODUCAO",
                              "QTDE_RECEPCAO",
                              "QTDE_PECAS_RECEPCAO",
                              "PESO_LIQ_RECEPCAO",
                              "PESO_BRUTO_RECEPCAO",
                              "DATA_SAIDA",
                              "QTDE_SAIDA",
                              "QTDE_PECAS_SAIDA",
                              "PESO_LIQ_SAIDA",
                              "PESO_BRUTO_SAIDA",
                              "QUEBRA_RASTREAB_PRODUCAO",
                              "SDF_PESO_LIQUIDO",
                              "SDF_PESO_BRUTO",
                              "SDF_QUANTIDADE",
                              "SDF_QUANTIDADE_PECAS"};

// A movement row: figures 0 and the defaults below unless given.
QVariantList movement(const QVariantMap& given)
{
    // Defaults for the identity columns, so a test gives only what differs.
    QVariantMap v{{"ORDEM", 1},
                  {"CODIGO_FAMILIA", 10},
                  {"DESCRICAO", "Traseiro"},
                  {"DATA_ABATE", QDateTime(QDate(2026, 3, 8), QTime(0, 0))},
                  {"CODIGO_PRODUTO", "0000000100"},
                  {"DESCRICAO_PRODUTO", "100 - Picanha"},
                  {"RASTREABILIDADE", "R1"},
                  {"CERTIFICADO_SANITARIO", "C1"},
                  {"SIGLA", "CN"},
                  {"DESCRICAO_CAMARA", "1 - Câmara A"},
                  {"DATA_IMPRESSA", QDateTime(QDate(2026, 3, 10), QTime(8, 15))}};
    for (auto it = given.begin(); it != given.end(); ++it)
        v[it.key()] = it.value();
    // Unless given, the traceability break key is built from traceability, certificate and the
    // day, so the defaults give R1C12026-03-10 and a row with R2 gets a key of its own. A null
    // certificate adds nothing to the key.
    if (!given.contains("QUEBRA_RASTREAB_PRODUCAO"))
        v["QUEBRA_RASTREAB_PRODUCAO"] =
            v["RASTREABILIDADE"].toString() + v["CERTIFICADO_SANITARIO"].toString() + "2026-03-10";
    QVariantList row;
    for (const QString& c : kColumns) {
        // Figure columns default to 0.0 and all others to a null value.
        const bool figure = c.startsWith("QTDE_") || c.startsWith("PESO_") || c.startsWith("SDF_");
        row << (v.contains(c) ? v[c] : figure ? QVariant(0.0) : QVariant());
    }
    return row;
}

TableDataSource table(const QList<QVariantMap>& rows)
{
    // Rows are appended in order, and the layout reads them in that order.
    TableDataSource t(kColumns);
    for (const QVariantMap& r : rows)
        t.appendRow(movement(r));
    return t;
}

// A header with both the family and the chamber bands shown.
HeaderTexts periodHeader()
{
    HeaderTexts h;
    h.periodoCaption = "Data Produção:";
    h.periodoValue = "01/03/2026 a 31/03/2026";
    h.dataBaseValue = "30/04/2026";
    h.empresaValue = "1 - Frigo Um";
    h.familyBandsVisible = true;
    h.chamberBandsVisible = true;
    return h;
}

// Pages copied out of the store, with the shared resources into which their texts' font indices
// point.
struct Laid
{
    std::vector<Page> pages;
    std::shared_ptr<const PageResources> resources;
};

Laid layOut(MovementLayout& layout, TableDataSource& rows)
{
    // Lays out to the end: run() must return true, the mark of a finished report.
    layout.report().setDataSource(&rows);
    PageStore store;
    Paginator p(layout.report(), store);
    EXPECT_TRUE(p.run());
    Laid r;
    for (int i = 0; i < store.pageCount(); ++i)
        r.pages.push_back(store.page(i));
    r.resources = store.resources();
    return r;
}

Laid layOut(LayoutKind kind, TableDataSource& rows, const HeaderTexts& header = periodHeader())
{
    MovementLayout layout(kind);
    // No logo, so pages carry no image.
    layout.setLogoSource([] { return std::nullopt; });
    layout.apply(header);
    return layOut(layout, rows);
}

constexpr int kMargin = 635; // 6.35 mm, page units

// Returns the first run whose text matches exactly, or nullptr.
const TextRun* findText(const Page& p, const QString& text)
{
    for (const TextRun& t : p.texts) {
        if (t.text == text)
            return &t;
    }
    return nullptr;
}

QStringList allTexts(const Laid& r)
{
    QStringList out;
    for (const Page& p : r.pages)
        for (const TextRun& t : p.texts)
            out << t.text;
    return out;
}

// Every line (texts within 1 mm of each other, left to right) that holds a
// text run `first`, across the pages.
QList<QStringList> linesWith(const Laid& r, const QString& first)
{
    // Each occurrence of first gives its own line, so a caption printed on two pages counts twice.
    // Texts within 100 units (1 mm) of the anchor's y join it, sorted by x.
    QList<QStringList> out;
    for (const Page& p : r.pages) {
        for (const TextRun& anchor : p.texts) {
            if (anchor.text != first)
                continue;
            std::vector<const TextRun*> line;
            for (const TextRun& t : p.texts) {
                if (std::abs(t.box.y - anchor.box.y) <= 100)
                    line.push_back(&t);
            }
            std::sort(line.begin(), line.end(),
                      [](const TextRun* a, const TextRun* b) { return a->box.x < b->box.x; });
            QStringList texts;
            for (const TextRun* t : line)
                texts << t->text;
            out << texts;
        }
    }
    return out;
}

// Joins the texts of a line with blanks and the lines with ' | ', so a whole result compares as
// one string.
QString joined(const QList<QStringList>& lines)
{
    QStringList out;
    for (const QStringList& l : lines)
        out << l.join(' ');
    return out.join(" | ");
}

// Left and right edge of a grey heading span, in mm from the margin.
struct SpanBox
{
    double left;
    double right;
};

// A heading of the second heading row and its nominal width in mm.
struct ColumnBox
{
    const char* heading;
    double width;
};

// Lays out one row, then checks the grey fills, which are the heading spans, and the row of
// headings on the y of firstColumn. Spans are compared in the order the page holds them, which
// must be left to right.
void expectGrid(LayoutKind kind, const std::vector<SpanBox>& spans,
                const std::vector<ColumnBox>& columns, const QString& firstColumn)
{
    TableDataSource rows = table({{{"QTDE_PRODUCAO", 1.0}}});
    const Laid r = layOut(kind, rows);
    const Page& p = r.pages.front();
    std::vector<Box> grey;
    for (const RectRun& rect : p.rects) {
        if (rect.fillColor == qRgb(238, 238, 238)) {
            grey.push_back(rect.box);
            EXPECT_EQ(rect.penWidth, 0); // the edges are rules of their own
        }
    }
    ASSERT_EQ(grey.size(), spans.size());
    for (size_t i = 0; i < spans.size(); ++i) {
        // With the 6.35 mm margin, a span at 0.3 mm starts at 635 + toUnits(0.3).
        EXPECT_EQ(grey[i].x, kMargin + toUnits(spans[i].left)) << "span " << i;
        EXPECT_EQ(grey[i].right(), kMargin + toUnits(spans[i].right)) << "span " << i;
    }
    // The second heading row, left to right.
    const TextRun* first = findText(p, firstColumn);
    ASSERT_TRUE(first);
    std::vector<const TextRun*> row;
    for (const TextRun& t : p.texts) {
        if (t.box.y == first->box.y)
            row.push_back(&t);
    }
    std::sort(row.begin(), row.end(),
              [](const TextRun* a, const TextRun* b) { return a->box.x < b->box.x; });
    // Every text on that y counts, so the row must hold exactly these headings.
    ASSERT_EQ(row.size(), columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(row[i]->text, QString::fromUtf8(columns[i].heading)) << "column " << i;
        // The given width, narrowed to fit the span and less the inner margins.
        EXPECT_LT(row[i]->box.width, toUnits(columns[i].width)) << columns[i].heading;
        EXPECT_GT(row[i]->box.width, toUnits(columns[i].width - 3.0)) << columns[i].heading;
        // Inside its span.
        EXPECT_GE(row[i]->box.x, grey.front().x);
        EXPECT_LE(row[i]->box.right(), grey.back().right());
    }
}

} // namespace

// Both layouts share the header: a title, three caption and value pairs, and a rule. Each layout
// then has its own grid of spans and headings.
TEST(MovementLayoutPositions, HeaderTitleSpansAndColumnsOfBothLayouts)
{
    for (const LayoutKind kind : {LayoutKind::Movimentacao, LayoutKind::Romaneio}) {
        TableDataSource rows = table({{}});
        const Laid r = layOut(kind, rows);
        const Page& p = r.pages.front();
        const TextRun* title = findText(p, "Movimentação de Produtos por Rastreabilidade");
        ASSERT_TRUE(title);
        // The title is right-aligned, ending 280.5 mm from the left margin.
        EXPECT_EQ(title->box.right(), kMargin + toUnits(280.5));
        EXPECT_EQ(title->box.y, kMargin + toUnits(3.4));
        EXPECT_EQ(title->alignment, Alignment::Right);
        const FontSpec& tf = r.resources->fonts[title->font];
        EXPECT_EQ(tf.family, "Arial");
        EXPECT_EQ(tf.pointSize, 14);
        EXPECT_TRUE(tf.bold);
        struct Info
        {
            const char* caption;
            const char* value;
            double y;
        };
        for (const Info& i : {Info{"Empresa:", "1 - Frigo Um", 19.3},
                              Info{"Data Produção:", "01/03/2026 a 31/03/2026", 23.5},
                              Info{"Data Base:", "30/04/2026", 27.8}}) {
            const TextRun* c = findText(p, QString::fromUtf8(i.caption));
            const TextRun* v = findText(p, QString::fromUtf8(i.value));
            ASSERT_TRUE(c && v) << i.caption;
            // Captions end at 25.4 mm and values start at 27.3 mm, on the same y.
            EXPECT_EQ(c->box.y, kMargin + toUnits(i.y)) << i.caption;
            EXPECT_EQ(v->box.y, c->box.y) << i.caption;
            EXPECT_EQ(c->box.right(), kMargin + toUnits(25.4));
            EXPECT_EQ(v->box.x, kMargin + toUnits(27.3));
            EXPECT_TRUE(r.resources->fonts[c->font].italic);
            EXPECT_EQ(r.resources->fonts[c->font].pointSize, 8);
        }
        // The rule at the bottom of the header, across the printable width.
        bool rule = false;
        for (const LineRun& l : p.lines) {
            // A line's y is its centre, so half its width is taken off to reach its top edge at
            // 32.5 mm. The rule runs from the left margin 284.3 mm across.
            if (l.from.y() == l.to.y() && l.from.y() - l.width / 2 == kMargin + toUnits(32.5) &&
                l.from.x() == kMargin && l.to.x() == kMargin + toUnits(284.3))
                rule = true;
        }
        EXPECT_TRUE(rule);
    }

    // Each span begins where the one before it ends.
    expectGrid(LayoutKind::Movimentacao,
               {{0.3, 40.5}, {40.5, 115.9}, {115.9, 172.2}, {172.2, 233.1}, {233.1, 283.1}},
               {{"Número", 25.9},
                {"Destino", 14.6},
                {"Data Abate", 16.9},
                {"Embalagem", 16.9},
                {"Qtde", 10.1},
                {"Peso Liq.", 15.3},
                {"Peso Bruto", 17.5},
                {"Data", 17.7},
                {"Qtde", 10.3},
                {"Peso Liq.", 13.2},
                {"Peso Bruto", 16.1},
                {"Data", 16.1},
                {"Qtde", 10.1},
                {"Peso Liq.", 18.3},
                {"Peso Bruto", 17.5},
                {"Qtde", 13.5},
                {"Peso Liq.", 18.8},
                {"Peso Bruto", 18.8}},
               "Número");
    // Four spans, the first starting right at the margin.
    expectGrid(LayoutKind::Romaneio, {{0.0, 70.9}, {70.9, 140.8}, {140.8, 243.2}, {243.2, 283.9}},
               {{"Data Abate", 16.9},
                {"Embalagem", 17.2},
                {"Qtde", 10.3},
                {"Peças", 10.3},
                {"Peso Liq.", 17.2},
                {"Data", 14.3},
                {"Documento", 17.7},
                {"Qtde", 10.3},
                {"Peças", 10.3},
                {"Peso Liq.", 18.5},
                {"Data", 16.1},
                {"Processo", 23.3},
                {"Documento", 22.0},
                {"Qtde", 11.9},
                {"Peças", 11.9},
                {"Peso Liq.", 19.3},
                {"Qtde", 11.6},
                {"Peças", 11.6},
                {"Peso Liq.", 18.3}},
               "Data Abate");
}

TEST(MovementLayout, TotalsBalancesAndFormatsOfTheThreeFooters)
{
    // Picanha: production only, two rows. Alcatra: one exit, a single-row
    // group with a negative balance. Maminha: a reception of 1234 boxes.
    TableDataSource rows = table({
        {{"QTDE_PRODUCAO", 1.0},
         {"PESO_LIQ_PRODUCAO", 10.0},
         {"PESO_BRUTO_PRODUCAO", 10.5},
         {"SDF_QUANTIDADE", 1.0},
         {"SDF_PESO_LIQUIDO", 10.0},
         {"SDF_PESO_BRUTO", 10.5}},
        {{"QTDE_PRODUCAO", 2.0},
         {"PESO_LIQ_PRODUCAO", 20.0},
         {"PESO_BRUTO_PRODUCAO", 21.0},
         {"SDF_QUANTIDADE", 3.0},
         {"SDF_PESO_LIQUIDO", 30.0},
         {"SDF_PESO_BRUTO", 31.5},
         {"DATA_IMPRESSA", QDateTime(QDate(2026, 3, 11), QTime(0, 0))}},
        {{"CODIGO_PRODUTO", "0000000200"},
         {"DESCRICAO_PRODUTO", "200 - Alcatra"},
         {"RASTREABILIDADE", "R2"},
         {"DATA_SAIDA", QDate(2026, 3, 20)},
         {"QTDE_SAIDA", 1.0},
         {"PESO_LIQ_SAIDA", 12.5},
         {"PESO_BRUTO_SAIDA", 13.0},
         {"SDF_QUANTIDADE", -1.0},
         {"SDF_PESO_LIQUIDO", -12.5},
         {"SDF_PESO_BRUTO", -13.0}},
        {{"CODIGO_PRODUTO", "0000000300"},
         {"DESCRICAO_PRODUTO", "300 - Maminha"},
         {"RASTREABILIDADE", "R3"},
         {"DATA_RECEPCAO", QDate(2026, 3, 12)},
         {"QTDE_RECEPCAO", 1234.0},
         {"PESO_LIQ_RECEPCAO", 1.5},
         {"PESO_BRUTO_RECEPCAO", 2.0},
         {"SDF_QUANTIDADE", 1234.0},
         {"SDF_PESO_LIQUIDO", 1.5},
         {"SDF_PESO_BRUTO", 2.0}},
    });
    // Picanha has two production rows, Alcatra one exit, and Maminha one reception, each a product
    // of its own.
    const Laid r = layOut(LayoutKind::Movimentacao, rows);
    // Detail: the kinds a row does not move stay blank; dates without time.
    EXPECT_EQ(joined(linesWith(r, "R1")),
              "R1 CN 08/03/2026 10/03/2026 1 10,000 10,500 1 10,000 10,500 | "
              "R1 CN 08/03/2026 11/03/2026 2 20,000 21,000 3 30,000 31,500");
    // The Alcatra row shows its exit date and figures and a negative running balance; its
    // production and reception cells stay blank.
    EXPECT_EQ(joined(linesWith(r, "R2")),
              "R2 CN 08/03/2026 10/03/2026 20/03/2026 1 12,500 13,000 -1 -12,500 -13,000");
    // Product footers: zeros for the kinds not moved, the balance from the
    // footer's own sums, "Entradas Qtde" without a format.
    EXPECT_EQ(joined(linesWith(r, "Total do Produto")),
              "Total do Produto 3 30,000 31,500 0 0,000 0,000 0 0,000 0,000 3 30,000 31,500 | "
              "Total do Produto 0 0,000 0,000 0 0,000 0,000 1 12,500 13,000 -1 -12,500 -13,000 | "
              "Total do Produto 0 0,000 0,000 1234 1,500 2,000 0 0,000 0,000 1234 1,500 2,000");
    // Chamber and family: "Entradas Qtde" with three decimals and separators.
    const QString total =
        "3 30,000 31,500 1.234,000 1,500 2,000 1 12,500 13,000 1236 19,000 20,500";
    // Chamber totals: quantity 3 + 1234 - 1 = 1236, net 30 + 1.5 - 12.5 = 19, gross 31.5 + 2 - 13
    // = 20.5. All three products are in one chamber and one family, so both footers agree.
    EXPECT_EQ(joined(linesWith(r, "Total do Câmara")), "Total do Câmara " + total);
    EXPECT_EQ(joined(linesWith(r, "Total da Família")), "Total da Família " + total);
    // The family caption shows the description alone, and the chamber caption shows its
    // description column as it stands.
    EXPECT_EQ(joined(linesWith(r, "Familia:")), "Familia: Traseiro");
    EXPECT_EQ(joined(linesWith(r, "Câmara:")), "Câmara: 1 - Câmara A");
    EXPECT_EQ(allTexts(r).count("Rastreabilidade"), 3); // headings under every product
}

TEST(MovementLayout, FamilyAndChamberBandsFollowTheRunsOptions)
{
    TableDataSource rows = table({{{"QTDE_PRODUCAO", 1.0}},
                                  {{"CODIGO_FAMILIA", 20},
                                   {"DESCRICAO", "Dianteiro"},
                                   {"DESCRICAO_CAMARA", "2 - Câmara B"},
                                   {"QTDE_PRODUCAO", 2.0}}});
    struct Case
    {
        bool family;
        bool chamber;
        int familyTexts;
        int chamberTexts;
    };
    for (const LayoutKind kind : {LayoutKind::Movimentacao, LayoutKind::Romaneio}) {
        // The bands asked for, followed by the captions and footers expected. The two rows lie in
        // two families and two chambers, so there are two of each when shown and none when hidden.
        for (const Case c : {Case{true, true, 2, 2}, Case{false, true, 0, 2},
                             Case{true, false, 2, 0}, Case{false, false, 0, 0}}) {
            HeaderTexts h = periodHeader();
            h.familyBandsVisible = c.family;
            h.chamberBandsVisible = c.chamber;
            const QStringList texts = allTexts(layOut(kind, rows, h));
            const QString what = QStringLiteral("kind %1 family %2 chamber %3")
                                     .arg(int(kind))
                                     .arg(c.family)
                                     .arg(c.chamber);
            EXPECT_EQ(texts.count("Familia:"), c.familyTexts) << what.toStdString();
            EXPECT_EQ(texts.count("Total da Família"), c.familyTexts) << what.toStdString();
            EXPECT_EQ(texts.count("Câmara:"), c.chamberTexts) << what.toStdString();
            EXPECT_EQ(texts.count("Total do Câmara"), c.chamberTexts) << what.toStdString();
            // The product footers do not depend on the options: there are two in every case.
            EXPECT_EQ(texts.count("Total do Produto"), 2) << what.toStdString();
        }
    }
}

TEST(MovementLayout, HeaderHandlersFillEveryPageAndTheLogoLoadsOnce)
{
    QList<QVariantMap> many;
    // 120 rows, ten per product code (i / 10 runs from 0 to 11), so twelve products over more than
    // two pages.
    for (int i = 0; i < 120; ++i)
        many.push_back({{"CODIGO_PRODUTO", QString::number(i / 10)}, {"QTDE_PRODUCAO", 1.0}});
    TableDataSource rows = table(many);
    HeaderTexts h = periodHeader();
    h.periodoCaption = "Romaneio:";
    h.periodoValue = "10/03/2026 - ABC1234";
    h.dataBaseVisible = false;
    h.empresaValue = "0 - <Todas>";

    MovementLayout layout(LayoutKind::Movimentacao);
    int loads = 0;
    QImage logo(8, 4, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    // Counts the calls to the source and hands back an 8 x 4 blue image.
    layout.setLogoSource([&]() -> std::optional<QImage> {
        ++loads;
        return logo;
    });
    layout.apply(h);
    Laid r = layOut(layout, rows);
    ASSERT_GT(r.pages.size(), 2u);
    for (const Page& p : r.pages) {
        EXPECT_TRUE(findText(p, "Romaneio:")) << p.number;
        EXPECT_TRUE(findText(p, "10/03/2026 - ABC1234")) << p.number;
        EXPECT_TRUE(findText(p, "0 - <Todas>")) << p.number;
        EXPECT_FALSE(findText(p, "Data Base:")) << p.number;
        EXPECT_FALSE(findText(p, "30/04/2026")) << p.number;
        ASSERT_EQ(p.images.size(), 1u);
        // The logo fills a box at the top-left margin, 48.7 by 15.3 mm, whatever the image's own
        // size.
        EXPECT_EQ(p.images[0].box, (Box{kMargin, kMargin, toUnits(48.7), toUnits(15.3)}));
    }
    // Laying out the same layout object a second time must not call the source again: one call in
    // all.
    r = layOut(layout, rows);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(layout.logoTag(), 1);

    // No logo, or one that fails to load: an empty box and no failure.
    const std::function<std::optional<QImage>()> sources[] = {
        [] { return std::optional<QImage>(); },
        []() -> std::optional<QImage> { throw std::runtime_error("sem logotipo"); }};
    for (const auto& source : sources) {
        MovementLayout romaneio(LayoutKind::Romaneio);
        romaneio.setLogoSource(source);
        romaneio.apply(periodHeader());
        const Laid plain = layOut(romaneio, rows);
        EXPECT_TRUE(plain.pages.front().images.empty());
        EXPECT_TRUE(findText(plain.pages.front(), "Data Base:"));
        EXPECT_TRUE(findText(plain.pages.front(), "30/04/2026"));
    }
}

TEST(ShippingListLayout, TraceabilityDestinationsCertificateAndGrowingExitDocument)
{
    const QString longDoc = "Romaneio 4711 / Nota Fiscal 123456789 / Contêiner MSCU1234567";
    // R1 in CN, then R1 in UE with a production and an exit, then R2 in CN without a certificate.
    // That gives two traceability groups and three destination groups.
    TableDataSource rows = table({
        {{"QTDE_PRODUCAO", 1.0},
         {"QTDE_PECAS_PRODUCAO", 3.0},
         {"PESO_LIQ_PRODUCAO", 10.0},
         {"SDF_QUANTIDADE", 1.0},
         {"SDF_QUANTIDADE_PECAS", 3.0},
         {"SDF_PESO_LIQUIDO", 10.0}},
        {{"SIGLA", "UE"},
         {"QTDE_PRODUCAO", 1.0},
         {"QTDE_PECAS_PRODUCAO", 3.0},
         {"PESO_LIQ_PRODUCAO", 11.0},
         {"SDF_QUANTIDADE", 2.0},
         {"SDF_QUANTIDADE_PECAS", 6.0},
         {"SDF_PESO_LIQUIDO", 21.0}},
        {{"SIGLA", "UE"},
         {"DATA_SAIDA", QDate(2026, 3, 20)},
         {"PROCESSO_SAIDA", "Romaneio"},
         {"DOCUMENTO_SAIDA", longDoc},
         {"QTDE_SAIDA", 1.0},
         {"QTDE_PECAS_SAIDA", 3.0},
         {"PESO_LIQ_SAIDA", 2234.5},
         {"SDF_QUANTIDADE", 1.0},
         {"SDF_QUANTIDADE_PECAS", 3.0},
         {"SDF_PESO_LIQUIDO", -2213.5}},
        {{"RASTREABILIDADE", "R2"},
         {"CERTIFICADO_SANITARIO", QVariant()},
         {"QTDE_RECEPCAO", 2.0},
         {"QTDE_PECAS_RECEPCAO", 4.0},
         {"PESO_LIQ_RECEPCAO", 5.0},
         {"DOCUMENTO_ENTRADA", "NF 5001"},
         {"SDF_QUANTIDADE", 2.0},
         {"SDF_QUANTIDADE_PECAS", 4.0},
         {"SDF_PESO_LIQUIDO", 5.0}},
    });
    const Laid r = layOut(LayoutKind::Romaneio, rows);
    const QStringList texts = allTexts(r);
    // Captions of the groups; the certificate caption only where there is one.
    EXPECT_EQ(joined(linesWith(r, "Rastreabilidade:")),
              "Rastreabilidade: R1 Certificado Sanitário Nacional C1 | Rastreabilidade: R2");
    EXPECT_EQ(joined(linesWith(r, "Destino:")), "Destino: CN | Destino: UE | Destino: CN");
    // The headings repeat under every destination.
    EXPECT_EQ(texts.count("Data Abate"), 3);
    EXPECT_EQ(texts.count("Saldo Final"), 3);
    // Traceability footers: the running balances of the group's last row.
    std::vector<QStringList> balances;
    // Bold 6-point texts on each page are read three at a time as the quantity, pieces and net
    // weight of a traceability footer.
    for (const Page& p : r.pages) {
        QStringList line;
        for (const TextRun& t : p.texts) {
            const FontSpec& f = r.resources->fonts[t.font];
            if (f.bold && f.pointSize == 6)
                line << t.text;
        }
        for (qsizetype i = 0; i + 2 < line.size(); i += 3)
            balances.push_back(line.mid(i, 3));
    }
    ASSERT_EQ(balances.size(), 2u);
    // R1's last row gives 1, 3 and -2213.5, and R2's gives 2, 4 and 5. For the product, the
    // balance is 2 + 2 - 1 = 3 boxes, 6 + 4 - 3 = 7 pieces and 21 + 5 - 2234.5 = -2208.5 net.
    EXPECT_EQ(balances[0], (QStringList{"1", "3", "-2.213,500"}));
    EXPECT_EQ(balances[1], (QStringList{"2", "4", "5,000"}));
    // Product footer, 6-point: quantity, pieces and net weight of each kind.
    EXPECT_EQ(joined(linesWith(r, "Total do Produto")),
              "Total do Produto 2 6 21,000 2 4 5,000 1 3 2.234,500 3 7 -2.208,500");
    // The exit document wraps at any character and its row grows, with the
    // four cells of the row.
    const Page& p = r.pages.front();
    // The last run on the page that begins the document and is longer than three characters: its
    // first line.
    const TextRun* doc = nullptr;
    for (const TextRun& t : p.texts) {
        if (longDoc.startsWith(t.text) && t.text.size() > 3)
            doc = &t;
    }
    ASSERT_TRUE(doc);
    QString rebuilt;
    int lines = 0;
    for (const TextRun& t : p.texts) {
        // Runs at the same x, up to 20 mm below, that are parts of the document are its wrapped
        // lines.
        if (t.box.x == doc->box.x && t.box.y >= doc->box.y && t.box.y < doc->box.y + 2000 &&
            longDoc.contains(t.text)) {
            rebuilt += t.text;
            ++lines;
        }
    }
    // Every character, but the blanks where a line was broken.
    EXPECT_EQ(rebuilt.remove(' '), QString(longDoc).remove(' '));
    EXPECT_GE(lines, 3);
    // The edges of its four cells grow with it.
    int edges = 0;
    for (const LineRun& l : p.lines) {
        // Vertical rules that cross the first line's y are the edges of the row's cells, each at
        // least 2.5 mm tall per line.
        if (l.from.x() == l.to.x() && l.from.y() <= doc->box.y && doc->box.y < l.to.y()) {
            ++edges;
            EXPECT_GE(l.to.y() - l.from.y(), lines * 250) << "edge at " << l.from.x();
        }
    }
    // Four cells side by side share their inner edges, so there are five rules.
    EXPECT_EQ(edges, 5);
}

TEST(MovementLayout, LongProductDescriptionGrowsItsHeaderAndPushesTheHeadingsDown)
{
    // Five repeats make a description too long for one line; trimmed drops the blank at the end.
    const QString longName =
        "100 - " + QString("Picanha bovina maturada resfriada embalada a vácuo ").repeated(5);
    for (const LayoutKind kind : {LayoutKind::Movimentacao, LayoutKind::Romaneio}) {
        TableDataSource shortRows = table({{{"QTDE_PRODUCAO", 1.0}}});
        TableDataSource longRows =
            table({{{"QTDE_PRODUCAO", 1.0}, {"DESCRICAO_PRODUTO", longName.trimmed()}}});
        const Laid a = layOut(kind, shortRows);
        const Laid b = layOut(kind, longRows);
        const Page& pa = a.pages.front();
        const Page& pb = b.pages.front();
        // The description takes several lines, all of it printed.
        QStringList parts;
        int bottom = 0;
        for (const TextRun& t : pb.texts) {
            // Pieces longer than ten characters that occur in the name are its printed lines, and
            // bottom ends up at the lowest of them.
            if (longName.contains(t.text) && t.text.size() > 10) {
                parts << t.text;
                bottom = std::max(bottom, t.box.bottom());
            }
        }
        ASSERT_GE(parts.size(), 2) << int(kind);
        EXPECT_EQ(parts.join(' ').simplified(), longName.simplified());
        // Headings and the detail row move down by as much as it grew, below it.
        const int grown = findText(pb, "Saldo Final")->box.y - findText(pa, "Saldo Final")->box.y;
        EXPECT_GT(grown, 0) << int(kind);
        EXPECT_GT(findText(pb, "Saldo Final")->box.y, bottom);
        EXPECT_EQ(findText(pb, "Data Abate")->box.y - findText(pa, "Data Abate")->box.y, grown);
    }
}

// A straight piece of rule, in page units, along x (horizontal) or y.
struct Segment
{
    bool vertical;
    int at;   // x of a vertical, y of a horizontal rule
    int from; // along the rule
    int to;
};

// Turns every horizontal or vertical line, and each edge of an outlined rectangle, into a segment.
// Fills with pen width 0 are skipped because their edges are drawn as separate rules. Slanted
// lines are left out.
std::vector<Segment> segmentsOf(const Page& p)
{
    std::vector<Segment> out;
    for (const LineRun& l : p.lines) {
        if (l.from.x() == l.to.x())
            out.push_back(
                {true, l.from.x(), std::min(l.from.y(), l.to.y()), std::max(l.from.y(), l.to.y())});
        else if (l.from.y() == l.to.y())
            out.push_back({false, l.from.y(), std::min(l.from.x(), l.to.x()),
                           std::max(l.from.x(), l.to.x())});
    }
    for (const RectRun& r : p.rects) {
        if (r.penWidth <= 0)
            continue;
        const Box& b = r.box;
        out.push_back({true, b.x, b.y, b.bottom()});
        out.push_back({true, b.right(), b.y, b.bottom()});
        out.push_back({false, b.y, b.x, b.right()});
        out.push_back({false, b.bottom(), b.x, b.right()});
    }
    return out;
}

TEST(MovementLayoutPositions, HeadingTextsKeepAnInnerMarginAndSharedEdgesAreDrawnOnce)
{
    constexpr int margin = 80;    // 0.8 mm
    constexpr int parallel = 100; // rules closer than 1 mm read as one double rule
    for (const LayoutKind kind : {LayoutKind::Movimentacao, LayoutKind::Romaneio}) {
        TableDataSource rows = table({{{"QTDE_PRODUCAO", 1.0}}, {{"QTDE_SAIDA", 1.0}}});
        const Laid r = layOut(kind, rows);
        const Page& p = r.pages.front();
        const std::vector<Segment> rules = segmentsOf(p);

        // No piece of rule drawn twice, and no two rules side by side.
        for (size_t i = 0; i < rules.size(); ++i) {
            for (size_t j = i + 1; j < rules.size(); ++j) {
                const Segment& a = rules[i];
                const Segment& b = rules[j];
                if (a.vertical != b.vertical)
                    continue;
                const int overlap = std::min(a.to, b.to) - std::max(a.from, b.from);
                if (overlap <= 26) // meeting end to end
                    continue;
                // Same-direction rules that overlap must be at least 1 mm apart, so a shared edge
                // drawn twice at the same position fails here.
                EXPECT_GE(std::abs(a.at - b.at), parallel)
                    << int(kind) << (a.vertical ? " vertical" : " horizontal") << " rules at "
                    << a.at << " and " << b.at << " over " << overlap;
            }
        }

        // The two heading rows: the grey row and the one below it.
        int top = std::numeric_limits<int>::max();
        int bottom = 0;
        for (const RectRun& rect : p.rects) {
            if (rect.fillColor == qRgb(238, 238, 238)) {
                top = std::min(top, rect.box.y);
                // bottom adds one more row height below the grey row, so the heading row under it
                // is covered too.
                bottom = std::max(bottom, rect.box.bottom() + rect.box.height);
            }
        }
        ASSERT_LT(top, bottom);
        FontCache fonts;
        struct Ink
        {
            int left;
            int right;
            int y;
            QString text;
        };
        std::vector<Ink> inks;
        for (const TextRun& t : p.texts) {
            if (t.box.y < top || t.box.y >= bottom)
                continue;
            // The ink width is measured with the run's own font. Its left edge follows the
            // alignment: right-aligned ink ends at the box's right, and centred ink sits in the
            // middle of the box.
            const int w = int(std::ceil(fonts.face(r.resources->fonts[t.font]).width(t.text)));
            const int left = t.alignment == Alignment::Right    ? t.box.right() - w
                             : t.alignment == Alignment::Center ? t.box.x + (t.box.width - w) / 2
                                                                : t.box.x;
            inks.push_back({left, left + w, t.box.y, t.text});
        }
        ASSERT_GT(inks.size(), 20u);
        for (const Ink& ink : inks) {
            // Away from every cell edge beside it...
            for (const Segment& s : rules) {
                // Only vertical rules that cross the text's y are checked.
                if (!s.vertical || s.from > ink.y || s.to <= ink.y)
                    continue;
                // A rule lying inside the ink gives a negative gap, which fails.
                const int gap = s.at < ink.left ? ink.left - s.at : s.at - ink.right;
                EXPECT_GE(gap, margin) << int(kind) << " \"" << ink.text.toStdString() << "\" is "
                                       << gap << " from the edge at " << s.at;
            }
            // ...and from its neighbours.
            for (const Ink& other : inks) {
                // Each pair is checked once, from the left text, and only against neighbours to
                // its right on the same y.
                if (&other == &ink || other.y != ink.y || other.left < ink.left)
                    continue;
                EXPECT_GE(other.left - ink.right, margin)
                    << int(kind) << " \"" << ink.text.toStdString() << "\" and \""
                    << other.text.toStdString() << "\"";
            }
        }
    }
}

// The texts of a page below the page header, line by line (texts within
// 1 mm of each other), left to right.
QStringList bodyLines(const Page& p)
{
    std::vector<const TextRun*> texts;
    for (const TextRun& t : p.texts) {
        // 32.8 mm below the margin lies just under the header rule at 32.5 mm.
        if (t.box.y > kMargin + toUnits(32.8))
            texts.push_back(&t);
    }
    std::sort(texts.begin(), texts.end(), [](const TextRun* a, const TextRun* b) {
        return a->box.y != b->box.y ? a->box.y < b->box.y : a->box.x < b->box.x;
    });
    QStringList lines;
    // Starting at -1000 makes the first text open a line. A text more than 1 mm below the current
    // line's first text starts a new line.
    int y = -1000;
    for (const TextRun* t : texts) {
        if (t->box.y - y > 100) {
            lines << t->text;
            y = t->box.y;
        } else {
            lines.back() += ' ' + t->text;
        }
    }
    return lines;
}

TEST(MovementLayout, PagesThatContinueAGroupStartWithItsCaptionMarkedAsContinuedInTheLanguage)
{
    // One product, one traceability group, one destination: 90 rows, more
    // than two pages.
    QList<QVariantMap> many;
    // SDF_QUANTIDADE of i + 1 makes the running balances 1 to 90, one per row.
    for (int i = 0; i < 90; ++i)
        many.push_back({{"QTDE_PRODUCAO", 1.0}, {"SDF_QUANTIDADE", double(i + 1)}});
    TableDataSource rows = table(many);
    // Marks for languages 1 to 3, in that order.
    const char* const marks[] = {" (continuação)", " (continuación)", " (continued)"};
    for (const LayoutKind kind : {LayoutKind::Movimentacao, LayoutKind::Romaneio}) {
        for (int language = 1; language <= 3; ++language) {
            MovementLayout layout(kind);
            layout.setLogoSource([] { return std::nullopt; });
            layout.setLanguage(language);
            layout.apply(periodHeader());
            const Laid r = layOut(layout, rows);
            ASSERT_GT(r.pages.size(), 2u);
            const QString mark = QString::fromUtf8(marks[language - 1]);
            const QString what = QStringLiteral("kind %1 language %2").arg(int(kind)).arg(language);
            QStringList expected;
            if (kind == LayoutKind::Movimentacao) {
                expected = {"Produto: 100 - Picanha" + mark,
                            "Rastreabilidade Produção Entradas Saídas Saldo Final",
                            "Número Destino Data Abate Embalagem Qtde Peso Liq. Peso Bruto Data "
                            "Qtde Peso Liq. Peso Bruto Data Qtde Peso Liq. Peso Bruto Qtde Peso "
                            "Liq. Peso Bruto"};
            } else {
                expected = {"Produto: 100 - Picanha" + mark,
                            "Rastreabilidade: R1" + mark + " Certificado Sanitário Nacional C1",
                            "Destino: CN", "Produção Entradas Saídas Saldo Final",
                            "Data Abate Embalagem Qtde Peças Peso Liq. Data Documento Qtde Peças "
                            "Peso Liq. Data Processo Documento Qtde Peças Peso Liq. Qtde Peças "
                            "Peso Liq."};
            }
            // The first page carries no continuation mark.
            EXPECT_FALSE(bodyLines(r.pages.front()).join('\n').contains(mark))
                << what.toStdString();
            for (size_t i = 1; i < r.pages.size(); ++i) {
                const QStringList lines = bodyLines(r.pages[i]);
                ASSERT_GT(lines.size(), expected.size());
                EXPECT_EQ(lines.mid(0, expected.size()), expected)
                    << what.toStdString() << " page " << i + 1 << "\n"
                    << lines.join('\n').toStdString();
                // Then the rows, which go on where the page before ended.
                EXPECT_TRUE(lines[expected.size()].startsWith(
                    kind == LayoutKind::Movimentacao ? "R1 CN 08/03/2026" : "08/03/2026"))
                    << lines[expected.size()].toStdString();
            }
            // Every row once: the running balances 1 to 90 in order.
            QStringList balances;
            for (const Page& p : r.pages)
                for (const QString& line : bodyLines(p))
                    if (line.startsWith(kind == LayoutKind::Movimentacao ? "R1 CN" : "08/03"))
                        balances << line.section(' ', -3, -3);
            // section(-3) takes the third field from the end, the balance quantity, in both
            // layouts: 1 for the first row and 90 for the last.
            ASSERT_EQ(balances.size(), 90) << what.toStdString();
            for (int k = 0; k < 90; ++k)
                EXPECT_EQ(balances[k], QString::number(k + 1)) << what.toStdString();
        }
    }
}
