// Box print dates of the demo generator: whole days by default, as the
// report groups boxes by them; with printTimes each box gets its own time
// of day and every other value stays the same.

#include "demogenerator.h"
#include "query.h"
#include "testsupport.h"

#include <QDateTime>
#include <QSet>

using namespace norva;
using namespace norva::db;

namespace {

// Enough boxes a day for production items of several boxes.
constexpr qint64 kBoxes = 4000;

std::unique_ptr<Database> generated(const QString& folder, const QString& name, bool printTimes)
{
    auto d = std::make_unique<Database>();
    d->setDatabaseName(name);
    d->setParams({QStringLiteral("SERVER NAME=") + folder});
    d->open();
    demo::Options o{kBoxes, 3, QDate(2026, 6, 30)};
    o.printTimes = printTimes;
    demo::generate(d->connection(), o);
    return d;
}

struct Boxes
{
    QList<QDateTime> printed;
    QStringList others; // every other column, one text a box
};

Boxes boxes(Database& d)
{
    Query q(&d);
    q.setSqlText(QStringLiteral("select * from NORVA_PCP.LOTE_ENTRADA order by ID_LOTE_ENTRADA"));
    q.open();
    Boxes out;
    for (; !q.eof(); q.next()) {
        QStringList row;
        for (int i = 0; i < q.fieldCount(); ++i) {
            const Field& f = q.field(i);
            if (f.name().compare(QLatin1String("DATA_IMPRESSA"), Qt::CaseInsensitive) == 0)
                out.printed << f.asDateTime();
            else
                row << (f.isNull() ? QStringLiteral("<null>") : f.asString());
        }
        out.others << row.join(u'|');
    }
    return out;
}

} // namespace

TEST(DemoGeneratorPrintDates, DaysByDefaultTimesOfDayOnRequestAndNothingElseChanges)
{
    test::SqliteFolder days, times;
    auto a = generated(days.path(), QStringLiteral("A"), false);
    auto b = generated(times.path(), QStringLiteral("B"), true);
    const Boxes byDay = boxes(*a);
    const Boxes byTime = boxes(*b);
    ASSERT_EQ(byDay.printed.size(), kBoxes);
    ASSERT_EQ(byTime.printed.size(), kBoxes);
    EXPECT_EQ(byDay.others, byTime.others);

    QSet<QString> dayGroups;
    QSet<QString> timeGroups;
    int withTime = 0;
    for (int i = 0; i < kBoxes; ++i) {
        const QDateTime& d = byDay.printed[i];
        const QDateTime& t = byTime.printed[i];
        ASSERT_TRUE(d.isValid() && t.isValid()) << i;
        EXPECT_EQ(d.time(), QTime(0, 0)) << i;
        EXPECT_EQ(d.date(), t.date()) << i;
        withTime += t.time() != QTime(0, 0);
        // Boxes of one production item printed at one moment share a
        // traceability group in the report.
        const QString item = byDay.others[i].section(u'|', 1, 1);
        dayGroups.insert(item + d.toString(Qt::ISODate));
        timeGroups.insert(item + t.toString(Qt::ISODate));
    }
    EXPECT_GT(withTime, kBoxes * 99 / 100);
    EXPECT_GT(timeGroups.size(), kBoxes * 99 / 100); // one group per box, the worst case
    EXPECT_LT(dayGroups.size() * 3, kBoxes);         // several boxes a group
}
