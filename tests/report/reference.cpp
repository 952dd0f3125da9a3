/*
 * Builds two CSV texts of the movement report and compares them. `referenceCsv` loads the
 * reference SQL file and sets its date and shipping-list blocks. It then copies every parameter
 * the run bound in `Q_Relatorio` and sends the statement through `writeCsv`. `runCsv` sends the
 * run's own rows through the `writeCsv` overload for rows. `csvDifference` compares the two texts
 * line by line and parses only the lines that differ.
 */
#include "reference.h"

#include "csvexport.h"
#include "databasehelpers.h"
#include "query.h"

#include <QBuffer>
#include <QFile>
#include <cmath>

namespace norva::test {

namespace {

// Splits one CSV line and treats a doubled quote inside a quoted cell as one literal quote. For
// example, `a,"b,""c"""` gives `a` and `b,"c"`. An empty line gives one empty cell.
QStringList splitCsv(const QString& line)
{
    QStringList out;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            out << cell;
            cell.clear();
        } else {
            cell += c;
        }
    }
    out << cell;
    return out;
}

// The tolerance is relative to `x`, with a floor of 1.0. So 1000 and 1000.0000005 differ by 5e-7,
// which is within 1e-6 and counts as the same. Text cells match only when they are exactly equal.
bool sameCell(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    bool okA = false;
    bool okB = false;
    const double x = a.toDouble(&okA);
    const double y = b.toDouble(&okB);
    return okA && okB && std::fabs(x - y) <= 1e-9 * std::max(1.0, std::fabs(x));
}

} // namespace

QString referenceCsv(report::MovementReportRun& run, const report::MovementFilters& f)
{
    QFile file(QStringLiteral(NORVA_REFERENCE_SQL));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(reference statement not found)");
    db::Query q;
    q.setSqlText(QString::fromUtf8(file.readAll()));
    // The date and base-date blocks are always passed true, while the shipping-list block follows
    // `f.filtraRomaneio`.
    AlternaBlocosSql(q, {QStringLiteral("P_FILTRA_DATA")}, true);
    AlternaBlocosSql(q, {QStringLiteral("P_FILTRA_DATA_BASE")}, true);
    AlternaBlocosSql(q, {QStringLiteral("P_FILTRA_ROMANEIO")}, f.filtraRomaneio);
    // The run leaves its chamber condition out when it holds for every box;
    // the statement then gets the break as chosen and no chamber.
    const QStringList runParams = run.Q_Relatorio().paramNames();
    // Every name the run bound takes the run's value. Of the names the run lacks, only
    // `QUEBRA_CAMARA` and `ID_CAMARA` get a value, and any other name is left as the statement has
    // it.
    for (const QString& name : q.paramNames()) {
        if (runParams.contains(name))
            q.paramByName(name).setValue(run.Q_Relatorio().paramByName(name).value());
        else if (name == QLatin1String("QUEBRA_CAMARA"))
            q.paramByName(name).setFloat(f.quebraCamara ? 1 : 0);
        else if (name == QLatin1String("ID_CAMARA"))
            q.paramByName(name).setFloat(0);
    }
    q.setUniDirectional(true);
    q.open();
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    // Both texts go through `writeCsv`, so differences in formatting cannot account for a
    // mismatch.
    report::writeCsv(q, buf);
    return QString::fromUtf8(buf.data());
}

QString runCsv(report::MovementReportRun& run)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    report::MovementRows rows = run.rows();
    report::writeCsv(rows, buf);
    return QString::fromUtf8(buf.data());
}

QString csvDifference(const QString& expected, const QString& actual)
{
    // A trailing CRLF produces a final empty element on both sides, so it does not upset the line
    // count.
    const QStringList e = expected.split(QStringLiteral("\r\n"));
    const QStringList a = actual.split(QStringLiteral("\r\n"));
    // Lines with identical text are skipped without parsing. The reported line number starts at
    // zero.
    for (qsizetype l = 0; l < std::min(e.size(), a.size()); ++l) {
        if (e[l] == a[l])
            continue;
        const QStringList ce = splitCsv(e[l]);
        const QStringList ca = splitCsv(a[l]);
        bool same = ce.size() == ca.size();
        for (qsizetype c = 0; same && c < ce.size(); ++c)
            same = sameCell(ce[c], ca[c]);
        if (!same)
            return QStringLiteral("line %1\n  statement: %2\n  run:       %3")
                .arg(l)
                .arg(e[l], a[l]);
    }
    // A difference in line count is reported only after all the shared lines have matched.
    if (e.size() != a.size())
        return QStringLiteral("%1 lines from the statement, %2 from the run")
            .arg(e.size())
            .arg(a.size());
    return {};
}

} // namespace norva::test
