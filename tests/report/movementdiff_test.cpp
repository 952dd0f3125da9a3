// The same generated plant in SQLite and in PostgreSQL gives the same report,
// byte for byte, for several filter combinations.

#include "csvexport.h"
#include "demogenerator.h"
#include "movementreport.h"
#include "query.h"
#include "testsupport.h"

#include <QBuffer>

using namespace norva;
using namespace norva::report;

namespace {

// Six filter sets, each starting from base; f is reset to base before every variant, so no flag
// from the previous variant carries into the next.
QList<MovementFilters> combinations()
{
    MovementFilters base;
    base.empresaTexto = QStringLiteral("<Todas>");
    base.dataInicial = QDate(2026, 4, 1);
    base.dataFinal = QDate(2026, 6, 30);
    base.dataBase = QDate(2026, 6, 30);
    QList<MovementFilters> list;
    list << base;
    MovementFilters f = base;
    f.quebraCamara = true;
    f.semRastreabilidade = true;
    list << f;
    f = base;
    f.layoutRomaneio = true;
    f.quebraFamilia = false;
    list << f;
    f = base;
    f.mixProduto = true;
    f.mix = 1;
    f.empresa = 1;
    list << f;
    f = base;
    f.quebraCamara = true;
    f.camara = 2;
    f.destino = 160;
    list << f;
    f = base;
    f.familia = 30;
    f.produto = QStringLiteral("1208");
    list << f;
    return list;
}

// The CSV of every combination, run on the database given by server.
QStringList reports(const QString& server, const QList<MovementFilters>& list)
{
    // Opens the database named by server, which is a SQLite folder path or a PostgreSQL URI.
    db::Database d;
    d.setParams({QStringLiteral("SERVER NAME=") + server});
    d.open();
    {
        // The setup statement runs in its own scope, so the query object is gone before the demo
        // data is generated.
        db::Query nls(&d);
        nls.setSqlText(QStringLiteral("BEGIN NORVA.SET_NLS_PARAMETERS; END;"));
        nls.execSql();
    }
    // A fixed seed and box count give both databases the same generated plant; the end date
    // matches the filters' final date.
    demo::Options o;
    o.boxes = 4000;
    o.seed = 3;
    o.endDate = QDate(2026, 6, 30);
    demo::generate(d.connection(), o);
    QStringList out;
    MovementReportRun run;
    run.setUniDirectional(true);
    for (const MovementFilters& f : list) {
        run.run(f);
        // A fresh buffer per combination keeps each CSV text to that run alone.
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        MovementRows rows = run.rows();
        writeCsv(rows, buf);
        out << QString::fromUtf8(buf.data());
    }
    return out;
}

} // namespace

TEST(MovementReport, SqliteAndPostgresGiveTheSameRows)
{
    test::SqliteFolder lite;
    test::PgDatabase pg;
    const QList<MovementFilters> list = combinations();
    const QStringList a = reports(lite.path(), list);
    const QStringList b = reports(pg.uri(), list);
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
        // Lines are split on CRLF; fewer than four pieces is counted as an empty listing.
        const QStringList la = a[i].split(QStringLiteral("\r\n"));
        const QStringList lb = b[i].split(QStringLiteral("\r\n"));
        EXPECT_GT(la.size(), 3) << "combination " << i << " lists nothing";
        EXPECT_EQ(la.size(), lb.size()) << "combination " << i;
        // Lines are compared up to the shorter list; the size mismatch is already reported above.
        for (int l = 0; l < std::min(la.size(), lb.size()); ++l)
            if (la[l] != lb[l]) {
                ADD_FAILURE() << "combination " << i << " line " << l
                              << "\n  sqlite:   " << la[l].toStdString()
                              << "\n  postgres: " << lb[l].toStdString();
                // Only the first differing line of each combination is reported.
                break;
            }
    }
}
