// The recall trace on a generated plant, on both backends: the forward
// traces of every code produced on one day together reach every box of that
// day exactly once at level 0, and the generator's reprocessing chains give
// traces of several levels whose summary adds up.

#include "demogenerator.h"
#include "query.h"
#include "testsupport.h"
#include "trace.h"

#include <QHash>

using namespace norva;
using namespace norva::trace;
using norva::test::BackendTest;

namespace {

// Each test starts from a plant written by the demo generator with fixed options: 3000 boxes, seed
// 11 and a set end date.
class TraceGenerated : public BackendTest
{
protected:
    void SetUp() override
    {
        // The base SetUp must run first, because generate writes through m_db's connection.
        BackendTest::SetUp();
        demo::Options o;
        o.boxes = 3000;
        o.seed = 11;
        o.endDate = QDate(2026, 6, 30);
        demo::generate(m_db->connection(), o);
    }

    // Binds values by position, opens the query and copies every field of every row into a list of
    // rows. A query with no rows gives an empty list.
    static QList<QVariantList> rows(const char* sql, const QVariantList& values = {})
    {
        db::Query q;
        q.setSqlText(QString::fromUtf8(sql));
        for (int i = 0; i < values.size(); ++i)
            q.param(i).setValue(values[i]);
        q.open();
        QList<QVariantList> out;
        for (; !q.eof(); q.next()) {
            QVariantList r;
            for (int i = 0; i < q.fieldCount(); ++i)
                r << q.field(i).value();
            out << r;
        }
        return out;
    }
};

} // namespace

TEST_P(TraceGenerated, CodesOfADayReachItsBoxesOnceAndChainsGoDeep)
{
    // The day with the most boxes that carry a code.
    const auto days = rows("SELECT LE.DATA_PRODUCAO, COUNT(*) FROM NORVA_PCP.LOTE_ENTRADA LE "
                           "JOIN NORVA_PCP.ITEM_TABELA_PCP IT ON IT.ID_ITEM_TABELA_PCP = "
                           "LE.ID_ITEM_TABELA_PCP WHERE IT.RASTREABILIDADE IS NOT NULL "
                           "GROUP BY LE.DATA_PRODUCAO ORDER BY 2 DESC, 1");
    // Without at least one coded box there is no day to pick, and first() below would have nothing
    // to read.
    ASSERT_FALSE(days.isEmpty());
    // ORDER BY 2 DESC, 1 puts the day with the most coded boxes first. Among days with the same
    // count, the earliest date wins.
    const QVariant day = days.first().first();
    // Holds the id of every coded box produced on the chosen day. Together, the forward traces
    // must reach exactly this set at level 0.
    QSet<qint64> expected;
    for (const auto& r : rows("SELECT LE.ID_LOTE_ENTRADA FROM NORVA_PCP.LOTE_ENTRADA LE "
                              "JOIN NORVA_PCP.ITEM_TABELA_PCP IT ON IT.ID_ITEM_TABELA_PCP = "
                              "LE.ID_ITEM_TABELA_PCP WHERE IT.RASTREABILIDADE IS NOT NULL "
                              "AND LE.DATA_PRODUCAO = :D",
                              {day}))
        expected.insert(r.first().toLongLong());
    // DISTINCT is needed because all the boxes of one item share the item's code.
    const auto codes = rows("SELECT DISTINCT IT.RASTREABILIDADE FROM NORVA_PCP.LOTE_ENTRADA LE "
                            "JOIN NORVA_PCP.ITEM_TABELA_PCP IT ON IT.ID_ITEM_TABELA_PCP = "
                            "LE.ID_ITEM_TABELA_PCP WHERE IT.RASTREABILIDADE IS NOT NULL "
                            "AND LE.DATA_PRODUCAO = :D",
                            {day});
    // At least four codes are required, so several traces must split the day's boxes between them.
    ASSERT_GT(codes.size(), 3);
    // Counts how many traces reached each box at level 0. A count of 2 would mean two codes
    // claimed the same box.
    QHash<qint64, int> reached;
    for (const auto& c : codes) {
        TraceStart s;
        s.code = c.first().toString();
        s.direction = Direction::Forward;
        // Only level 0 is counted. Deeper rows are boxes made by reprocessing, and those need not
        // belong to this day.
        for (const TraceRow& r : runTrace(s).rows)
            if (r.nivel == 0)
                ++reached[r.idLoteEntrada];
    }
    // Equal key sets mean no coded box of the day was missed and no other box was reached at level
    // 0.
    EXPECT_EQ(QSet<qint64>(reached.keyBegin(), reached.keyEnd()), expected);
    for (auto it = reached.cbegin(); it != reached.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << "box " << it.key();

    // The generator's reprocessing chains give traces of several levels.
    // The deepest forward trace from the first boxes consumed by reprocessing.
    const auto consumed =
        rows("SELECT DISTINCT PD.ID_LOTE_ENTRADA FROM NORVA_PEC.PESAGEM_DESOSSA PD "
             "ORDER BY PD.ID_LOTE_ENTRADA");
    ASSERT_FALSE(consumed.isEmpty());
    TraceResult r;
    bool shippedAfterReprocessing = false;
    // mid(0, 25) takes at most the first 25 consumed boxes, in ascending id order, and starts a
    // box trace from each.
    for (const auto& c : consumed.mid(0, 25)) {
        TraceStart s;
        s.kind = TraceStart::Kind::Box;
        s.id = c.first().toLongLong();
        TraceResult t = runTrace(s);
        for (const TraceRow& row : t.rows)
            shippedAfterReprocessing |= row.nivel >= 1 && row.situacao == Situacao::Expedida;
        // Only a strictly deeper trace replaces the kept one, so ties keep the earlier box. The
        // move avoids copying its rows.
        if (t.maxLevel > r.maxLevel)
            r = std::move(t);
    }
    EXPECT_GE(r.maxLevel, 3);
    EXPECT_EQ(r.cycles, 0);
    QSet<qint64> ids;
    for (const TraceRow& row : r.rows)
        ids.insert(row.idLoteEntrada);
    // The set size equals the row count only if no box id appears twice in the deepest trace.
    EXPECT_EQ(ids.size(), r.rows.size()); // each box once
    EXPECT_TRUE(shippedAfterReprocessing);
    ASSERT_FALSE(r.summary.isEmpty());
    double bruto = 0;
    for (const TraceRow& row : r.rows)
        bruto += row.pesoBruto;
    // The first summary row must count every detail row, and its gross weight must equal the sum
    // of the rows' pesoBruto. The tolerance allows for a different order of floating-point
    // additions.
    EXPECT_EQ(r.summary.first().caixas, r.rows.size());
    EXPECT_NEAR(r.summary.first().pesoBruto, bruto, 1e-6);
}

// Runs the fixture's TEST_P cases on each of the two backends.
NORVA_BOTH_BACKENDS(TraceGenerated);
