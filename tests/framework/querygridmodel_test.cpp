// The query grid model over real queries on both backends, shown in a
// QTableView on the offscreen platform: lazy reading as the view scrolls,
// titles and hidden columns, the check column kept in memory, the model
// following the query's closing and opening, and a failure while reading on.

#include "database.h"
#include "moduleapplication.h"
#include "pageviewer_testreport.h"
#include "query.h"
#include "querygridmodel.h"
#include "testsupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

using namespace norva;
using norva::test::BackendTest;

namespace {

[[maybe_unused]] ::testing::Environment* const g_qt =
    ::testing::AddGlobalTestEnvironment(new norva::test::WidgetEnvironment);

constexpr int kRows = 1000;

class QueryGrid : public BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        db::Query ins(m_db.get());
        ins.setSqlText(QStringLiteral("INSERT INTO NORVA.CLAUSULA_IN (CHAVE, NUMERO, DATA, "
                                      "CARACTER) VALUES (3, :N, :D, :C)"));
        m_db->startTransaction();
        for (int i = 0; i < kRows; ++i) {
            ins.paramByName(QStringLiteral("N")).setInteger(i);
            ins.paramByName(QStringLiteral("D")).setDate(QDate(2024, 1, 1).addDays(i % 28));
            ins.paramByName(QStringLiteral("C")).setText(QStringLiteral("item %1").arg(i));
            ins.execSql();
        }
        m_db->commit();
    }

    static void settle()
    {
        for (int i = 0; i < 50; ++i)
            QApplication::processEvents();
    }

    QVariant scalar(const QString& sql)
    {
        db::Query q(m_db.get());
        q.setSqlText(sql);
        q.open();
        return q.eof() ? QVariant() : q.field(0).value();
    }
};

const QString kSelect = QStringLiteral(
    "select CHAVE \"ROWID\", 0 \"SEL\", NUMERO \"Número\", CARACTER \"Descrição\", DATA \"Data\" "
    "from NORVA.CLAUSULA_IN where CHAVE = 3 order by NUMERO");

TEST_P(QueryGrid, ReadsOneScreenAtOpeningAndMoreAsTheViewScrolls)
{
    db::Query q(m_db.get());
    q.setSqlText(kSelect);
    QueryGridModel model;
    model.setHiddenColumns({QStringLiteral("rowid")});
    model.setQuery(&q);
    QTableView view;
    view.resize(500, 300);
    view.setModel(&model);
    q.open();
    view.show();
    settle();

    // One screen and a batch at most, never the whole result.
    const int shownAtOpening = model.rowCount();
    const int visible = view.viewport()->height() / view.verticalHeader()->defaultSectionSize();
    EXPECT_GE(shownAtOpening, visible);
    EXPECT_LE(shownAtOpening, visible + model.fetchBatchSize() + 1);
    EXPECT_EQ(q.cachedRowCount(), shownAtOpening);
    EXPECT_LT(q.fetchedRows(), kRows / 4);

    // Titles from the query's column names; ROWID hidden.
    ASSERT_EQ(model.columnCount(), 4);
    const QStringList titles{QStringLiteral("SEL"), QStringLiteral("Número"),
                             QStringLiteral("Descrição"), QStringLiteral("Data")};
    for (int c = 0; c < titles.size(); ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), titles[c]) << c;
    EXPECT_EQ(model.queryColumn(0), 1);
    EXPECT_EQ(model.modelColumn(0), -1);
    EXPECT_EQ(model.fieldName(1), QStringLiteral("Número"));
    model.setColumnTitle(QStringLiteral("NÚMERO"), QStringLiteral("Código"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Código"));

    // Cells: display text, raw value, alignment.
    EXPECT_EQ(model.index(5, 1).data().toString(), QStringLiteral("5"));
    EXPECT_EQ(model.index(5, 1).data(Qt::EditRole).toLongLong(), 5);
    EXPECT_TRUE(model.index(5, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    EXPECT_EQ(model.index(5, 2).data().toString(), QStringLiteral("item 5"));
    EXPECT_EQ(model.index(5, 3).data().toString(), QStringLiteral("06/01/2024"));
    EXPECT_FALSE(model.index(shownAtOpening, 1).isValid());

    // Scrolling to the end reads on, a batch at a time, until the last row.
    int previous = shownAtOpening;
    int rounds = 0;
    while (model.canFetchMore({}) && rounds < kRows) {
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        settle();
        ASSERT_GT(model.rowCount(), previous);
        previous = model.rowCount();
        ++rounds;
    }
    EXPECT_EQ(model.rowCount(), kRows);
    EXPECT_TRUE(q.isExhausted());
    EXPECT_EQ(model.index(kRows - 1, 2).data().toString(), QStringLiteral("item 999"));
}

TEST_P(QueryGrid, TicksStayInTheQueryRowsAndNeverReachTheDatabase)
{
    db::Query q(m_db.get());
    q.setSqlText(kSelect);
    QueryGridModel model;
    model.setCheckColumn(QStringLiteral("sel"));
    model.setQuery(&q);
    q.open();
    QTableView view;
    view.resize(500, 300);
    view.setModel(&model);
    view.show();
    settle();
    const int sel = model.checkModelColumn();
    ASSERT_EQ(sel, 1);
    EXPECT_TRUE(model.flags(model.index(0, sel)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(model.index(0, sel).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // The user ticks rows 2 and 4 with the space bar, then unticks row 2.
    view.setFocus();
    for (int row : {2, 4, 2}) {
        view.setCurrentIndex(model.index(row, sel));
        QTest::keyClick(view.viewport(), Qt::Key_Space);
    }
    EXPECT_FALSE(model.isChecked(2));
    EXPECT_TRUE(model.isChecked(4));
    EXPECT_EQ(q.cachedValue(4, 1).toLongLong(), 1);
    EXPECT_EQ(q.cachedValue(2, 1).toLongLong(), 0);
    // Reading the rows through the query sees the ticks.
    q.moveTo(4);
    EXPECT_EQ(q.fieldByName(QStringLiteral("SEL")).asInteger(), 1);
    // A value column does not take ticks.
    EXPECT_FALSE(model.setData(model.index(3, 2), 1, Qt::EditRole));

    // Nothing written: the table holds no SEL and its rows are unchanged.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from NORVA.CLAUSULA_IN where CHAVE = 3"))
                  .toLongLong(),
              kRows);

    // Opening the query again starts from the values the query delivers.
    q.close();
    EXPECT_EQ(model.rowCount(), 0);
    q.open();
    settle();
    EXPECT_GT(model.rowCount(), 4);
    EXPECT_FALSE(model.isChecked(4));
}

TEST_P(QueryGrid, FollowsTheQueryThroughNewTextRowsReadElsewhereAndDestruction)
{
    auto q = std::make_unique<db::Query>(m_db.get());
    q->setSqlText(kSelect);
    QueryGridModel model;
    model.setQuery(q.get());
    QTableView view;
    view.resize(500, 300);
    view.setModel(&model);
    view.show();
    EXPECT_EQ(model.rowCount(), 0); // closed
    q->open();
    settle();
    const int shown = model.rowCount();
    ASSERT_GT(shown, 0);

    // Rows read through the query show up with syncRows (or the view's next request).
    q->moveTo(shown + 40);
    EXPECT_EQ(model.rowCount(), shown);
    model.syncRows();
    EXPECT_EQ(model.rowCount(), shown + 41);
    EXPECT_EQ(q->recNo(), shown + 41);

    // New text: the model empties at once and takes the new columns at open.
    q->setSqlText(QStringLiteral("select NUMERO \"N\" from NORVA.CLAUSULA_IN where CHAVE = 3 "
                                 "and NUMERO < 3 order by NUMERO"));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    q->open();
    settle();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_FALSE(model.canFetchMore({}));

    // The query goes away while the view shows it.
    q.reset();
    settle();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.query(), nullptr);
}

TEST_P(QueryGrid, AFailureWhileReadingOnReachesTheErrorHandlingOnce)
{
    ModuleApplication app;
    QStringList errors;
    app.setExceptionHandler(
        [&](QObject*, const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    db::Query q(m_db.get());
    QueryGridModel model;
    model.setFetchBatchSize(7);
    model.setQuery(&q);
    QTableView view;
    view.resize(500, 300);
    view.setModel(&model);
    if (isPostgres()) {
        // The server session ends while the cursor is open.
        q.setSqlText(kSelect);
        q.open();
        view.show();
        settle();
        const QVariant pid = scalar(QStringLiteral("select pg_backend_pid()"));
        auto other = newSession(QStringLiteral("Other"));
        other->open();
        db::Query kill(other.get());
        kill.setSqlText(QStringLiteral("select pg_terminate_backend(cast(:P as integer))"));
        kill.paramByName(QStringLiteral("P")).setValue(pid);
        kill.open();
    } else {
        // Rows from 100 on overflow an integer.
        q.setSqlText(QStringLiteral("select NUMERO, case when NUMERO < 100 then NUMERO else "
                                    "abs(CHAVE * 0 - 9223372036854775807 - 1) end \"X\" "
                                    "from NORVA.CLAUSULA_IN where CHAVE = 3 order by NUMERO"));
        q.open();
        view.show();
    }
    for (int i = 0; i < 40 && errors.isEmpty(); ++i) {
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        settle();
    }
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(model.canFetchMore({}));
    const int kept = model.rowCount();
    EXPECT_GT(kept, 0);
    EXPECT_LE(kept, isPostgres() ? kRows : 100);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    settle();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(model.rowCount(), kept);
}

NORVA_BOTH_BACKENDS(QueryGrid);

} // namespace
