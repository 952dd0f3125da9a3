// The session module on its own: preparing a connection it opens by itself,
// the current company, and the widget kit's translation file.

#include "database.h"
#include "datamodule.h"
#include "errors.h"
#include "localizer.h"
#include "qtenvironment.h"
#include "query.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace norva;
using namespace norva::test;

namespace {

// Only a QCoreApplication is needed: no widgets are built here, but translate and
// applicationDirPath need an application object.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment<QCoreApplication>);

// The role the module switches to after connecting; SetUp registers it with the hash of kPassword,
// so only that password passes.
const QString kRole = QStringLiteral("NORVA_SESSAO");
const QString kPassword = QStringLiteral("K2B4D4H5G3I1S0S0F5J4J2C2W5L2N");

// Runs a one-column query on the given connection and returns the first row's first field, or a
// null QVariant when the query yields no rows; used for the company, date and user checks.
QVariant valueOn(db::Database& database, const QString& sql)
{
    db::Query q(&database);
    q.setSqlText(sql);
    q.open();
    return q.eof() ? QVariant() : q.field(0).value();
}

class DataModuleTest : public BackendTest
{
protected:
    // Inserts the role into norva.papel_sessao with the hex SHA-256 of kPassword, so a module
    // given kPassword can take the role and any other password is refused.
    void SetUp() override
    {
        BackendTest::SetUp();
        db::Query q(m_db.get());
        q.setSqlText(QStringLiteral(
            "insert into norva.papel_sessao (nome_papel, hash_senha) values (:1, :2)"));
        q.paramByName(QStringLiteral("1")).setText(kRole);
        q.paramByName(QStringLiteral("2"))
            .setText(QString::fromLatin1(
                QCryptographicHash::hash(kPassword.toUtf8(), QCryptographicHash::Sha256).toHex()));
        // execSql rather than open, since the insert returns no rows.
        q.execSql();
    }
    // A session module whose connection goes to this test's database.
    std::unique_ptr<TDataModule_Library> newModule(const QStringList& extraParams,
                                                   const QString& password = kPassword)
    {
        // The module is only configured here, not connected; the caller adds lines such as DEFAULT
        // COMPANY and then calls open, which runs the module's preparation of the connection.
        auto dm = std::make_unique<TDataModule_Library>();
        dm->setSessionRole({kRole, password});
        // SERVER NAME points the connection at this test's database; only the backend that is not
        // PostgreSQL also gets a USER NAME line.
        QStringList params{QStringLiteral("SERVER NAME=") + server()};
        if (!isPostgres())
            params << QStringLiteral("USER NAME=NORVA");
        dm->Database1->setParams(params + extraParams);
        return dm;
    }
    // The current company as the server reports it through PKG_NORVA.GET_EMPRESA on the module's
    // own connection; null when the preparation never set one.
    QVariant company(TDataModule_Library& dm)
    {
        return valueOn(*dm.Database1,
                       QStringLiteral("select NORVA.PKG_NORVA.GET_EMPRESA from dual"));
    }
};

} // namespace

TEST_P(DataModuleTest, OwnConnectionGetsRoleDateFormatAndDefaultCompany)
{
    struct Case
    {
        const char* line; // DEFAULT COMPANY line, or nullptr
        qlonglong company;
    };
    // The DEFAULT COMPANY line absent, with an upper or lower case key, with a non-numeric value
    // and with an empty value: the key matches regardless of case, and any value that is not a
    // number falls back to company 1, so "sete" gives 1.
    const Case cases[] = {{nullptr, 1},
                          {"DEFAULT COMPANY=7", 7},
                          {"default company=7", 7},
                          {"DEFAULT COMPANY=sete", 1},
                          {"DEFAULT COMPANY=", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "<none>");
        // A new module for each case, so a company set by the previous case cannot carry over.
        auto dm = newModule(c.line ? QStringList{QString::fromLatin1(c.line)} : QStringList());
        dm->Database1->open();
        EXPECT_EQ(company(*dm).toLongLong(), c.company);
        // to_char without a format must give day/month/year, which shows the preparation set the
        // connection's date format; left(10) drops any time part.
        EXPECT_EQ(valueOn(*dm->Database1,
                          QStringLiteral("select to_char(to_date('2024-12-31', 'YYYY-MM-DD')) "
                                         "from dual"))
                      .toString()
                      .left(10),
                  QStringLiteral("31/12/2024"));
        // On PostgreSQL the current user must be the role's lower-case name, which shows the role
        // was taken.
        if (isPostgres()) {
            EXPECT_EQ(valueOn(*dm->Database1, QStringLiteral("select current_user from dual")),
                      QStringLiteral("norva_sessao"));
        }
    }
}

TEST_P(DataModuleTest, FailingRoleStopsTheRemainingStepsAndKeepsTheConnection)
{
    struct Case
    {
        QString role;
        QString password;
        QString code;
    };
    // Two failures: the right role with a wrong password, checked by the server's message, and an
    // empty role name, checked by the error code NVDB-ROLE.
    const Case cases[] = {{kRole, QStringLiteral("ERRADA"), QString()},
                          {QString(), kPassword, QStringLiteral("NVDB-ROLE")}};
    for (const Case& c : cases) {
        // DEFAULT COMPANY=7 is given so the test can see that the company step did not run once
        // the role step failed.
        auto dm = newModule({QStringLiteral("DEFAULT COMPANY=7")});
        dm->setSessionRole({c.role, c.password});
        try {
            dm->Database1->open();
            ADD_FAILURE() << "the connection was prepared";
        } catch (const db::DatabaseError& e) {
            if (!c.code.isEmpty())
                EXPECT_EQ(e.code(), c.code);
            else
                EXPECT_TRUE(e.message().contains(QStringLiteral("ORA-01979")))
                    << e.message().toStdString();
            // The password may appear neither in the error's message nor in the statement the
            // error keeps.
            EXPECT_FALSE(e.message().contains(c.password));
            EXPECT_FALSE(e.statement().contains(c.password)) << e.statement().toStdString();
        }
        // The connection stays open after the failure, and the null company shows the steps after
        // the role did not run.
        EXPECT_TRUE(dm->Database1->isConnected());
        EXPECT_TRUE(company(*dm).isNull());
    }
}

TEST_P(DataModuleTest, SetEmpresaChangesTheCurrentCompany)
{
    auto dm = newModule({});
    dm->Database1->open();
    // SetEmpresa on an open module changes the company the server reports, read back here as 7.
    dm->SetEmpresa(7);
    EXPECT_EQ(company(*dm).toLongLong(), 7);
}

NORVA_BOTH_BACKENDS(DataModuleTest);

// Parses the translation format from text, without a file: bracketed sections are languages
// counted from 0, and each entry line is context|source=translation.
TEST(Localizer, FileFormat)
{
    struct Case
    {
        const char* name;
        QString text;
        QString error; // part of the message, or empty
        QStringList languages;
        // These three fields describe the entry looked up after choosing language index 1.
        QString context, source, translated; // at index 1 (limited)
    };
    // Comments, blank lines, a byte order mark and leading spaces are skipped; backslash escapes
    // let "|", "=", a newline and a backslash appear in keys and texts; each error case names the
    // line ("linha N") where parsing stopped.
    const Case cases[] = {
        {"two languages, second chosen",
         QStringLiteral("\xFEFF; comment\r\n# another\r\n\r\n[English]\r\nGrid|No data=No "
                        "data\r\n[Português]\r\n  Grid|No data=<Nenhum dado>\r\n"),
         {},
         {QStringLiteral("English"), QStringLiteral("Português")},
         QStringLiteral("Grid"),
         QStringLiteral("No data"),
         QStringLiteral("<Nenhum dado>")},
        {"example of docs/module.md",
         QStringLiteral("; Comments (; or #) and blank lines are ignored; a comment takes a line "
                        "of its own.\n; Sections are languages, counted from 0.\n[English]\n"
                        "QPlatformTheme|Cancel=Cancel\n\n; Index 1: the one selected.\n"
                        "[Português]\nQPlatformTheme|Cancel=Cancelar\nQPlatformTheme|OK=OK\n"
                        "DateEdit|Today=Hoje\nGrid|<No data to display>=<Nenhum dado para "
                        "exibir>\n"),
         {},
         {QStringLiteral("English"), QStringLiteral("Português")},
         QStringLiteral("Grid"),
         QStringLiteral("<No data to display>"),
         QStringLiteral("<Nenhum dado para exibir>")},
        {"one language, index limited to it",
         QStringLiteral("[Português]\nDateEdit|Today=Hoje\n"),
         {},
         {QStringLiteral("Português")},
         QStringLiteral("DateEdit"),
         QStringLiteral("Today"),
         QStringLiteral("Hoje")},
        {"escapes",
         QStringLiteral("[a]\n[b]\nX\\|Y|a\\=b=linha\\num \\| dois\\\\\n"),
         {},
         {QStringLiteral("a"), QStringLiteral("b")},
         QStringLiteral("X|Y"),
         QStringLiteral("a=b"),
         QStringLiteral("linha\num | dois\\")},
        {"text before any section",
         QStringLiteral("Grid|A=B\n"),
         QStringLiteral("linha 1"),
         {},
         {},
         {},
         {}},
        {"line without =",
         QStringLiteral("[a]\nGrid|A\n"),
         QStringLiteral("linha 2"),
         {},
         {},
         {},
         {}},
        {"key without context",
         QStringLiteral("[a]\nA=B\n"),
         QStringLiteral("linha 2"),
         {},
         {},
         {},
         {}},
        {"bad section", QStringLiteral("[a\n"), QStringLiteral("linha 1"), {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Localizer l;
        try {
            l.loadFromText(c.text, QStringLiteral("arquivo"));
            EXPECT_TRUE(c.error.isEmpty()) << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.error)) << e.what();
            EXPECT_FALSE(c.error.isEmpty()) << e.what();
            // A failed load leaves no languages, so nothing partly parsed remains in use.
            EXPECT_TRUE(l.languages().isEmpty());
            continue;
        }
        EXPECT_EQ(l.languages(), c.languages);
        // Index 1 on a file with a single language must still select that language, the "limited"
        // case.
        l.setLanguageIndex(1);
        l.setActive(true);
        EXPECT_EQ(QCoreApplication::translate(c.context.toUtf8().constData(),
                                              c.source.toUtf8().constData()),
                  c.translated);
        // Once inactive, translate returns the source text again, so the localizer's translations
        // apply only while active.
        l.setActive(false);
        EXPECT_EQ(QCoreApplication::translate(c.context.toUtf8().constData(),
                                              c.source.toUtf8().constData()),
                  c.source);
    }
}

// The module looks for its translation file beside the executable; the test writes that file for
// each case, builds a module, and deletes the file at the end.
TEST(DataModuleCreate, TranslationFileBesideTheExecutable)
{
    const QString path = TDataModule_Library::translationFilePath();
    ASSERT_EQ(QFileInfo(path).absolutePath(), QCoreApplication::applicationDirPath());
    struct Remove
    {
        QString path;
        // The destructor deletes the file on every exit, including an ASSERT that returns early.
        ~Remove() { QFile::remove(path); }
    } remove{path};

    struct Case
    {
        const char* name;
        QByteArray content; // null: no file
        bool active;
        bool error;
    };
    // The "not UTF-8" case has a Latin-1 byte in a section name and must be reported as one error
    // rather than loaded.
    const Case cases[] = {
        {"no file", QByteArray(), false, false},
        {"good file", "[English]\nGrid|x=y\n[Português]\nGrid|x=z\n", true, false},
        {"not UTF-8", "[Portugu\xEAs]\nGrid|x=z\n", false, true},
        {"bad line", "[Português]\nGrid|x\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        if (!c.content.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        QStringList errors;
        // The module reports failures through this callback as an exception_ptr; rethrowing it
        // recovers the message so the errors can be counted.
        TDataModule_Library dm(nullptr, [&](QObject*, std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                errors << QString::fromUtf8(x.what());
            }
        });
        // Only a well-formed file activates the localizer; a missing file is no error, while a bad
        // file gives exactly one.
        EXPECT_EQ(dm.cxLocalizer->isActive(), c.active);
        EXPECT_EQ(errors.size(), c.error ? 1 : 0) << errors.join(u'\n').toStdString();
        if (c.active) {
            // With two languages the module selects index 1, so Grid|x translates to z.
            EXPECT_EQ(dm.cxLocalizer->languageIndex(), 1);
            EXPECT_EQ(QCoreApplication::translate("Grid", "x"), QStringLiteral("z"));
        }
    }
    // Every module is gone here, so Grid|x is untranslated again: the translator installed for the
    // good file did not outlive its module.
    EXPECT_EQ(QCoreApplication::translate("Grid", "x"), QStringLiteral("x"));
}
