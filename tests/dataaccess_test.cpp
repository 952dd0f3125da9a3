// The connection and query contract on both real backends.

#include "errors.h"
#include "query.h"
#include "schema.h"
#include "target.h"
#include "testsupport.h"
#include "value.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>

using namespace norva;
using namespace norva::db;
using norva::test::BackendTest;

namespace {

class DataAccess : public BackendTest
{
protected:
    void exec(const QString& sql)
    {
        Query q(m_db.get());
        q.setSqlText(sql);
        q.execSql();
    }
    QVariant scalar(const QString& sql)
    {
        Query q(m_db.get());
        q.setSqlText(sql);
        q.open();
        return q.eof() ? QVariant() : q.field(0).value();
    }
};

} // namespace

TEST(DatabaseParams, NamesMatchWithoutCaseAndTheListIsReplacedWhole)
{
    Database d;
    d.setParams({QStringLiteral("SERVER NAME=/x"), QStringLiteral("default company=7"),
                 QStringLiteral("EMPTY=")});
    EXPECT_EQ(d.paramValue(QStringLiteral("server name")), QStringLiteral("/x"));
    EXPECT_EQ(d.paramValue(QStringLiteral("DEFAULT COMPANY")), QStringLiteral("7"));
    EXPECT_TRUE(d.hasParam(QStringLiteral("empty")));
    EXPECT_EQ(d.paramValue(QStringLiteral("missing")), QString());
    d.setParams({QStringLiteral("A=1")});
    EXPECT_FALSE(d.hasParam(QStringLiteral("SERVER NAME")));
    EXPECT_EQ(Database::find(QStringLiteral("data_base")), &d);
}

TEST(CellValues, IsoDatesParseOnlyWhenWellFormed)
{
    struct Case
    {
        const char* text;
        QDateTime expected; // invalid: not a date
    };
    const Case cases[] = {
        {"2024-03-05", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
        {"2024-03-05 13:14", QDateTime(QDate(2024, 3, 5), QTime(13, 14))},
        {"2024-03-05T13:14:15", QDateTime(QDate(2024, 3, 5), QTime(13, 14, 15))},
        {"2024-03-05 13:14:15.5", QDateTime(QDate(2024, 3, 5), QTime(13, 14, 15, 500))},
        {"2024-03-05 13:14:15.123456", QDateTime(QDate(2024, 3, 5), QTime(13, 14, 15, 123))},
        {"2024-02-30", {}},
        {"2024-03-05 25:00", {}},
        {"2024-03-05 13:14:15.", QDateTime(QDate(2024, 3, 5), QTime(13, 14, 15))},
        {"2024-3-05", {}},
        {"BR05229975", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const QByteArray b(c.text);
        EXPECT_EQ(parseIsoDateTime(b.constData(), b.size()), c.expected) << c.text;
        EXPECT_EQ(parseIsoDateTime(QString::fromLatin1(b)), c.expected) << c.text;
    }
    // Digits of other scripts are not ISO digits.
    EXPECT_FALSE(parseIsoDateTime(QStringLiteral("٢٠٢٤-03-05")).isValid());
}

TEST(CellValues, MemoAnswersOnlyForTheSameBytesInTheSameColumn)
{
    CellMemo memo(2);
    const QByteArray a("Paleta"), b("Paletas");
    EXPECT_EQ(memo.find(0, a.constData(), a.size()), nullptr);
    memo.store(0, a.constData(), a.size(), QStringLiteral("Paleta"));
    ASSERT_NE(memo.find(0, a.constData(), a.size()), nullptr);
    EXPECT_EQ(*memo.find(0, a.constData(), a.size()), QVariant(QStringLiteral("Paleta")));
    EXPECT_EQ(memo.find(0, b.constData(), b.size()), nullptr);
    EXPECT_EQ(memo.find(0, a.constData(), 3), nullptr);
    EXPECT_EQ(memo.find(1, a.constData(), a.size()), nullptr);

    // Dates are shared between columns; anything else is not a date.
    const QByteArray d("2026-02-21 16:09:39");
    const QVariant first = memo.dateTime(d.constData(), d.size());
    EXPECT_EQ(first.toDateTime(), QDateTime(QDate(2026, 2, 21), QTime(16, 9, 39)));
    EXPECT_EQ(memo.dateTime(d.constData(), d.size()), first);
    for (int i = 0; i < 6; ++i) { // more dates than the memo keeps
        const QByteArray other = "2026-02-0" + QByteArray::number(i + 1);
        EXPECT_EQ(memo.dateTime(other.constData(), other.size()).toDateTime().date(),
                  QDate(2026, 2, i + 1));
    }
    EXPECT_EQ(memo.dateTime(d.constData(), d.size()), first);
    EXPECT_FALSE(memo.dateTime(a.constData(), a.size()).isValid());
}

TEST(DatabaseConnect, BadTargetsNameTheTargetButNeverThePassword)
{
    QTemporaryDir tmp;
    const QString missing = tmp.path() + QStringLiteral("/nao-existe");
    struct Case
    {
        QString server;
        QString mustContain;
    };
    const QString uri = norva::test::pgServerUri();
    const Case cases[] = {
        {missing, missing},
        {tmp.path(), tmp.path()},
        {QStringLiteral("postgresql://postgres:S3cretPw@127.0.0.1:1/nowhere"),
         QStringLiteral("127.0.0.1")},
        {norva::test::pgUriFor(QStringLiteral("no_such_database_xyz")),
         QStringLiteral("no_such_database_xyz")},
    };
    for (const Case& c : cases) {
        Database d;
        d.setParams(
            {QStringLiteral("SERVER NAME=") + c.server, QStringLiteral("PASSWORD=S3cretPw")});
        try {
            d.open();
            ADD_FAILURE() << "connected to " << c.server.toStdString();
        } catch (const ConnectionError& e) {
            EXPECT_TRUE(e.message().contains(c.mustContain)) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QStringLiteral("S3cretPw")));
        }
        EXPECT_FALSE(d.isConnected());
    }
    EXPECT_FALSE(uri.isEmpty());
}

TEST(DatabaseTargets, ConnectionStringsAreNoFoldersAndPasswordsAreMasked)
{
    struct Case
    {
        const char* text;
        TargetKind kind;
        const char* masked; // maskSecrets(text)
    };
    const Case cases[] = {
        {"demo-db", TargetKind::Folder, "demo-db"},
        {"/srv/norva/dados", TargetKind::Folder, "/srv/norva/dados"},
        {"pasta:com:dois-pontos", TargetKind::Folder, "pasta:com:dois-pontos"},
        {"postgresql://u:Pw1@h/db", TargetKind::PostgresUri, "postgresql://u:***@h/db"},
        {"postgres://u@h:5432/db?password=Pw1&sslmode=disable", TargetKind::PostgresUri,
         "postgres://u@h:5432/db?password=***&sslmode=disable"},
        {"postgresql://u@h/db", TargetKind::PostgresUri, "postgresql://u@h/db"},
        {"postgresql:/u:Pw1@h/db", TargetKind::ConnectionString, "postgresql:/u:***@h/db"},
        {"postgresq://u:Pw1@h/db", TargetKind::ConnectionString, "postgresq://u:***@h/db"},
        {"postgresql:u@h/db", TargetKind::ConnectionString, "postgresql:***@h/db"},
        {"pgsql://h/db", TargetKind::ConnectionString, "pgsql://h/db"},
        {"host=h password=Pw1 dbname=x", TargetKind::ConnectionString,
         "host=h password=*** dbname=x"},
        {"host=h password='P w\\'1' dbname=x", TargetKind::ConnectionString,
         "host=h password=*** dbname=x"},
        {"dbname=x user=u", TargetKind::ConnectionString, "dbname=x user=u"},
        {"u:Pw1@h", TargetKind::ConnectionString, "u:***@h"},
        {"PASSWORD=Pw1", TargetKind::ConnectionString, "PASSWORD=***"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(targetKind(text), c.kind) << c.text;
        EXPECT_EQ(maskSecrets(text), QString::fromUtf8(c.masked)) << c.text;
    }
    // Messages mask passwords wherever they stand.
    EXPECT_EQ(maskSecrets(QStringLiteral("Pasta não encontrada: postgresql:/u:Pw1@h/db; "
                                         "PGPASSWORD=Pw2 SET ROLE r IDENTIFIED BY Pw3")),
              QStringLiteral("Pasta não encontrada: postgresql:/u:***@h/db; PGPASSWORD=*** SET "
                             "ROLE r IDENTIFIED BY ***"));
    EXPECT_EQ(
        QString::fromStdString(
            DatabaseError(QStringLiteral("x postgresq://u:Pw1@h"), QStringLiteral("1")).what()),
        QStringLiteral("x postgresq://u:***@h"));
}

TEST(DatabaseTargets, AConnectionStringNeverBecomesAFolder)
{
    QTemporaryDir cwd;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));
    struct Back
    {
        QString path;
        ~Back() { QDir::setCurrent(path); }
    } back{previous};
    for (const char* text :
         {"postgresql:/u:Pw1@h/db", "postgresq://u:Pw1@h/db", "host=h password=Pw1 dbname=x"}) {
        const QString target = QString::fromUtf8(text);
        for (const bool create : {false, true}) {
            try {
                openSqlite(target, {}, create);
                ADD_FAILURE() << text << ": opened";
            } catch (const ConnectionError& e) {
                EXPECT_EQ(e.code(), QLatin1String("NVDB-TARGET")) << text;
                EXPECT_FALSE(e.message().contains(QStringLiteral("Pw1"))) << text;
                EXPECT_TRUE(e.message().contains(QStringLiteral("texto de conexão"))) << text;
            }
        }
        Database d;
        d.setParams({QStringLiteral("SERVER NAME=") + target});
        EXPECT_THROW(d.open(), ConnectionError) << text;
    }
    EXPECT_TRUE(QDir(cwd.path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

TEST(DatabaseConnect, AnIncompleteFolderIsRefusedAndNothingIsCreated)
{
    // A complete database to take parts from.
    norva::test::SqliteFolder complete;
    auto copyOf = [&](const QDir& into, const QStringList& files) {
        for (const QString& f : files)
            ASSERT_TRUE(QFile::copy(QDir(complete.path()).filePath(f), into.filePath(f)))
                << f.toStdString();
    };
    const QStringList all = {QStringLiteral("NORVA.db"),     QStringLiteral("NORVA_FIS.db"),
                             QStringLiteral("NORVA_VEN.db"), QStringLiteral("NORVA_PCP.db"),
                             QStringLiteral("NORVA_MAT.db"), QStringLiteral("NORVA_PEC.db")};
    struct Case
    {
        const char* name;
        QStringList files;   // copied from the complete database
        bool withoutMark;    // the mark of a finished creation removed
        const char* message; // what the error says is missing
        const char* code;
    };
    const Case cases[] = {
        {"empty folder", {}, false, "não contém um banco de dados (NORVA.db)", "NVDB-NOTFOUND"},
        {"only NORVA.db",
         {QStringLiteral("NORVA.db")},
         false,
         "faltam NORVA_FIS.db, NORVA_VEN.db, NORVA_PCP.db, NORVA_MAT.db, NORVA_PEC.db",
         "NVDB-INCOMPLETE"},
        {"one file missing", all.mid(0, 5), false, "falta NORVA_PEC.db", "NVDB-INCOMPLETE"},
        {"unfinished creation", all, true, "a criação do banco não terminou", "NVDB-INCOMPLETE"},
    };
    for (const Case& c : cases) {
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        copyOf(dir, c.files);
        if (c.withoutMark) {
            auto conn = openSqlite(tmp.path(), {}, false);
            setDatabaseComplete(*conn, false);
        }
        const QStringList before = dir.entryList(QDir::Files | QDir::Hidden);
        Database d;
        d.setParams({QStringLiteral("SERVER NAME=") + tmp.path()});
        try {
            d.open();
            ADD_FAILURE() << c.name << ": opened";
        } catch (const ConnectionError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message)))
                << c.name << ": " << e.message().toStdString();
            EXPECT_EQ(e.code(), QLatin1String(c.code)) << c.name;
        }
        EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden), before) << c.name;
    }
    // The complete one opens.
    Database d;
    d.setParams({QStringLiteral("SERVER NAME=") + complete.path()});
    EXPECT_NO_THROW(d.open());
}

TEST_P(DataAccess, AfterConnectRunsOnlyWhenConnectingByItself)
{
    int runs = 0;
    auto own = newSession(QStringLiteral("Own"));
    own->setAfterConnect([&](Database&) { ++runs; });
    Query q(own.get());
    q.setSqlText(QStringLiteral("select 1 from dual"));
    q.open(); // connects on demand
    EXPECT_EQ(runs, 1);
    q.close();
    q.open();
    EXPECT_EQ(runs, 1);

    // Adopting a handle runs nothing and never closes the handle.
    Database adopter;
    adopter.setDatabaseName(QStringLiteral("Adopter"));
    adopter.setAfterConnect([&](Database&) { ++runs; });
    NorvaDbHandle h{NORVA_DB_HANDLE_MAGIC, isPostgres() ? NORVA_DB_POSTGRES : NORVA_DB_SQLITE,
                    m_db->connection().nativeHandle(), nullptr};
    adopter.adoptHandle(&h);
    EXPECT_TRUE(adopter.isHandleAdopted());
    EXPECT_THROW(adopter.setParams({}), DatabaseError);
    Query a(&adopter);
    a.setSqlText(QStringLiteral("select 2 from dual"));
    a.open();
    EXPECT_EQ(a.field(0).asInteger(), 2);
    adopter.releaseHandle();
    EXPECT_FALSE(a.isActive()); // data sets close with the handle
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(scalar(QStringLiteral("select 3 from dual")).toLongLong(), 3); // still open

    NorvaDbHandle bad{0, NORVA_DB_SQLITE, m_db->connection().nativeHandle(), nullptr};
    EXPECT_THROW(adopter.adoptHandle(&bad), ConnectionError);
    NorvaDbHandle kind{NORVA_DB_HANDLE_MAGIC, 9, m_db->connection().nativeHandle(), nullptr};
    EXPECT_THROW(adopter.adoptHandle(&kind), ConnectionError);
}

TEST_P(DataAccess, CloseDataSetsClosesEveryOpenQuery)
{
    Query a(m_db.get()), b(m_db.get());
    a.setSqlText(QStringLiteral("select 1 from dual"));
    b.setSqlText(QStringLiteral("select 2 from dual"));
    a.open();
    b.open();
    m_db->closeDataSets();
    EXPECT_FALSE(a.isActive());
    EXPECT_FALSE(b.isActive());
}

TEST_P(DataAccess, ParametersAreReparsedAndMustBeBound)
{
    Query q(m_db.get());
    q.setSql({QStringLiteral("select :A + :b as s"), QStringLiteral("from dual where :a = :A")});
    EXPECT_EQ(q.paramNames(), (QStringList{"A", "b"}));
    q.paramByName(QStringLiteral("a")).setInteger(2);
    EXPECT_THROW(q.paramByName(QStringLiteral("NOPE")), ParameterError);
    try {
        q.open();
        ADD_FAILURE() << "opened with an unbound parameter";
    } catch (const ParameterError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("b")));
    }
    q.paramByName(QStringLiteral("B")).setInteger(3);
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("S")).asInteger(), 5);
    // A new text closes the query; values of names that remain are kept.
    q.setSqlText(QStringLiteral("select :A * 10 as s, '::' c from dual"));
    EXPECT_FALSE(q.isActive());
    EXPECT_EQ(q.paramNames(), QStringList{"A"});
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 20);
    EXPECT_EQ(q.field(1).asString(), QStringLiteral("::")); // literals keep their colons
}

TEST_P(DataAccess, TypedBindingRoundTrips)
{
    struct Case
    {
        QVariant value;
        const char* column;
        FieldType type;
        QVariant expected;
    };
    const QDateTime dt(QDate(2024, 2, 29), QTime(13, 14, 15));
    const Case cases[] = {
        {QVariant::fromValue(qlonglong(42)), "NUMERO", FieldType::Number, qlonglong(42)},
        {QVariant::fromValue(0.125), "NUMERO", FieldType::Number, 0.125},
        {QVariant::fromValue(-7.5), "NUMERO", FieldType::Number, -7.5},
        {QVariant(QDate(2024, 2, 29)), "DATA", FieldType::Date,
         QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {QVariant(dt), "DATA", FieldType::Date, dt},
        {QVariant(QStringLiteral("Carnes Vitória – ação")), "CARACTER", FieldType::Text,
         QStringLiteral("Carnes Vitória – ação")},
        {QVariant(QString()), "CARACTER", FieldType::Text, QVariant()},
        {QVariant(), "NUMERO", FieldType::Number, QVariant()},
    };
    int key = 100;
    for (const Case& c : cases) {
        ++key;
        Query ins(m_db.get());
        ins.setSqlText(QStringLiteral("INSERT INTO NORVA.CLAUSULA_IN (CHAVE, %1) VALUES (:K, :V)")
                           .arg(QLatin1String(c.column)));
        ins.paramByName(QStringLiteral("K")).setInteger(key);
        ins.paramByName(QStringLiteral("V")).setValue(c.value);
        ins.execSql();
        Query sel(m_db.get());
        sel.setSqlText(QStringLiteral("select %1 from NORVA.CLAUSULA_IN where CHAVE = :K")
                           .arg(QLatin1String(c.column)));
        sel.paramByName(QStringLiteral("K")).setInteger(key);
        sel.open();
        ASSERT_FALSE(sel.eof()) << c.column;
        const Field f = sel.fieldByName(QString::fromLatin1(c.column).toLower());
        EXPECT_EQ(f.type(), c.type) << c.column;
        if (!c.expected.isValid()) {
            EXPECT_TRUE(f.isNull()) << c.column;
        } else if (c.type == FieldType::Number) {
            EXPECT_DOUBLE_EQ(f.asFloat(), c.expected.toDouble());
        } else if (c.type == FieldType::Date) {
            EXPECT_EQ(f.asDateTime(), c.expected.toDateTime());
        } else {
            EXPECT_EQ(f.asString(), c.expected.toString());
        }
    }
}

TEST_P(DataAccess, FetchIsLazyAndRecordCountReadsToTheEnd)
{
    Query ins(m_db.get());
    ins.setSqlText(QStringLiteral("INSERT INTO NORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (7, :N)"));
    m_db->startTransaction();
    for (int i = 0; i < 500; ++i) {
        ins.paramByName(QStringLiteral("N")).setInteger(i);
        ins.execSql();
    }
    m_db->commit();
    Query q(m_db.get());
    q.setSqlText(QStringLiteral("select NUMERO from NORVA.CLAUSULA_IN where CHAVE = 7 order by "
                                "NUMERO"));
    q.open();
    EXPECT_FALSE(q.eof());
    EXPECT_EQ(q.field(0).asInteger(), 0);
    q.next();
    EXPECT_EQ(q.field(0).asInteger(), 1);
    EXPECT_EQ(q.fetchedRows(), 2);
    // Rows asked for by position: the server cursor reads no further ahead.
    EXPECT_EQ(q.fetchMoreRows(20), 20);
    EXPECT_EQ(q.fetchedRows(), 22);
    EXPECT_EQ(q.fetchMoreRows(1), 1);
    EXPECT_EQ(q.fetchedRows(), 23);
    EXPECT_EQ(q.recordCount(), 500);
    EXPECT_EQ(q.fetchedRows(), 500);
    q.first();
    int seen = 0;
    while (!q.eof()) {
        EXPECT_EQ(q.field(0).asInteger(), seen);
        ++seen;
        q.next();
    }
    EXPECT_EQ(seen, 500);
    EXPECT_EQ(q.field(0).asInteger(), 499); // Eof keeps the last row current
}

TEST_P(DataAccess, RowsByPositionForGrids)
{
    for (int i = 0; i < 20; ++i)
        exec(QStringLiteral("INSERT INTO NORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (6, %1)").arg(i));
    QStringList events;
    Query q(m_db.get());
    q.setSqlText(QStringLiteral("select NUMERO from NORVA.CLAUSULA_IN where CHAVE = 6 order by 1"));
    QObject::connect(&q, &Query::opened, [&] { events << QStringLiteral("opened"); });
    QObject::connect(&q, &Query::aboutToClose, [&] {
        // The rows are still there when the signal comes.
        events << QStringLiteral("closing %1").arg(q.cachedRowCount());
    });
    q.open();
    EXPECT_EQ(q.cachedRowCount(), 1);
    EXPECT_EQ(q.fetchMoreRows(4), 4);
    EXPECT_EQ(q.cachedRowCount(), 5);
    EXPECT_EQ(q.recNo(), 1); // the current row stays
    EXPECT_EQ(q.cachedValue(3, 0).toLongLong(), 3);
    EXPECT_FALSE(q.cachedValue(5, 0).isValid()); // not read yet
    q.setCachedValue(3, 0, 99);
    q.moveTo(3);
    EXPECT_EQ(q.field(0).asInteger(), 99);
    q.edit(); // a pending edit of the row keeps a value set by position
    q.setCachedValue(3, 0, 98);
    EXPECT_EQ(q.field(0).asInteger(), 98);
    q.moveTo(10); // posts and reads on
    EXPECT_EQ(q.cachedValue(3, 0).toLongLong(), 98);
    EXPECT_EQ(q.recNo(), 11);
    EXPECT_EQ(q.cachedRowCount(), 11);
    q.next();
    EXPECT_EQ(q.field(0).asInteger(), 11);
    q.moveTo(50);
    EXPECT_TRUE(q.eof());
    EXPECT_TRUE(q.isExhausted());
    EXPECT_EQ(q.field(0).asInteger(), 19);
    EXPECT_EQ(q.fetchMoreRows(5), 0);
    EXPECT_THROW(q.setCachedValue(20, 0, 1), DatabaseError);
    q.close();
    q.close();
    EXPECT_EQ(events, (QStringList{QStringLiteral("opened"), QStringLiteral("closing 20")}));
    q.setUniDirectional(true);
    q.open();
    EXPECT_THROW(q.fetchMoreRows(1), DatabaseError);
    EXPECT_THROW(q.moveTo(0), DatabaseError);
}

TEST_P(DataAccess, TwoQueriesStayOpenWhileOtherStatementsRun)
{
    Query a(m_db.get()), b(m_db.get());
    exec(QStringLiteral("INSERT INTO NORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (8, 1)"));
    exec(QStringLiteral("INSERT INTO NORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (8, 2)"));
    a.setSqlText(QStringLiteral("select NUMERO from NORVA.CLAUSULA_IN where CHAVE = 8 order by 1"));
    b.setSqlText(QStringLiteral("select count(*) from NORVA.CLAUSULA_IN"));
    a.open();
    exec(QStringLiteral("INSERT INTO NORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (9, 1)"));
    b.open();
    EXPECT_EQ(b.field(0).asInteger(), 3);
    a.next();
    EXPECT_EQ(a.field(0).asInteger(), 2);
}

TEST_P(DataAccess, FieldsByNameAndCachedUpdates)
{
    exec(QStringLiteral(
        "INSERT INTO NORVA.CLAUSULA_IN (CHAVE, NUMERO, CARACTER) VALUES (5, 1, 'x')"));
    Query q(m_db.get());
    q.setSqlText(QStringLiteral("select CHAVE, CARACTER from NORVA.CLAUSULA_IN where CHAVE = 5"));
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("caracter")).asString(), QStringLiteral("x"));
    EXPECT_THROW(q.fieldByName(QStringLiteral("NOPE")), DatabaseError);
    EXPECT_THROW(q.fieldByName(QStringLiteral("caracter")).setValue(QStringLiteral("y")),
                 DatabaseError);
    q.edit();
    q.fieldByName(QStringLiteral("CARACTER")).setValue(QStringLiteral("edited"));
    q.post();
    EXPECT_EQ(q.fieldByName(QStringLiteral("CARACTER")).asString(), QStringLiteral("edited"));
    q.edit();
    q.fieldByName(QStringLiteral("CARACTER")).setValue(QStringLiteral("dropped"));
    q.cancel();
    EXPECT_EQ(q.fieldByName(QStringLiteral("CARACTER")).asString(), QStringLiteral("edited"));
    // Never written back.
    EXPECT_EQ(scalar(QStringLiteral("select CARACTER from NORVA.CLAUSULA_IN where CHAVE = 5")),
              QVariant(QStringLiteral("x")));
}

TEST_P(DataAccess, ServerErrorsCarryMessageCodeAndStatement)
{
    Query q(m_db.get());
    q.setSqlText(QStringLiteral("select * from NORVA.NAO_EXISTE"));
    try {
        q.open();
        ADD_FAILURE();
    } catch (const StatementError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nao_existe"), Qt::CaseInsensitive))
            << e.message().toStdString();
        EXPECT_EQ(e.code(), isPostgres() ? QStringLiteral("42P01") : QStringLiteral("1"));
        EXPECT_EQ(e.statement(), QStringLiteral("select * from NORVA.NAO_EXISTE"));
    }
    // The password of SET ROLE never reaches the error.
    Query r(m_db.get());
    r.setSqlText(QStringLiteral("SET ROLE NORVA_SESSAO IDENTIFIED BY WRONGPASS123"));
    try {
        r.execSql();
        ADD_FAILURE();
    } catch (const DatabaseError& e) {
        EXPECT_FALSE(e.statement().contains(QStringLiteral("WRONGPASS123")));
        EXPECT_FALSE(e.message().contains(QStringLiteral("WRONGPASS123")));
    }
}

// Oracle's results for the constructs the module's statements use.
TEST_P(DataAccess, OracleConstructsGiveOraclesResults)
{
    struct Case
    {
        const char* sql;
        QVariant expected;
    };
    const Case cases[] = {
        {"SELECT DECODE(NULL,NULL,1,0) FROM DUAL", 1},
        {"SELECT DECODE(2,1,'um',2,'dois','outro') FROM DUAL", QStringLiteral("dois")},
        {"SELECT DECODE(3,1,'um','outro') FROM DUAL", QStringLiteral("outro")},
        {"SELECT 'a'||NULL FROM DUAL", QStringLiteral("a")},
        {"SELECT NULL||NULL FROM DUAL", QVariant()},
        {"SELECT 'x' || 1 || 'y' FROM DUAL", QStringLiteral("x1y")},
        {"SELECT TO_CHAR(1,'09') FROM DUAL", QStringLiteral(" 01")},
        {"SELECT '('||to_char(7,'09')||') '||'Empresa' FROM DUAL", QStringLiteral("( 07) Empresa")},
        {"SELECT NVL(NULL, 5) FROM DUAL", 5},
        {"SELECT LPAD(42,10,'0') FROM DUAL", QStringLiteral("0000000042")},
        {"SELECT SUBSTR('abcdef',0,3) FROM DUAL", QStringLiteral("abc")},
        {"SELECT SUBSTR('abcdef',-2) FROM DUAL", QStringLiteral("ef")},
        {"SELECT SUBSTR('abcdef',2,3) FROM DUAL", QStringLiteral("bcd")},
        {"SELECT SUBSTR('abc',4) FROM DUAL", QVariant()},
        {"SELECT SUBSTR('abc',-5) FROM DUAL", QVariant()},
        {"SELECT SUBSTR('abc',2,0) FROM DUAL", QVariant()},
        {"SELECT SUBSTR(12345,2,2) FROM DUAL", QStringLiteral("23")},
        {"SELECT SUBSTR('ação',2,2) FROM DUAL", QStringLiteral("çã")},
        {"SELECT 'á'||'b'||NULL FROM DUAL", QStringLiteral("áb")},
        {"SELECT 'x'||1.5||'y' FROM DUAL", QStringLiteral("x1.5y")},
        {"SELECT NORVA.PKG_NORVA.GET_EMPRESA FROM DUAL", QVariant()},
    };
    for (const Case& c : cases) {
        const QVariant v = scalar(QString::fromUtf8(c.sql));
        if (!c.expected.isValid())
            EXPECT_TRUE(!v.isValid() || v.isNull())
                << c.sql << " gave " << v.toString().toStdString();
        else if (c.expected.typeId() == QMetaType::Int)
            EXPECT_EQ(v.toLongLong(), c.expected.toLongLong()) << c.sql;
        else
            EXPECT_EQ(v.toString(), c.expected.toString()) << c.sql;
    }
}

TEST_P(DataAccess, DatesTruncSysdateAndEmptyText)
{
    Query q(m_db.get());
    q.setSqlText(QStringLiteral("SELECT TRUNC(:D) T, SYSDATE S, :E E FROM DUAL"));
    q.paramByName(QStringLiteral("D")).setDateTime(QDateTime(QDate(2024, 3, 5), QTime(13, 14, 15)));
    q.paramByName(QStringLiteral("E")).setText(QString());
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("T")).asDateTime(),
              QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(q.fieldByName(QStringLiteral("T")).type(), FieldType::Date);
    const QDateTime s = q.fieldByName(QStringLiteral("S")).asDateTime();
    EXPECT_LT(std::llabs(s.secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_TRUE(q.fieldByName(QStringLiteral("E")).isNull());
}

TEST_P(DataAccess, DeleteWithoutFromAndBlocks)
{
    exec(QStringLiteral("INSERT INTO NORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (3, 1)"));
    exec(QStringLiteral("DELETE NORVA.CLAUSULA_IN WHERE CHAVE = 3"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from NORVA.CLAUSULA_IN")).toLongLong(), 0);

    Query b(m_db.get());
    b.setSqlText(QStringLiteral("BEGIN NORVA.PKG_NORVA.SET_EMPRESA(:empresa); INSERT INTO "
                                "NORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (4, :empresa); END;"));
    b.paramByName(QStringLiteral("empresa")).setFloat(7);
    b.execSql();
    EXPECT_EQ(scalar(QStringLiteral("select NORVA.PKG_NORVA.GET_EMPRESA from dual")).toLongLong(),
              7);
    EXPECT_EQ(
        scalar(QStringLiteral("select NUMERO from NORVA.CLAUSULA_IN where CHAVE = 4")).toLongLong(),
        7);
    exec(QStringLiteral("BEGIN NORVA.SET_NLS_PARAMETERS; END;"));

    // A failing statement undoes the whole block.
    Query f(m_db.get());
    f.setSqlText(QStringLiteral("BEGIN DELETE NORVA.CLAUSULA_IN WHERE CHAVE = 4; "
                                "INSERT INTO NORVA.NAO_EXISTE VALUES (1); END;"));
    EXPECT_THROW(f.execSql(), StatementError);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from NORVA.CLAUSULA_IN where CHAVE = 4"))
                  .toLongLong(),
              1);
}

TEST_P(DataAccess, UpperLowerAreUnicodeAndLikeIsCaseSensitive)
{
    EXPECT_EQ(scalar(QStringLiteral("select upper('ação vitória') from dual")).toString(),
              QStringLiteral("AÇÃO VITÓRIA"));
    EXPECT_EQ(scalar(QStringLiteral("select lower('ÇÃO') from dual")).toString(),
              QStringLiteral("ção"));
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from dual where 'ABC' like 'abc'")).toLongLong(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from dual where '*BDE*X' like '*BDE*%'"))
                  .toLongLong(),
              1);
}

// A statement made slow on purpose (a count over a billion row triples)
// stops when its wait handler asks or when another thread interrupts it,
// read through a cursor or a stream, and the connection runs the next one.
TEST_P(DataAccess, ARunningStatementStopsWhenInterruptedAndTheConnectionGoesOn)
{
    exec(QStringLiteral("INSERT INTO NORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (7, 1)"));
    for (int i = 0; i < 10; ++i)
        exec(QStringLiteral("INSERT INTO NORVA.CLAUSULA_IN (CHAVE, NUMERO) "
                            "SELECT CHAVE, NUMERO + (SELECT MAX(NUMERO) FROM NORVA.CLAUSULA_IN "
                            "WHERE CHAVE = 7) FROM NORVA.CLAUSULA_IN WHERE CHAVE = 7"));
    const QString slow = QStringLiteral(
        "select count(*) from NORVA.CLAUSULA_IN a, NORVA.CLAUSULA_IN b, NORVA.CLAUSULA_IN c "
        "where a.CHAVE = 7 and b.CHAVE = 7 and c.CHAVE = 7 and a.NUMERO + b.NUMERO <> c.NUMERO");
    struct Case
    {
        const char* name;
        bool stream;
        bool fromThread;
    };
    const Case cases[] = {{"cursor, wait handler", false, false},
                          {"stream, wait handler", true, false},
                          {"cursor, another thread", false, true},
                          {"stream, another thread", true, true}};
    Connection& c = m_db->connection();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QElapsedTimer clock;
        clock.start();
        std::atomic<int> waits{0};
        std::thread other;
        if (k.fromThread) {
            other = std::thread([&c] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                c.interrupt();
            });
        } else {
            c.setWaitHandler([&] {
                ++waits;
                return clock.elapsed() >= 300;
            });
        }
        Query q(m_db.get());
        q.setSqlText(slow);
        bool interrupted = false;
        try {
            if (k.stream) {
                const std::unique_ptr<RowStream> rows = q.openStream();
                while (rows->next()) {
                }
            } else {
                q.open();
            }
        } catch (const InterruptedError&) {
            interrupted = true;
        }
        const qint64 ms = clock.elapsed();
        if (other.joinable())
            other.join();
        c.setWaitHandler({});
        EXPECT_TRUE(interrupted);
        // It ran until asked, and stopped long before it would have ended.
        EXPECT_GE(ms, 290);
        EXPECT_LT(ms, 10000);
        if (!k.fromThread) {
            EXPECT_GE(waits.load(), 3);
        }
        EXPECT_FALSE(c.inTransaction());
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from NORVA.CLAUSULA_IN where CHAVE = 7"))
                      .toLongLong(),
                  1024);
    }
}

NORVA_BOTH_BACKENDS(DataAccess);

// A sibling connection and this one read the same data from the start of a
// shared read to its end, whatever another session commits meanwhile; the
// sibling's statement stops when this connection is interrupted. A shared
// read is refused, with nothing started, inside a transaction and (embedded)
// while another session holds the write lock; an adopted handle has no
// sibling.
TEST_P(DataAccess, ASharedReadSeesOneSnapshotOnBothConnections)
{
    exec(QStringLiteral("CREATE TABLE NORVA.T_LEITURA (N INTEGER)"));
    exec(QStringLiteral("INSERT INTO NORVA.T_LEITURA (N) VALUES (1)"));
    Connection& c = m_db->connection();
    const std::unique_ptr<Connection> sibling = c.openSibling();
    ASSERT_TRUE(sibling);
    const std::unique_ptr<Database> writer = newSession(QStringLiteral("writer"));
    auto countOn = [](Connection& conn) {
        Query q;
        q.setSqlText(QStringLiteral("SELECT COUNT(*) FROM NORVA.T_LEITURA"));
        const std::unique_ptr<RowStream> rows = q.openStream(conn);
        return rows->next() ? rows->integer(0) : -1;
    };
    auto write = [&] {
        Query q(writer.get());
        q.setSqlText(QStringLiteral("INSERT INTO NORVA.T_LEITURA (N) VALUES (2)"));
        q.execSql();
    };

    ASSERT_TRUE(c.beginSharedRead(*sibling));
    EXPECT_EQ(countOn(c), 1); // this one starts reading first
    write();
    EXPECT_EQ(countOn(*sibling), 1);
    EXPECT_EQ(countOn(c), 1);
    c.commit();
    sibling->commit();
    EXPECT_EQ(countOn(c), 2);
    EXPECT_EQ(countOn(*sibling), 2);

    c.begin();
    EXPECT_FALSE(c.beginSharedRead(*sibling));
    EXPECT_FALSE(sibling->inTransaction());
    c.rollback();

    writer->startTransaction();
    write();
    QElapsedTimer clock;
    clock.start();
    // The server's readers never wait for a writer; the embedded database's
    // start is refused rather than wait for the writer to end.
    EXPECT_EQ(c.beginSharedRead(*sibling), isPostgres());
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(c.inTransaction(), isPostgres());
    EXPECT_EQ(sibling->inTransaction(), isPostgres());
    if (isPostgres()) {
        c.rollback();
        sibling->rollback();
    }
    writer->rollback();

    // A slow statement on the sibling stops when this connection is
    // interrupted, and the sibling goes on.
    const QString slow =
        QStringLiteral("WITH RECURSIVE R(N) AS (SELECT 1 FROM DUAL UNION ALL SELECT N + 1 FROM R "
                       "WHERE N < 100000000) SELECT COUNT(*) FROM R");
    c.setInterruptPartner(sibling.get());
    std::atomic<bool> interrupted{false};
    std::thread other([&] {
        try {
            Query q;
            q.setSqlText(slow);
            const std::unique_ptr<RowStream> rows = q.openStream(*sibling);
            while (rows->next()) {
            }
        } catch (const InterruptedError&) {
            interrupted = true;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    clock.restart();
    c.interrupt();
    other.join();
    EXPECT_LT(clock.elapsed(), 5000);
    c.setInterruptPartner(nullptr);
    EXPECT_TRUE(interrupted.load());
    EXPECT_EQ(countOn(*sibling), 2);

    const std::unique_ptr<Connection> adopted =
        isPostgres() ? adoptPostgres(c.nativeHandle()) : adoptSqlite(c.nativeHandle(), {});
    EXPECT_EQ(adopted->openSibling(), nullptr);
}
