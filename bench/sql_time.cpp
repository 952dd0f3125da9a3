// norva-sql-time: times one statement of the Oracle dialect on a database,
// for tuning the report's query with its plans.
//   norva-sql-time TARGET FILE fetch|count|plan [NAME=VALUE...]
// "fetch" reads every row to the client; "count" wraps the statement in
// SELECT COUNT(*) so that only the server's work is timed; "plan" prints
// the backend's plan (EXPLAIN QUERY PLAN on a file, EXPLAIN ANALYZE on a
// server, which runs the statement). Values: yyyy-mm-dd
// binds a date, t:TEXT a text, anything else a number.

#include "connectionsettings.h"
#include "database.h"
#include "dateargument.h"
#include "errors.h"
#include "heap.h"
#include "query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

using namespace norva;

namespace {

struct BadInput
{
    QString message;
};

void bind(db::Query& q, const QString& assignment)
{
    if (!assignment.contains(u'='))
        throw BadInput{QStringLiteral("parameter without a value: %1").arg(assignment)};
    const QString name = assignment.section(u'=', 0, 0);
    const QString value = assignment.section(u'=', 1);
    if (value.startsWith(QLatin1String("t:"))) {
        q.paramByName(name).setText(value.mid(2));
        return;
    }
    if (const QDate date = parseDateArgument(value); date.isValid()) {
        q.paramByName(name).setDate(date);
        return;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        throw BadInput{QStringLiteral("%1: not a date, a number or t:TEXT: %2").arg(name, value)};
    q.paramByName(name).setFloat(number);
}

} // namespace

int main(int argc, char** argv)
{
    norva::keepHeapForLongReads();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.size() < 4 ? QString() : args[3];
    if (mode != QLatin1String("fetch") && mode != QLatin1String("count") &&
        mode != QLatin1String("plan")) {
        std::fprintf(stderr, "usage: norva-sql-time TARGET FILE fetch|count|plan [NAME=VALUE...]\n");
        return 2;
    }
    QFile file(args[2]);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args[2]), qPrintable(file.errorString()));
        return 2;
    }
    QString sql = QString::fromUtf8(file.readAll());
    if (args[3] == QLatin1String("count"))
        sql = QStringLiteral("SELECT COUNT(*) FROM (\n") + sql + QStringLiteral("\n) X");
    const bool server = args[1].startsWith(QLatin1String("postgres"));
    if (mode == QLatin1String("plan"))
        sql = (server ? QStringLiteral("EXPLAIN (ANALYZE, BUFFERS, TIMING OFF) ")
                      : QStringLiteral("EXPLAIN QUERY PLAN ")) +
              sql;
    try {
        db::Database d;
        openTarget(d, args[1]);
        db::Query q(&d);
        q.setUniDirectional(true);
        q.setSqlText(sql);
        for (qsizetype i = 4; i < args.size(); ++i)
            bind(q, args[i]);
        QElapsedTimer t;
        t.start();
        q.open();
        const double opened = double(t.elapsed()) / 1000.0;
        qint64 rows = 0;
        for (; !q.eof(); q.next()) {
            ++rows;
            if (mode != QLatin1String("plan"))
                continue;
            QStringList fields;
            for (int i = 0; i < q.fieldCount(); ++i)
                fields << q.field(i).asString();
            std::printf("%s\n", qPrintable(fields.join(u'\t')));
        }
        std::printf("open %.2f s, all rows %.2f s, %lld rows\n", opened,
                    double(t.elapsed()) / 1000.0, static_cast<long long>(rows));
        return 0;
    } catch (const BadInput& e) {
        std::fprintf(stderr, "%s\n", e.message.toLocal8Bit().constData());
        return 2;
    } catch (const db::DatabaseError& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}
