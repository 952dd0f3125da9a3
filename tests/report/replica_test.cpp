// Reports from servers that may not be written: a plant generated on the
// primary, replayed by its streaming hot standby (NORVA_TEST_PG_STANDBY_URI,
// started beside the test server by scripts/start-postgres.sh), and read
// there with every kind of filter, eight runs at once and a lookup search;
// and on the primary as a role with SELECT grants only. Every output equals
// the primary's.

#include "database.h"
#include "demogenerator.h"
#include "lookupquery.h"
#include "query.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>
#include <memory>
#include <set>

using namespace norva;

namespace {

// Batch size used by `runAll`, and also the "eight at once" that the first test names.
constexpr int kTogether = 8;

QString standbyServerUri()
{
    return qEnvironmentVariable("NORVA_TEST_PG_STANDBY_URI");
}

// Replaces only the path of the server URI, so its host, user and options carry over to the named
// database.
QString onServer(const QString& serverUri, const QString& database)
{
    QUrl url(serverUri);
    url.setPath(u'/' + database);
    return url.toString();
}

std::unique_ptr<db::Database> connect(const QString& name, const QString& server)
{
    auto d = std::make_unique<db::Database>();
    d->setDatabaseName(name);
    d->setParams({QStringLiteral("SERVER NAME=") + server});
    d->open();
    return d;
}

// Returns the first column of the first row, or an empty string when there are no rows. Callers
// treat an empty result as failure.
QString value(db::Database& d, const QString& sql)
{
    db::Query q(&d);
    q.setSqlText(sql);
    q.open();
    return q.eof() ? QString() : q.field(0).asString();
}

void exec(db::Database& d, const QString& sql)
{
    db::Query q(&d);
    q.setSqlText(sql);
    q.execSql();
}

struct Result
{
    // Stays -1 when the process did not end normally, so a crash never looks like exit code 0.
    int code = -1;
    QByteArray out;
    QString err;
};

// Runs the batch program with each argument list, at most kTogether at once.
QList<Result> runAll(const QList<QStringList>& runs)
{
    QList<Result> results;
    // Starts up to `kTogether` processes, then waits for them in start order, up to five minutes
    // each. Results are therefore appended in the same order as `runs`, so `results[k]` belongs to
    // `runs[k]`.
    for (qsizetype start = 0; start < runs.size(); start += kTogether) {
        std::vector<std::unique_ptr<QProcess>> procs;
        for (qsizetype i = start; i < runs.size() && i < start + kTogether; ++i) {
            procs.push_back(std::make_unique<QProcess>());
            procs.back()->start(QStringLiteral(NORVA_BATCH_PATH), runs[i]);
        }
        for (auto& p : procs) {
            p->waitForFinished(300000);
            Result r;
            r.code = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
            r.out = p->readAllStandardOutput();
            r.err = QString::fromUtf8(p->readAllStandardError());
            results << r;
        }
    }
    return results;
}

// The plant, its report runs with every kind of filter and their output on
// the primary, made once for the suite.
class Replica : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pg = new test::PgDatabase(true);
        {
            // The generator's connection is scoped, so it is released before the other connections
            // open.
            auto c = db::openPostgres(s_pg->uri(), {}, {});
            demo::Options o;
            o.boxes = 1500;
            o.endDate = QDate(2026, 6, 30);
            demo::generate(*c, o);
        }
        auto d = connect(QStringLiteral("codes"), s_pg->uri());
        // `MIN`/`MAX` return one row even on an empty table, so a missing code shows up as an
        // empty string.
        const QString list =
            value(*d, QStringLiteral("SELECT MIN(P.SEQUENCIAL_ROMANEIO) FROM NORVA_VEN.PEDIDO P "
                                     "WHERE P.DATA_FATURAMENTO >= TO_DATE('2026-05-01', "
                                     "'YYYY-MM-DD')"));
        const QString family =
            value(*d, QStringLiteral("SELECT MIN(CODIGO_FAMILIA) FROM NORVA_PCP.FAMILIA"));
        const QString product =
            value(*d, QStringLiteral("SELECT MIN(CODIGO_PRODUTO) FROM NORVA_VEN.PRODUTO"));
        const QString mix =
            value(*d, QStringLiteral("SELECT MIN(ID_PRODUTO_MIX) FROM NORVA_VEN.PRODUTO_MIX"));
        const QString country =
            value(*d, QStringLiteral("SELECT MAX(CODIGO_PAIS) FROM NORVA_FIS.PAIS"));
        const QString chamber =
            value(*d, QStringLiteral("SELECT MIN(NUMERO_CAMARA) FROM NORVA_MAT.CAMARA"));
        // A fatal assertion here returns from `SetUpTestSuite`, which leaves `s_expected` short.
        for (const QString& code : {list, family, product, mix, country, chamber})
            ASSERT_FALSE(code.isEmpty());
        // `--from` is written day-first while the other two dates are ISO, so the batch program
        // receives both forms.
        const QStringList period = {QStringLiteral("--from"),      QStringLiteral("01/04/2026"),
                                    QStringLiteral("--to"),        QStringLiteral("2026-06-30"),
                                    QStringLiteral("--base-date"), QStringLiteral("2026-06-30"),
                                    QStringLiteral("--quiet")};
        const auto opt = [](const char* name, const QString& v) {
            return QStringList{QString::fromLatin1(name), v};
        };
        // Indices matter elsewhere: 8 is the filtered shipping list, 9 adds its layout, and the
        // role test runs 0, 1, 8 and 9.
        s_filters = {
            {},
            opt("--company", QStringLiteral("1")),
            opt("--family", family),
            opt("--product", product),
            opt("--mix", mix),
            opt("--destination", country),
            opt("--chamber", chamber) << QStringLiteral("--chamber-break"),
            opt("--shipping-list", list),
            opt("--shipping-list", list) << QStringLiteral("--filter-shipping-list"),
            opt("--shipping-list", list) << QStringLiteral("--filter-shipping-list")
                                         << QStringLiteral("--shipping-list-layout"),
            QStringList{QStringLiteral("--no-family-break"),
                        QStringLiteral("--without-traceability")},
        };
        for (QStringList& f : s_filters)
            f = period + f;
        // `s_expected[i]` holds the primary's output for `s_filters[i]`, because `runAll` keeps
        // the order of the runs.
        const QList<Result> primary = runAll(runsOn(s_pg->uri()));
        for (const Result& r : primary) {
            ASSERT_EQ(r.code, 0) << r.err.toStdString();
            s_expected << r.out;
        }
        // More than one newline means the filtered shipping-list output has at least two lines.
        EXPECT_GT(s_expected[8].count('\n'), 1) << "the shipping list has boxes";
    }

    static void TearDownTestSuite()
    {
        delete s_pg;
        s_pg = nullptr;
    }

    // With `which` empty every filter runs. Otherwise only the listed indices run, always in
    // `s_filters` order and each at most once.
    static QList<QStringList> runsOn(const QString& target, const QList<int>& which = {})
    {
        QList<QStringList> runs;
        for (qsizetype i = 0; i < s_filters.size(); ++i)
            if (which.isEmpty() || which.contains(int(i)))
                runs << (QStringList{QStringLiteral("--db"), target} + s_filters[i]);
        return runs;
    }

    // The runs (all, or those listed) on target give the primary's output.
    static void expectPrimaryOutput(const QString& target, QList<int> which = {})
    {
        // Results follow ascending filter index, so `which` must be ascending and free of
        // duplicates for `which[k]` to name the run of `results[k]`.
        const QList<Result> results = runAll(runsOn(target, which));
        // An empty `which` is filled in only after the runs, so that it names every index for the
        // comparison.
        if (which.isEmpty())
            for (int i = 0; i < s_filters.size(); ++i)
                which << i;
        for (qsizetype k = 0; k < results.size(); ++k) {
            const int i = which[k];
            EXPECT_EQ(results[k].code, 0)
                << s_filters[i].join(u' ').toStdString() << ": " << results[k].err.toStdString();
            EXPECT_EQ(results[k].out, s_expected[i]) << s_filters[i].join(u' ').toStdString();
        }
    }

    // The plant's database on the standby, once the standby has replayed
    // everything the primary wrote so far.
    static QString standbyDatabase()
    {
        const QString server = standbyServerUri();
        // The tests skip before calling this when the variable is unset, so an empty return means
        // failure.
        if (server.isEmpty())
            return {};
        auto primary = connect(QStringLiteral("primary"), s_pg->uri());
        // The primary's current WAL position is taken after the plant was written, and the standby
        // is polled every 100 ms until its replay position reaches it.
        const QString lsn =
            value(*primary, QStringLiteral("SELECT CAST(pg_current_wal_lsn() AS text)"));
        auto standby = connect(QStringLiteral("standby"), server);
        // `pg_is_in_recovery` returning "true" confirms the server is a standby and not a second
        // primary.
        EXPECT_EQ(value(*standby, QStringLiteral("SELECT CAST(pg_is_in_recovery() AS text)")),
                  QStringLiteral("true"));
        QElapsedTimer t;
        t.start();
        const QString replayed =
            QStringLiteral("SELECT CAST(pg_last_wal_replay_lsn() >= CAST('%1' AS pg_lsn) AS text)")
                .arg(lsn);
        while (value(*standby, replayed) != QLatin1String("true")) {
            // After 120000 ms, or two minutes, the test fails and returns empty, which makes the
            // caller's `ASSERT_FALSE` stop the test.
            if (t.elapsed() > 120000) {
                ADD_FAILURE() << "the standby did not replay the plant in two minutes";
                return {};
            }
            QThread::msleep(100);
        }
        // The standby holds the same database name as the primary's test database.
        return onServer(server, s_pg->name());
    }

    static test::PgDatabase* s_pg;
    static QList<QStringList> s_filters;
    static QList<QByteArray> s_expected;
};

test::PgDatabase* Replica::s_pg = nullptr;
QList<QStringList> Replica::s_filters;
QList<QByteArray> Replica::s_expected;

TEST_F(Replica, EveryFilterEightAtOnceOnTheStandbyGivesThePrimarysRows)
{
    if (standbyServerUri().isEmpty())
        GTEST_SKIP() << "NORVA_TEST_PG_STANDBY_URI is not set (scripts/start-postgres.sh sets it)";
    const QString standby = standbyDatabase();
    ASSERT_FALSE(standby.isEmpty());
    {
        auto d = connect(QStringLiteral("Data_Base"), standby);
        // The test expects a connection on the standby to keep its session rows in memory.
        EXPECT_TRUE(d->connection().keepsSessionRowsInMemory());
    }
    // Runs all eleven filter lists on the standby and compares each with the primary's bytes.
    expectPrimaryOutput(standby);
}

TEST_F(Replica, LookupSearchOnTheStandbyFindsThePrimarysRows)
{
    if (standbyServerUri().isEmpty())
        GTEST_SKIP() << "NORVA_TEST_PG_STANDBY_URI is not set (scripts/start-postgres.sh sets it)";
    const QString standby = standbyDatabase();
    ASSERT_FALSE(standby.isEmpty());
    // The column aliases are quoted, so the search field must be named with its exact case and
    // accents.
    const QString products = QStringLiteral(
        "SELECT CODIGO_PRODUTO AS \"Código\", DESCRICAO AS \"Descrição\" FROM NORVA_VEN.PRODUTO");
    auto search = [&](const QString& server) {
        auto d = connect(QStringLiteral("Data_Base"), server);
        db::Query q(d.get());
        q.setSql(lookup::framedSql(products));
        q.open();
        const QString field = QStringLiteral("Descrição");
        // Searches the description for entries containing "a", with the `Upper` case choice,
        // through the same lookup helpers on each server.
        lookup::runSearch(q,
                          lookup::searchCondition(field, lookup::columnKind(q.fieldByName(field)),
                                                  QStringLiteral("Contendo"),
                                                  lookup::CaseChoice::Upper, QStringLiteral("a")));
        // Collecting the codes in a set makes the comparison ignore row order.
        std::set<qlonglong> codes;
        for (q.first(); !q.eof(); q.next())
            codes.insert(q.field(0).asInteger());
        return codes;
    };
    const std::set<qlonglong> onPrimary = search(s_pg->uri());
    // Without this check, two empty results would compare equal and the test would prove nothing.
    EXPECT_FALSE(onPrimary.empty());
    EXPECT_EQ(search(standby), onPrimary);
}

TEST_F(Replica, RoleWithSelectGrantsOnlyGivesThePrimarysRows)
{
    // The random suffix gives each test run its own role name.
    const QString role =
        QStringLiteral("norva_relatorio_%1").arg(QRandomGenerator::global()->generate());
    auto admin = connect(QStringLiteral("admin"), s_pg->uri());
    const QString schemas =
        QStringLiteral("norva, norva_fis, norva_ven, norva_pcp, norva_mat, norva_pec, ora");
    // The role has no password; the test connects by putting only its user name into the primary's
    // URI.
    exec(*admin, QStringLiteral("CREATE ROLE %1 LOGIN").arg(role));
    // The destructor runs on any exit from the test. `DROP OWNED BY` also revokes the role's
    // grants, which lets `DROP ROLE` succeed. Errors are swallowed because a destructor must not
    // throw.
    struct Drop
    {
        db::Database& admin;
        QString role;
        ~Drop()
        {
            try {
                exec(admin, QStringLiteral("DROP OWNED BY %1").arg(role));
                exec(admin, QStringLiteral("DROP ROLE %1").arg(role));
            } catch (...) {
            }
        }
    } drop{*admin, role};
    // `GRANT SELECT ON ALL TABLES` covers only the tables that exist at this point. Nothing here
    // grants any right to write.
    exec(*admin, QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schemas, role));
    exec(*admin,
         QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO %2").arg(schemas, role));
    // The role sees the companies that the tests' own user sees.
    exec(*admin, QStringLiteral("INSERT INTO NORVA.PERMISSAO_USUARIO_EMPRESA (USUARIO, "
                                "CODIGO_EMPRESA) SELECT UPPER('%1'), CODIGO_EMPRESA FROM "
                                "NORVA.PERMISSAO_USUARIO_EMPRESA WHERE UPPER(USUARIO) = "
                                "UPPER(session_user)")
                     .arg(role));
    // The host and database of the primary are kept; only the user changes to the new role.
    QUrl url(s_pg->uri());
    url.setUserName(role);
    // All companies, one company, and the shipping-list filter, which keeps
    // its selection rows in the connection.
    expectPrimaryOutput(url.toString(), {0, 1, 8, 9});
}

} // namespace
