// Pagination of report templates into the page model: band fitting, groups,
// keep-together, sums and variables, handlers, visibility, growing bands,
// and the compact page store.

#include "guienvironment.h"
#include "pagemodel.h"
#include "paginator.h"

#include <QDate>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace norva;
using namespace norva::engine;

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new norva::test::GuiEnvironment);

// Keeps decoded pages as they arrive, to compare with the store.
class CollectSink : public PageSink
{
public:
    void addPage(Page&& page, const std::shared_ptr<const PageResources>&) override
    {
        pages.push_back(std::move(page));
    }
    std::vector<Page> pages;
};

// A small page that is easy to reason about: 100 x 100 mm, 10 mm margins,
// a 10 mm page header: the body runs from 20 mm to 90 mm (70 mm).
std::unique_ptr<Report> smallReport(TableDataSource& data)
{
    auto r = std::make_unique<Report>(QStringLiteral("teste"));
    PageSetup& s = r->pageSetup();
    s.paper = QPageSize::Custom;
    s.customSize = QSizeF(100, 100);
    s.marginLeft = s.marginTop = s.marginRight = s.marginBottom = 10;
    r->pageHeader().setHeight(10);
    r->pageHeader().addLabel("cab", {0, 0, 40, 5}, "CAB");
    r->detail().setHeight(10);
    r->setDataSource(&data);
    r->setPrintDateTime(QDateTime(QDate(2024, 12, 13), QTime(14, 5, 9)));
    return r;
}

std::vector<Page> paginate(Report& report)
{
    PageStore store;
    Paginator p(report, store);
    EXPECT_TRUE(p.run());
    std::vector<Page> pages;
    for (int i = 0; i < store.pageCount(); ++i)
        pages.push_back(store.page(i));
    return pages;
}

QStringList textsOf(const Page& p)
{
    QStringList out;
    for (const TextRun& t : p.texts)
        out << t.text;
    return out;
}

// The texts of every page, "|" between pages, without the page header.
QString layoutOf(const std::vector<Page>& pages)
{
    QStringList out;
    for (const Page& p : pages) {
        QStringList t = textsOf(p);
        t.removeAll(QStringLiteral("CAB"));
        out << t.join(u' ');
    }
    return out.join(QStringLiteral(" | "));
}

const TextRun* find(const Page& p, const QString& text)
{
    for (const TextRun& t : p.texts) {
        if (t.text == text)
            return &t;
    }
    return nullptr;
}

double topOf(const Page& p, const QString& text)
{
    const TextRun* t = find(p, text);
    return t ? t->box.mm().top() : -1;
}

// Rows G (group key) and R (row name), plus a quantity.
TableDataSource groupedRows(const QList<std::pair<QString, int>>& groups)
{
    TableDataSource data({"G", "R", "QTY"});
    for (const auto& [key, rows] : groups) {
        for (int i = 1; i <= rows; ++i)
            data.appendRow({key, key + QString::number(i), double(i)});
    }
    return data;
}

// One group on G: header "h<G>" and footer "f<G>", 10 mm each; detail R.
Group& addSimpleGroup(Report& r, double footerHeight = 10)
{
    Group& g = r.addGroup("grupo", "G");
    g.header().setHeight(10);
    g.header().addDataText("hg", {0, 0, 40, 5}, "G");
    g.footer().setHeight(footerHeight);
    Label* f = g.footer().addLabel("fg", {0, 0, 40, 5}, {});
    g.footer().setBeforePrint([f](const Row& row) { f->setText("f" + row.text("G")); });
    g.header().addLabel("hl", {40, 0, 10, 5}, "h");
    r.detail().addDataText("r", {0, 0, 40, 5}, "R");
    return g;
}

TEST(Pagination, BandExactlyAsTallAsTheSpaceLeftFitsAndOneHundredthMoreMoves)
{
    // Header 10 + five rows of 10 leave exactly 10 mm for the footer.
    struct Case
    {
        double footer;
        const char* layout;
    };
    const Case cases[] = {
        {10.0, "A h A1 A2 A3 A4 A5 fA"},
        {10.01, "A h A1 A2 A3 A4 A5 | fA"},
    };
    for (const Case& c : cases) {
        TableDataSource data = groupedRows({{"A", 5}});
        auto r = smallReport(data);
        addSimpleGroup(*r, c.footer);
        const auto pages = paginate(*r);
        EXPECT_EQ(layoutOf(pages), c.layout) << c.footer;
        EXPECT_DOUBLE_EQ(topOf(pages.back(), "fA"), c.footer == 10.0 ? 80.0 : 20.0);
    }
    // Seven detail rows fill the body exactly; the eighth starts page 2.
    TableDataSource data({"R"});
    for (int i = 1; i <= 8; ++i)
        data.appendRow({QString::number(i)});
    auto r = smallReport(data);
    r->detail().addDataText("r", {0, 0, 40, 5}, "R");
    const auto pages = paginate(*r);
    EXPECT_EQ(layoutOf(pages), "1 2 3 4 5 6 7 | 8");
    EXPECT_DOUBLE_EQ(topOf(pages[0], "7"), 80.0);
    EXPECT_DOUBLE_EQ(topOf(pages[1], "8"), 20.0);
    EXPECT_DOUBLE_EQ(topOf(pages[1], "CAB"), 10.0);
}

TEST(Pagination, FooterOnAPageBoundaryGoesToTheNextPageWithTheGroupsLastRowAndSums)
{
    // Header and six rows fill page 1; the footer alone goes to page 2 and
    // still shows the group's last row and its total, kept together or not
    // (a group that starts at the top of a page is never moved).
    for (const bool keep : {false, true}) {
        TableDataSource data = groupedRows({{"A", 6}, {"B", 1}});
        auto r = smallReport(data);
        Group& g = addSimpleGroup(*r);
        g.setKeepTogether(keep);
        g.footer().addSum("soma", {40, 0, 20, 5}, "QTY", &g);
        g.footer().addDataText("ultima", {60, 0, 20, 5}, "R");
        const auto pages = paginate(*r);
        EXPECT_EQ(layoutOf(pages), "A h A1 A2 A3 A4 A5 A6 | fA 21 A6 B h B1 fB 1 B1") << keep;
        EXPECT_DOUBLE_EQ(topOf(pages[1], "fA"), 20.0);
    }
}

TEST(Pagination, SumsRestartAtTheirGroupsBreakAndFootersPrintForASingleRow)
{
    TableDataSource data({"FAM", "PROD", "QTY"});
    const QList<QVariantList> rows = {{"A", "x", 1.0}, {"A", "x", 2.0}, {"A", "y", 3.0},
                                      {"B", "z", 4.0}, {"B", "z", 5.0}, {"B", "z", 6.0}};
    for (const QVariantList& row : rows)
        data.appendRow(row);
    auto r = smallReport(data);
    r->pageSetup().customSize = QSizeF(100, 400); // one page
    Group& fam = r->addGroup("fam", "FAM");
    Group& prod = r->addGroup("prod", "PROD");
    prod.footer().setHeight(5);
    prod.footer().addDataText("p", {0, 0, 10, 5}, "PROD");
    prod.footer().addSum("sp", {10, 0, 10, 5}, "QTY", &prod);
    fam.footer().setHeight(5);
    fam.footer().addDataText("f", {0, 0, 10, 5}, "FAM");
    fam.footer().addSum("sf", {10, 0, 10, 5}, "QTY", &fam);
    r->detail().setHeight(5);
    r->detail().addDataText("q", {0, 0, 10, 5}, "QTY");
    r->detail().addSum("running", {10, 0, 10, 5}, "QTY", &fam); // running total in the family
    r->summary().setHeight(5);
    r->summary().addLabel("t", {0, 0, 10, 5}, "T");
    r->summary().addSum("st", {10, 0, 10, 5}, "QTY", nullptr);
    const auto pages = paginate(*r);
    ASSERT_EQ(pages.size(), 1u);
    // The single-row product y has its footer too.
    EXPECT_EQ(layoutOf(pages), "1 1 2 3 x 3 3 6 y 3 A 6 4 4 5 9 6 15 z 15 B 15 T 21");
}

TEST(Pagination, FooterHandlerSetsAVariableFromTheSumsAndItRestartsAfterTheGroup)
{
    // Balance = production + entries - exits, computed from the footer's own
    // sums, as the movement report's footers do. Group "y" gets no value from
    // the handler and shows the restarted 0.
    TableDataSource data({"PROD", "PRD", "ENT", "SAI"});
    data.appendRow({"x", 10.0, 2.5, 4.0});
    data.appendRow({"x", 0.0, 1.0, 20.0});
    data.appendRow({"y", 5.0, 0.0, 0.0});
    data.appendRow({"z", 1.0, 0.0, 0.0});
    auto r = smallReport(data);
    Group& g = r->addGroup("prod", "PROD");
    g.footer().setHeight(5);
    Band& f = g.footer();
    f.addDataText("p", {0, 0, 10, 5}, "PROD");
    Sum* prd = f.addSum("s1", {10, 0, 10, 5}, "PRD", &g);
    Sum* ent = f.addSum("s2", {20, 0, 10, 5}, "ENT", &g);
    Sum* sai = f.addSum("s3", {30, 0, 10, 5}, "SAI", &g);
    Variable* balance =
        f.addVariable("saldo", {40, 0, 30, 5}, &g, {}, Alignment::Right, "#,0.000;-#,0.000");
    f.setBeforePrint([=](const Row& row) {
        if (row.text("PROD") != "y")
            balance->setValue(prd->value() + ent->value() - sai->value());
    });
    const auto pages = paginate(*r);
    EXPECT_EQ(layoutOf(pages), "x 10 3,5 24 -10,500 y 5 0 0 0,000 z 1 0 0 1,000");
    EXPECT_EQ(balance->value(), 0.0); // restarted after the last group
}

TEST(Pagination, DetailFormatsWithZeroNegativeAndBlankWhenZero)
{
    TableDataSource data({"PESO", "QTDE"});
    data.appendRow({0.0, 0.0});
    data.appendRow({-1234.5, qlonglong(-3)});
    data.appendRow({0.0004, qlonglong(12)});
    data.appendRow({QVariant(), QVariant()});
    auto r = smallReport(data);
    Band& d = r->detail();
    d.setHeight(5);
    const FontSpec font;
    d.addDataText("blank", {0, 0, 20, 5}, "PESO", font, Alignment::Right, "#,0.000;-#,0.000", true);
    d.addDataText("peso", {20, 0, 20, 5}, "PESO", font, Alignment::Right, "#,0.000;-#,0.000");
    d.addDataText("qtde", {40, 0, 10, 5}, "QTDE", font, Alignment::Right, {}, true);
    d.addDataText("qf", {50, 0, 20, 5}, "QTDE", font, Alignment::Right, "#,0;-#,0");
    d.addLabel("fim", {70, 0, 5, 5}, ";");
    const auto pages = paginate(*r);
    EXPECT_EQ(layoutOf(pages), "0,000 0 ; -1.234,500 -1.234,500 -3 -3 ; 0,000 0,000 12 12 ; ;");
    const TextRun* right = find(pages[0], "-1.234,500");
    ASSERT_TRUE(right);
    EXPECT_EQ(right->alignment, Alignment::Right);
    EXPECT_EQ(right->box.mm(), QRectF(10, 25, 20, 5));
}

TEST(Pagination, DateOnlyTextsPrintTheDateOfADateTime)
{
    TableDataSource data({"QUANDO"});
    data.appendRow({QDateTime(QDate(2026, 5, 30), QTime(13, 6, 33))});
    data.appendRow({QDate(2026, 5, 31)});
    data.appendRow({QVariant()});
    auto r = smallReport(data);
    r->detail().addDataText("inteiro", {0, 0, 40, 5}, "QUANDO");
    r->detail().addDataText("dia", {40, 0, 40, 5}, "QUANDO")->setDateOnly(true);
    EXPECT_EQ(layoutOf(paginate(*r)), "30/05/2026 13:06:33 30/05/2026 31/05/2026 31/05/2026");
}

TEST(Pagination, HiddenBandsPrintNothingRunNoHandlerAndSumsStillRestart)
{
    TableDataSource data({"FAM", "PROD", "QTY"});
    data.appendRow({"A", "x", 1.0});
    data.appendRow({"A", "y", 2.0});
    data.appendRow({"B", "z", 4.0});
    auto r = smallReport(data);
    Group& fam = r->addGroup("fam", "FAM");
    Group& prod = r->addGroup("prod", "PROD");
    for (Group* g : {&fam, &prod}) {
        g->header().setHeight(5);
        g->header().addDataText("h" + g->name(), {0, 0, 10, 5}, g->breakColumn());
        g->footer().setHeight(5);
        g->footer().addSum("s" + g->name(), {0, 0, 10, 5}, "QTY", g);
    }
    Label* hidden = prod.footer().addLabel("oculto", {20, 0, 10, 5}, "OCULTO");
    r->detail().setHeight(5);
    r->detail().addDataText("q", {0, 0, 10, 5}, "QTY");
    int handlerCalls = 0;
    fam.header().setBeforePrint([&](const Row&) { ++handlerCalls; });
    // Visibility set before the run, by the report-start handler.
    r->setBeforePrint([&](const Row&) {
        fam.header().setVisible(false);
        prod.footer().setVisible(false);
    });
    hidden->setVisible(false);
    auto pages = paginate(*r);
    EXPECT_EQ(layoutOf(pages), "x 1 y 2 3 z 4 4");
    EXPECT_EQ(handlerCalls, 0);

    // Shown again: the element stays hidden, the bands print.
    r->setBeforePrint({});
    fam.header().setVisible(true);
    prod.footer().setVisible(true);
    pages = paginate(*r);
    EXPECT_EQ(layoutOf(pages), "A x 1 1 y 2 2 3 B z 4 4 4");
    EXPECT_EQ(handlerCalls, 2);
}

TEST(Pagination, KeepTogetherMovesAGroupThatFitsOnAPageOfItsOwn)
{
    // Each group: header, three rows, footer = 50 mm of a 70 mm body.
    for (const bool keep : {false, true}) {
        TableDataSource data = groupedRows({{"A", 3}, {"B", 3}});
        auto r = smallReport(data);
        Group& g = addSimpleGroup(*r);
        g.setKeepTogether(keep);
        g.footer().addSum("soma", {40, 0, 20, 5}, "QTY", &g);
        const auto pages = paginate(*r);
        EXPECT_EQ(layoutOf(pages), keep ? "A h A1 A2 A3 fA 6 | B h B1 B2 B3 fB 6"
                                        : "A h A1 A2 A3 fA 6 B h B1 | B2 B3 fB 6");
    }
}

TEST(Pagination, KeepTogetherGroupTallerThanAPageFlowsFromWhereItStarts)
{
    // C is 120 mm tall: moving it would gain nothing, so it starts right
    // after A, on page 1; and a report that starts with it leaves no page
    // empty.
    TableDataSource data = groupedRows({{"A", 3}, {"C", 10}});
    auto r = smallReport(data);
    Group& g = addSimpleGroup(*r);
    g.setKeepTogether(true);
    g.footer().addSum("soma", {40, 0, 20, 5}, "QTY", &g);
    auto pages = paginate(*r);
    EXPECT_EQ(layoutOf(pages), "A h A1 A2 A3 fA 6 C h C1 | C2 C3 C4 C5 C6 C7 C8 | C9 C10 fC 55");
    EXPECT_DOUBLE_EQ(topOf(pages[0], "C"), 70.0);

    TableDataSource onlyC = groupedRows({{"C", 10}});
    r->setDataSource(&onlyC);
    pages = paginate(*r);
    EXPECT_EQ(layoutOf(pages), "C h C1 C2 C3 C4 C5 C6 | C7 C8 C9 C10 fC 55");
    for (const Page& p : pages)
        EXPECT_GT(p.texts.size(), 1u) << "page " << p.number;
}

TEST(Pagination, KeepTogetherOfNestedGroupsMovesTheOuterGroupFirst)
{
    // Families have a 10 mm header and footer, products (5 + row 10 + 5) are
    // 20 mm. F fills page 1 to 80 mm. G (40 mm) does not fit in the 10 mm
    // left: it moves whole, not just its product. H (100 mm) is taller than
    // a page: it flows from where it starts, and inside it product p5, which
    // no longer fits on page 2, moves on its own.
    TableDataSource data({"FAM", "PROD", "QTY"});
    const QList<QVariantList> rows = {{"F", "p1", 1.0}, {"F", "p2", 2.0}, {"G", "p3", 4.0},
                                      {"H", "p4", 5.0}, {"H", "p5", 6.0}, {"H", "p6", 7.0},
                                      {"H", "p7", 8.0}};
    for (const QVariantList& row : rows)
        data.appendRow(row);
    auto r = smallReport(data);
    Group& fam = r->addGroup("fam", "FAM");
    Group& prod = r->addGroup("prod", "PROD");
    for (Group* g : {&fam, &prod}) {
        const double h = g == &fam ? 10 : 5;
        g->setKeepTogether(true);
        g->header().setHeight(h);
        g->header().addDataText("h" + g->name(), {0, 0, 10, 5}, g->breakColumn());
        g->footer().setHeight(h);
        g->footer().addSum("s" + g->name(), {0, 0, 10, 5}, "QTY", g);
    }
    r->detail().addDataText("q", {0, 0, 10, 5}, "QTY");
    const auto pages = paginate(*r);
    EXPECT_EQ(layoutOf(pages), "F p1 1 1 p2 2 2 3 | G p3 4 4 4 H p4 5 5 | p5 6 6 p6 7 7 p7 8 8 26");
    EXPECT_DOUBLE_EQ(topOf(pages[1], "G"), 20.0);
    EXPECT_DOUBLE_EQ(topOf(pages[1], "H"), 60.0);
}

TEST(Pagination, HeadersKeepWithTheirFirstRowAndFootersWithTheirLastRow)
{
    // A ends 10 mm above the page's foot: B's header fits there, its first
    // row does not. A of six rows fills page 1 and leaves its footer over.
    struct Case
    {
        int rowsA;
        bool keepWithRows;
        const char* layout;
    };
    const Case cases[] = {
        {4, false, "A h A1 A2 A3 A4 fA B h | B1 B2 fB"},
        {4, true, "A h A1 A2 A3 A4 fA | B h B1 B2 fB"},
        {6, false, "A h A1 A2 A3 A4 A5 A6 | fA B h B1 B2 fB"},
        {6, true, "A h A1 A2 A3 A4 A5 | A6 fA B h B1 B2 fB"},
    };
    for (const Case& c : cases) {
        TableDataSource data = groupedRows({{"A", c.rowsA}, {"B", 2}});
        auto r = smallReport(data);
        Group& g = addSimpleGroup(*r);
        g.setKeepWithRows(c.keepWithRows);
        EXPECT_EQ(layoutOf(paginate(*r)), c.layout) << c.rowsA << " " << c.keepWithRows;
    }
}

TEST(Pagination, ReprintedHeadersStartEveryPageOfTheirGroupMarkedAsContinued)
{
    // Family X holds product p (9 rows), q (1 row) and r (2 rows); every
    // band 5 mm, rows 10 mm, on a 70 mm body. The sums go on across the
    // pages. r's header is the last thing on page 2 (nothing here keeps it
    // with its rows), so page 3 continues r too.
    TableDataSource data({"FAM", "PROD", "R", "QTY"});
    for (int i = 1; i <= 9; ++i)
        data.appendRow({"X", "p", QString("p%1").arg(i), 1.0});
    data.appendRow({"X", "q", "q1", 1.0});
    data.appendRow({"X", "r", "r1", 1.0});
    data.appendRow({"X", "r", "r2", 1.0});
    data.appendRow({"Y", "z", "z1", 1.0});
    auto r = smallReport(data);
    Group& fam = r->addGroup("fam", "FAM");
    Group& prod = r->addGroup("prod", "PROD");
    int headerCalls = 0;
    for (Group* g : {&fam, &prod}) {
        g->setReprintHeader(true);
        g->header().setHeight(5);
        DataText* t = g->header().addDataText("h" + g->name(), {0, 0, 40, 5}, g->breakColumn());
        t->setContinuedSuffix(g == &fam ? " (cont.)" : " (seg.)");
        g->header().setBeforePrint([&](const Row&) { ++headerCalls; });
        g->footer().setHeight(5);
        g->footer().addSum("s" + g->name(), {0, 0, 10, 5}, "QTY", g);
    }
    r->detail().addDataText("r", {0, 0, 40, 5}, "R");
    const auto pages = paginate(*r);
    EXPECT_EQ(layoutOf(pages), "X p p1 p2 p3 p4 p5 p6 | X (cont.) p (seg.) p7 p8 p9 9 q q1 1 r | "
                               "X (cont.) r (seg.) r1 r2 2 12 Y z z1 1 1");
    // Marked on their own line, at the top of the body, outer group first.
    EXPECT_DOUBLE_EQ(topOf(pages[1], "X (cont.)"), 20.0);
    EXPECT_DOUBLE_EQ(topOf(pages[1], "p (seg.)"), 25.0);
    EXPECT_DOUBLE_EQ(topOf(pages[1], "p7"), 30.0);
    EXPECT_EQ(headerCalls, 10); // six headers printed, four reprinted
    EXPECT_FALSE(find(pages[2], "q (seg.)"));
}

TEST(Pagination, KeepTogetherGroupThatCannotFitAPageStartsWhereItIsWithItsFirstRows)
{
    // G is taller than a page: it starts on page 1, below F, and its first
    // product (30 mm, more than the 20 mm left) goes with it rather than
    // leave G's header alone at the foot of the page; later products that
    // fit on a page but not in what is left move.
    TableDataSource data({"FAM", "PROD", "QTY"});
    const QList<QVariantList> rows = {{"F", "p1", 1.0},  {"F", "p1", 2.0}, {"F", "p1", 3.0},
                                      {"G", "p2", 4.0},  {"G", "p2", 5.0}, {"G", "p3", 6.0},
                                      {"G", "p3", 7.0},  {"G", "p3", 8.0}, {"G", "p4", 9.0},
                                      {"G", "p4", 10.0}, {"G", "p4", 11.0}};
    for (const QVariantList& row : rows)
        data.appendRow(row);
    auto r = smallReport(data);
    Group& fam = r->addGroup("fam", "FAM");
    Group& prod = r->addGroup("prod", "PROD");
    for (Group* g : {&fam, &prod}) {
        g->setKeepTogether(true);
        g->setKeepWithRows(true);
        g->header().setHeight(5);
        g->header().addDataText("h" + g->name(), {0, 0, 10, 5}, g->breakColumn());
        g->footer().setHeight(5);
        g->footer().addSum("s" + g->name(), {0, 0, 10, 5}, "QTY", g);
    }
    r->detail().addDataText("q", {0, 0, 10, 5}, "QTY");
    const auto pages = paginate(*r);
    EXPECT_EQ(layoutOf(pages), "F p1 1 2 3 6 6 G p2 4 | 5 9 p3 6 7 8 21 | p4 9 10 11 30 60");
    EXPECT_DOUBLE_EQ(topOf(pages[0], "G"), 70.0);
}

TEST(Pagination, WrappedCellGrowsItsBandPastThePageEnd)
{
    const QString longText = QString(30, u'W');
    TableDataSource data({"DOC"});
    for (int i = 1; i <= 6; ++i)
        data.appendRow({QString::number(i)});
    data.appendRow({longText});
    data.appendRow({QStringLiteral("8")});
    auto r = smallReport(data);
    DataText* doc = r->detail().addDataText("doc", {0, 0, 20, 5}, "DOC");
    doc->setWrap(WrapMode::AnyCharacter);
    Label* after = r->detail().addLabel("depois", {0, 6, 20, 4}, "ok");
    after->setShiftRelativeTo(doc);
    r->detail().addRect("celula", {0, 0, 20, 10})->setStretchWithBand(true);
    const auto pages = paginate(*r);
    ASSERT_EQ(pages.size(), 2u);

    // Row 7 needs more than the 10 mm left on page 1: it starts page 2.
    const Page& p2 = pages[1];
    QString joined;
    int lines = 0;
    int lineHeight = 0;
    for (const TextRun& t : p2.texts) {
        if (t.text.startsWith(u'W')) {
            EXPECT_EQ(t.box.y, 2000 + lines * t.box.height);
            lineHeight = t.box.height;
            joined += t.text;
            ++lines;
        }
    }
    EXPECT_EQ(joined, longText);
    ASSERT_GT(lines, 2);
    const int growth = lines * lineHeight - 500;
    // The band and its cell grew by the text's growth; the label below moved.
    ASSERT_EQ(p2.rects.size(), 2u);
    EXPECT_EQ(p2.rects[0].box, (Box{1000, 2000, 2000, 1000 + growth}));
    const TextRun* ok = nullptr;
    for (const TextRun& t : p2.texts) {
        if (t.text == "ok" && !ok)
            ok = &t;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->box.y, 2600 + growth);
    EXPECT_EQ(p2.rects[1].box.y, 3000 + growth); // row 8 follows the grown band
    EXPECT_EQ(topOf(p2, "8"), toMm(3000 + growth));
}

TEST(Pagination, BandTallerThanAPageIsSplitBetweenLines)
{
    const QString huge = QString(400, u'M');
    TableDataSource data({"DOC"});
    data.appendRow({QStringLiteral("a")});
    data.appendRow({huge});
    data.appendRow({QStringLiteral("z")});
    auto r = smallReport(data);
    DataText* doc = r->detail().addDataText("doc", {0, 0, 20, 5}, "DOC");
    doc->setWrap(WrapMode::Words);
    r->detail().addRect("celula", {0, 0, 20, 5})->setStretchWithBand(true);
    const auto pages = paginate(*r);
    ASSERT_GE(pages.size(), 3u);
    QString joined;
    for (size_t i = 0; i < pages.size(); ++i) {
        const Page& p = pages[i];
        for (const TextRun& t : p.texts) {
            if (t.text.startsWith(u'M'))
                joined += t.text;
            if (t.text != "CAB") {
                EXPECT_GE(t.box.y, 2000);
                EXPECT_LE(t.box.bottom(), 9000) << "page " << p.number;
            }
        }
        // Each part has its own piece of the cell.
        for (const RectRun& rr : p.rects) {
            EXPECT_GE(rr.box.y, 2000);
            EXPECT_LE(rr.box.bottom(), 9000);
        }
        EXPECT_FALSE(p.rects.empty());
    }
    EXPECT_EQ(joined, huge); // nothing lost, nothing twice
    EXPECT_EQ(layoutOf(pages).left(2), "a ");
    EXPECT_TRUE(layoutOf(pages).endsWith(" z"));
    // The split band starts on a page of its own.
    EXPECT_EQ(textsOf(pages[0]), (QStringList{"CAB", "a"}));
}

TEST(Pagination, HandlersSeeTheCurrentRowPageNumbersAndPrintDate)
{
    TableDataSource data = groupedRows({{"A", 7}, {"B", 2}});
    auto r = smallReport(data);
    Group& g = addSimpleGroup(*r);
    Q_UNUSED(g);
    QStringList headerRows;
    Label* first = r->pageHeader().addLabel("primeira", {50, 0, 30, 5}, {});
    r->pageHeader().setBeforePrint([&](const Row& row) {
        headerRows << row.text("R");
        first->setText("de " + row.text("R"));
    });
    QStringList starts;
    r->setBeforePrint([&](const Row& row) { starts << row.text("R"); });
    r->pageFooter().setHeight(5);
    r->pageFooter().addSystemText("pag", {0, 0, 20, 5}, SystemText::Field::PageNumber);
    r->pageFooter().addSystemText("em", {20, 0, 60, 5}, SystemText::Field::PrintDateTime);
    const auto pages = paginate(*r);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(starts, QStringList{"A1"});
    // With the 5 mm page footer the body ends at 85 mm: page 2 starts with
    // row A6, page 3 with the footer of B, whose last row is B2. The page
    // header sees the row being printed when its page starts.
    EXPECT_EQ(headerRows, (QStringList{"A1", "A6", "B2"}));
    for (const Page& p : pages) {
        const TextRun* n = find(p, QString::number(p.number));
        ASSERT_TRUE(n);
        EXPECT_DOUBLE_EQ(n->box.mm().top(), 85.0); // bottom margin at 90, footer 5 mm
        EXPECT_TRUE(find(p, "13/12/2024 14:05:09"));
    }
    EXPECT_TRUE(find(pages[1], "de A6"));
}

TEST(Pagination, EmptyDataPrintsOnePageWithItsHeaders)
{
    TableDataSource data({"G", "R", "QTY"});
    auto r = smallReport(data);
    addSimpleGroup(*r);
    bool headerSawNoRow = false;
    r->pageHeader().setBeforePrint([&](const Row& row) { headerSawNoRow = !row.isValid(); });
    r->summary().setHeight(5);
    r->summary().addLabel("fim", {0, 0, 10, 5}, "FIM");
    const auto pages = paginate(*r);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(textsOf(pages[0]), (QStringList{"CAB", "FIM"}));
    EXPECT_TRUE(headerSawNoRow);
}

TEST(Pagination, UnknownColumnsAreReportedWhenTheRunStarts)
{
    TableDataSource data({"G"});
    data.appendRow({"A"});
    auto r = smallReport(data);
    r->detail().addDataText("x", {0, 0, 10, 5}, "NAO_EXISTE");
    PageStore store;
    Paginator p(*r, store);
    EXPECT_THROW(p.run(), std::runtime_error);
    EXPECT_THROW(p.run(), std::logic_error); // no going on after a failure
}

TEST(PageStore, IncrementalRunsGiveTheSamePagesAsOneRunAndTheEncodingKeepsEveryValue)
{
    // Many keep-together moves, growing cells, lines, fills and an image.
    TableDataSource data({"FAM", "PROD", "DOC", "QTY"});
    for (int i = 0; i < 300; ++i)
        data.appendRow({QString("F%1").arg(i / 60), QString("P%1").arg(i / 7),
                        QString(i % 11 * 3, u'x') + QString::number(i), double(i) * 1.5 - 100});
    auto r = smallReport(data);
    QImage logo(4, 4, QImage::Format_RGB32);
    logo.fill(Qt::red);
    Image* image = r->pageHeader().addImage("logo", {50, 0, 20, 8});
    // The same picture loaded anew for every page is held once.
    r->pageHeader().setBeforePrint([&](const Row&) { image->setImage(logo.copy()); });
    r->pageHeader().addLine("regua", {0, 0, 80, 10}, Line::Position::Bottom);
    Group& fam = r->addGroup("fam", "FAM");
    Group& prod = r->addGroup("prod", "PROD");
    for (Group* g : {&fam, &prod}) {
        g->setKeepTogether(true);
        g->header().setHeight(6);
        g->header().addDataText("h" + g->name(), {0, 0, 10, 5}, g->breakColumn());
        g->header().addRect("fundo" + g->name(), {0, 0, 80, 6}, 0, QColor(238, 238, 238));
        g->footer().setHeight(5);
        g->footer().addSum("s" + g->name(), {g == &fam ? 40.0 : 0.0, 0, 30, 5}, "QTY", g, {},
                           Alignment::Right, "#,0.000;-#,0.000");
    }
    r->detail().setHeight(4);
    DataText* doc = r->detail().addDataText("doc", {0, 0, 15, 4}, "DOC");
    doc->setWrap(WrapMode::AnyCharacter);
    r->detail().addDataText("q", {20, 0, 20, 4}, "QTY", {}, Alignment::Center);
    r->detail().addRect("c", {0, 0, 15, 4})->setStretchWithBand(true);

    CollectSink whole;
    Paginator(*r, whole).run();

    PageStore store;
    Paginator stepwise(*r, store);
    int calls = 0;
    while (!stepwise.run(1)) {
        ++calls;
        EXPECT_EQ(store.pageCount(), stepwise.pagesSent());
    }
    ASSERT_EQ(size_t(store.pageCount()), whole.pages.size());
    EXPECT_GT(calls, 20); // pages in compressed blocks and in the open one
    for (int i = 0; i < store.pageCount(); ++i) {
        const Page a = store.page(i);
        const Page& b = whole.pages[size_t(i)];
        EXPECT_EQ(a.number, i + 1);
        EXPECT_EQ(a.size, b.size);
        ASSERT_EQ(a.texts.size(), b.texts.size());
        for (size_t k = 0; k < a.texts.size(); ++k) {
            EXPECT_EQ(a.texts[k].box, b.texts[k].box);
            EXPECT_EQ(a.texts[k].text, b.texts[k].text);
            EXPECT_EQ(a.texts[k].font, b.texts[k].font);
            EXPECT_EQ(a.texts[k].alignment, b.texts[k].alignment);
        }
        ASSERT_EQ(a.rects.size(), b.rects.size());
        for (size_t k = 0; k < a.rects.size(); ++k) {
            EXPECT_EQ(a.rects[k].box, b.rects[k].box);
            EXPECT_EQ(a.rects[k].penWidth, b.rects[k].penWidth);
            EXPECT_EQ(a.rects[k].fillColor, b.rects[k].fillColor);
        }
        ASSERT_EQ(a.lines.size(), 1u);
        EXPECT_EQ(a.lines[0].from, b.lines[0].from);
        EXPECT_EQ(a.lines[0].to, b.lines[0].to);
        EXPECT_EQ(a.lines[0].width, 26); // 0.75 pt
        ASSERT_EQ(a.images.size(), 1u);
        EXPECT_EQ(a.images[0].box, b.images[0].box);
    }
    EXPECT_EQ(store.resources()->images.size(), 1u);
    EXPECT_EQ(store.resources()->fonts.size(), 1u);
    // Every row printed once and in order, every family total right, after
    // all the moves.
    QStringList quantities;
    QStringList familyTotals;
    for (const Page& p : whole.pages) {
        for (const TextRun& t : p.texts) {
            if (t.alignment == Alignment::Center)
                quantities << t.text;
            else if (t.box.x == 5000)
                familyTotals << t.text;
        }
    }
    QStringList expectedQuantities;
    QStringList expectedTotals;
    const ValueFormatter fmt;
    for (int fam = 0; fam < 5; ++fam) {
        double total = 0;
        for (int i = fam * 60; i < fam * 60 + 60; ++i) {
            total += double(i) * 1.5 - 100;
            expectedQuantities << fmt.general(double(i) * 1.5 - 100);
        }
        expectedTotals << NumberFormat("#,0.000;-#,0.000").format(total, fmt.settings());
    }
    EXPECT_EQ(quantities, expectedQuantities);
    EXPECT_EQ(familyTotals, expectedTotals);
    EXPECT_LT(store.storedSize(), qint64(store.pageCount()) * 4000);
}

// Reads forward: a row once released cannot be made current again, as with
// a query read once. Counts how many rows it holds at most.
class ForwardOnlySource : public DataSource
{
public:
    explicit ForwardOnlySource(TableDataSource& rows) : m_rows(rows) {}
    int columnIndex(const QString& name) const override { return m_rows.columnIndex(name); }
    bool seek(qint64 row) override
    {
        if (row < m_released)
            throw std::logic_error("row already released");
        m_read = std::max(m_read, row);
        m_held = std::max(m_held, m_read - m_released + 1);
        return m_rows.seek(row);
    }
    QVariant value(int column) const override { return m_rows.value(column); }
    void release(qint64 row) override
    {
        EXPECT_GE(row, m_released);
        m_released = row;
    }
    qint64 held() const { return m_held; }

private:
    TableDataSource& m_rows;
    qint64 m_released = 0;
    qint64 m_read = 0;
    qint64 m_held = 0;
};

TEST(Pagination, ForwardSourceHoldsOnlyTheRowsOfGroupsThatMayMoveAndGivesTheSamePages)
{
    // Families of 1 to 40 rows, products of 1 to 9: groups that move, groups
    // that retry and flow, on pages of 14 rows.
    TableDataSource data({"FAM", "PROD", "QTY"});
    int row = 0;
    for (int fam = 0; fam < 40; ++fam) {
        const int famRows = 1 + (fam * 7) % 40;
        for (int i = 0; i < famRows; ++i, ++row)
            data.appendRow(
                {QString("F%1").arg(fam), QString("P%1").arg(i / (1 + fam % 9)), double(row)});
    }
    auto r = smallReport(data);
    Group& fam = r->addGroup("fam", "FAM");
    Group& prod = r->addGroup("prod", "PROD");
    for (Group* g : {&fam, &prod}) {
        g->setKeepTogether(true);
        g->header().setHeight(5);
        g->header().addDataText("h" + g->name(), {0, 0, 10, 5}, g->breakColumn());
        g->footer().setHeight(5);
        g->footer().addSum("s" + g->name(), {20, 0, 30, 5}, "QTY", g);
    }
    r->detail().setHeight(5);
    r->detail().addDataText("q", {0, 0, 20, 5}, "QTY");

    const auto expected = paginate(*r);
    ForwardOnlySource forward(data);
    r->setDataSource(&forward);
    const auto pages = paginate(*r);
    EXPECT_EQ(layoutOf(pages), layoutOf(expected));
    EXPECT_GT(pages.size(), 40u);
    // At most the rows of a group moved once and flowing: two pages' worth.
    EXPECT_LE(forward.held(), 2 * 14 + 2);
}

TEST(Pagination, ForwardSourceGivesTheSamePagesWithReprintedHeadersAndRowsKeptWithHeaders)
{
    // Families of 1 to 40 rows, products of 1 to 9, every group kept
    // together and with its rows, products reprinted on continued pages.
    TableDataSource data({"FAM", "PROD", "QTY"});
    int row = 0;
    for (int fam = 0; fam < 40; ++fam) {
        const int famRows = 1 + (fam * 7) % 40;
        for (int i = 0; i < famRows; ++i, ++row)
            data.appendRow(
                {QString("F%1").arg(fam), QString("P%1").arg(i / (1 + fam % 9)), double(row)});
    }
    auto r = smallReport(data);
    Group& fam = r->addGroup("fam", "FAM");
    Group& prod = r->addGroup("prod", "PROD");
    for (Group* g : {&fam, &prod}) {
        g->setKeepTogether(true);
        g->setKeepWithRows(true);
        g->header().setHeight(5);
        g->header()
            .addDataText("h" + g->name(), {0, 0, 10, 5}, g->breakColumn())
            ->setContinuedSuffix("+");
        g->footer().setHeight(5);
        g->footer().addSum("s" + g->name(), {20, 0, 30, 5}, "QTY", g);
    }
    prod.setReprintHeader(true);
    r->detail().setHeight(5);
    r->detail().addDataText("q", {0, 0, 20, 5}, "QTY");

    const auto expected = paginate(*r);
    ForwardOnlySource forward(data);
    r->setDataSource(&forward);
    const auto pages = paginate(*r);
    EXPECT_EQ(layoutOf(pages), layoutOf(expected));
    EXPECT_LE(forward.held(), 2 * 14 + 2);
    // Every row once, in order; every page after the first that does not
    // start a product starts with the continued product's header.
    QStringList quantities;
    for (size_t i = 0; i < pages.size(); ++i) {
        const Page& p = pages[i];
        const TextRun* first = nullptr;
        for (const TextRun& t : p.texts) {
            if (t.text == "CAB")
                continue;
            if (!first)
                first = &t;
            if (t.box.x == 1000 && t.box.width == 2000)
                quantities << t.text;
        }
        ASSERT_TRUE(first);
        EXPECT_FALSE(first->text.startsWith("f")) << "page " << p.number;
        if (i > 0 && first->text.endsWith("+")) {
            EXPECT_TRUE(first->text.startsWith("P")) << "page " << p.number;
        }
    }
    QStringList all;
    for (int i = 0; i < row; ++i)
        all << QString::number(i);
    EXPECT_EQ(quantities, all);
}

} // namespace
