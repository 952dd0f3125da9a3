// The shared database helpers, on both backends, and the block rewriting.

#include "connectionsettings.h"
#include "databasehelpers.h"
#include "errors.h"
#include "formatsettings.h"
#include "query.h"
#include "testsupport.h"

#include <QBuffer>

using namespace norva;
using namespace norva::db;
using norva::test::BackendTest;

// Matches are consumed from left to right. "aaa" with "aa"→"b" gives "ba", because the leftover
// "a" does not match. "a::::b" gives two matches and becomes "a::b". An empty search text changes
// nothing, and the match is case-sensitive, so "Abc" stays.
TEST(SubstituiTudo, ReplacesLeftToRightWithoutOverlap)
{
    struct Case
    {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    };
    const Case cases[] = {
        {"a:b:c", ":", "::", "a::b::c"}, {"a::::b", "::", ":", "a::b"},    {"aaa", "aa", "b", "ba"},
        {"abc", "", "x", "abc"},         {"Abc abc", "abc", "X", "Abc X"}, {"", "a", "b", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SubstituiTudo(QString::fromUtf8(c.text), QString::fromUtf8(c.from),
                                QString::fromUtf8(c.to)),
                  QString::fromUtf8(c.expected))
            << c.text;
}

TEST(AlternaBlocos, SwitchesNamedBlocks)
{
    const QString stored = QStringLiteral(
        "SELECT X FROM T WHERE 1 = 1 /*F(I)*/ AND D BETWEEN :A AND :B /*F(F)*/ ORDER BY X");
    const QString off = QStringLiteral(
        "SELECT X FROM T WHERE 1 = 1 /*F(R) AND D BETWEEN ::A AND ::B F(R)*/ ORDER BY X");
    EXPECT_EQ(AlternaBlocosTexto(stored, {QStringLiteral("F")}, false), off);
    EXPECT_EQ(AlternaBlocosTexto(off, {QStringLiteral("F")}, true), stored);
    EXPECT_EQ(AlternaBlocosTexto(stored, {QStringLiteral("F")}, true), stored);
    EXPECT_EQ(AlternaBlocosTexto(off, {QStringLiteral("F")}, false), off);

    // Two blocks of one name switch together; other names stay.
    const QString two = QStringLiteral("/*F(I)*/ :A /*F(F)*/ x /*G(I)*/ :C /*G(F)*/ /*F(I)*/\n:B "
                                       "/*F(F)*/");
    // The newline after the second F block's start marker is kept, and the G block between the two
    // is left untouched.
    EXPECT_EQ(AlternaBlocosTexto(two, {QStringLiteral("F")}, false),
              QStringLiteral("/*F(R) ::A F(R)*/ x /*G(I)*/ :C /*G(F)*/ /*F(R)\n::B F(R)*/"));
    // A list of two names equals two calls.
    EXPECT_EQ(AlternaBlocosTexto(two, {QStringLiteral("F"), QStringLiteral("G")}, false),
              AlternaBlocosTexto(AlternaBlocosTexto(two, {QStringLiteral("F")}, false),
                                 {QStringLiteral("G")}, false));
    // A start marker without an end marker changes nothing; nor does an end
    // marker that stands before its start.
    const QString open = QStringLiteral("x /*F(I)*/ :A");
    // Markers without a pair in the right order are left as they are, so a broken text is never
    // half-switched.
    EXPECT_EQ(AlternaBlocosTexto(open, {QStringLiteral("F")}, false), open);
    const QString reversed = QStringLiteral("/*F(F)*/ :A /*F(I)*/");
    EXPECT_EQ(AlternaBlocosTexto(reversed, {QStringLiteral("F")}, false), reversed);
}

TEST(AlternaBlocos, QueryParametersFollowTheBlocks)
{
    Query q;
    q.setSqlText(
        QStringLiteral("SELECT 1 FROM DUAL WHERE 1 = 1 /*F(I)*/ AND :A = :B /*F(F)*/ AND :C = 1"));
    EXPECT_EQ(q.paramNames(), (QStringList{"A", "B", "C"}));
    // Once the block is switched off, :A and :B sit inside a comment with doubled colons and are
    // no longer parameters; only C remains.
    AlternaBlocosSql(q, {QStringLiteral("F")}, false);
    EXPECT_EQ(q.paramNames(), QStringList{"C"});
    AlternaBlocosSql(q, {QStringLiteral("F")}, true);
    EXPECT_EQ(q.paramNames(), (QStringList{"A", "B", "C"}));
}

namespace {

// A value-parameterised fixture: every TEST_P below runs once per backend through
// NORVA_BOTH_BACKENDS.
class Helpers : public BackendTest
{
protected:
    // Values are bound by position, in the order the placeholders appear.
    void exec(const QString& sql, const QVariantList& values = {})
    {
        Query q;
        q.setSqlText(sql);
        for (int i = 0; i < values.size(); ++i)
            q.param(i).setValue(values[i]);
        q.execSql();
    }
    void addCompany(int code, const QString& name, const QByteArray& logo = {})
    {
        exec(
            QStringLiteral("INSERT INTO NORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, LOGOTIPO) "
                           "VALUES (:c, :n, :l)"),
            {code, name, logo.isEmpty() ? QVariant() : QVariant(logo)});
    }
};

} // namespace

TEST_P(Helpers, NomeEmpresa)
{
    addCompany(3, QStringLiteral("Carnes Vitória"));
    // Zero and negative codes mean every company. Only ASCII letters are upper-cased ("ó" stays),
    // and an unknown code gives an empty string.
    EXPECT_EQ(NomeEmpresa(0), QStringLiteral("<Todas>"));
    EXPECT_EQ(NomeEmpresa(-2), QStringLiteral("<Todas>"));
    EXPECT_EQ(NomeEmpresa(3), QStringLiteral("CARNES VITóRIA"));
    EXPECT_EQ(NomeEmpresa(99), QString());
}

TEST_P(Helpers, LogotipoEmpresaOfTheCurrentCompany)
{
    // An 8×4 BMP is encoded in memory and stored as company 1's logo.
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bmp;
    QBuffer buf(&bmp);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    addCompany(1, QStringLiteral("Com logo"), bmp);
    addCompany(2, QStringLiteral("Sem logo"));
    addCompany(3, QStringLiteral("Logo estragado"), QByteArray("not an image"));
    exec(QStringLiteral("BEGIN NORVA.PKG_NORVA.SET_EMPRESA(:e); END;"), {1.0});
    const auto logo = LogotipoEmpresa();
    ASSERT_TRUE(logo.has_value());
    EXPECT_EQ(logo->size(), QSize(8, 4));
    // Company 2 has a NULL logo, 3 has bytes that do not decode, and 9 has no row; each gives no
    // value.
    for (double e : {2.0, 3.0, 9.0}) {
        exec(QStringLiteral("BEGIN NORVA.PKG_NORVA.SET_EMPRESA(:e); END;"), {e});
        EXPECT_FALSE(LogotipoEmpresa().has_value()) << e;
    }
}

TEST_P(Helpers, BuscaValor)
{
    exec(QStringLiteral("INSERT INTO NORVA_MAT.CAMARA (ID_CAMARA, NUMERO_CAMARA, DESCRICAO) VALUES "
                        "(11, 5, 'Câmara 5')"));
    // The arguments are table, column to return, key column, extra condition and key value. A key
    // given as 5.0 or 5 finds the same row, and 6 finds none, giving an invalid QVariant.
    EXPECT_EQ(BuscaValor(QStringLiteral("NORVA_MAT.CAMARA"), QStringLiteral("DESCRICAO"),
                         QStringLiteral("NUMERO_CAMARA"), QString(), 5.0)
                  .toString(),
              QStringLiteral("Câmara 5"));
    EXPECT_EQ(BuscaValor(QStringLiteral("NORVA_MAT.CAMARA"), QStringLiteral("ID_CAMARA"),
                         QStringLiteral("NUMERO_CAMARA"), QString(), 5)
                  .toLongLong(),
              11);
    EXPECT_FALSE(BuscaValor(QStringLiteral("NORVA_MAT.CAMARA"), QStringLiteral("DESCRICAO"),
                            QStringLiteral("NUMERO_CAMARA"), QString(), 6)
                     .isValid());
    // The condition is a second line that restricts the row.
    EXPECT_FALSE(BuscaValor(QStringLiteral("NORVA_MAT.CAMARA"), QStringLiteral("DESCRICAO"),
                            QStringLiteral("NUMERO_CAMARA"), QStringLiteral("ID_CAMARA = 12"), 5)
                     .isValid());
    EXPECT_TRUE(BuscaValor(QStringLiteral("NORVA_MAT.CAMARA"), QStringLiteral("DESCRICAO"),
                           QStringLiteral("NUMERO_CAMARA"), QStringLiteral("ID_CAMARA = 11"), 5)
                    .isValid());
}

TEST_P(Helpers, EmpresaAtualAndDataHoraServidor)
{
    exec(QStringLiteral("BEGIN NORVA.PKG_NORVA.SET_EMPRESA(:e); END;"), {7.0});
    const QVariant e = EmpresaAtual();
    // The company was set with a double (7.0), yet EmpresaAtual returns an Int.
    EXPECT_EQ(e.typeId(), QMetaType::Int);
    EXPECT_EQ(e.toInt(), 7);
    // With the server clock 3600 s behind, DataHoraServidor is expected within 3 s of one hour
    // earlier than local time.
    exec(QStringLiteral("UPDATE NORVA.RELOGIO_SERVIDOR SET DESLOCAMENTO_SEGUNDOS = -3600"));
    const qint64 diff = QDateTime::currentDateTime().secsTo(DataHoraServidor());
    EXPECT_NEAR(double(diff), -3600.0, 3.0);
}

TEST_P(Helpers, ClausulaInKeepsTheValuesType)
{
    // A client locale with "," as decimal separator must not reach the server.
    FormatSettings::current().decimalSeparator = u',';
    LimpaClausulaIn(1);
    InsereClausulaIn(1, 1234.5);
    InsereClausulaIn(1, int(42));
    InsereClausulaIn(1, QDate(2024, 12, 31));
    InsereClausulaIn(1, QStringLiteral("texto"));
    // bool, null, qlonglong, uint and QStringList are each rejected with DatabaseError, even
    // though int is accepted.
    for (const QVariant& bad : {QVariant(true), QVariant(), QVariant(qlonglong(1)),
                                QVariant(uint(1)), QVariant(QStringList())}) {
        try {
            InsereClausulaIn(1, bad);
            ADD_FAILURE() << bad.typeName();
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Tipo de dado inválido!"));
        }
    }
    Query q;
    q.setSqlText(
        QStringLiteral("SELECT NUMERO, DATA, CARACTER FROM NORVA.CLAUSULA_IN WHERE CHAVE = 1 "
                       "ORDER BY NUMERO, DATA, CARACTER"));
    q.open();
    // Four rows, one per accepted value. Each value lands in the column for its type: NUMERO for
    // 1234.5 and 42, DATA for the date, CARACTER for the text.
    ASSERT_EQ(q.recordCount(), 4);
    q.first();
    // Nulls sort first on one backend and last on the other: collect instead.
    QList<double> numbers;
    QDate date;
    QString text;
    for (; !q.eof(); q.next()) {
        if (!q.field(0).isNull())
            numbers << q.field(0).asFloat();
        if (!q.field(1).isNull())
            date = q.field(1).asDateTime().date();
        if (!q.field(2).isNull())
            text = q.field(2).asString();
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (QList<double>{42.0, 1234.5}));
    EXPECT_EQ(date, QDate(2024, 12, 31));
    EXPECT_EQ(text, QStringLiteral("texto"));
    // Clearing key 1 removes its rows, so reopening the query finds none.
    LimpaClausulaIn(1);
    q.close();
    q.open();
    EXPECT_TRUE(q.eof());
}

NORVA_BOTH_BACKENDS(Helpers);

TEST(ConnectionSettings, InitialParametersConnectByThemselves)
{
    test::SqliteFolder folder;
    ConnectionSettings s;
    s.serverName = folder.path();
    s.userName = QStringLiteral("norva");
    s.password = QStringLiteral("Segredo-123");
    Database d;
    setUpDatabase(d, s);
    EXPECT_EQ(d.databaseName(), QStringLiteral("Data_Base"));
    const QStringList params = d.params();
    // setUpDatabase builds 21 parameters, starting with SERVER NAME and ending with DEFAULT
    // COMPANY=1.
    ASSERT_EQ(params.size(), 21);
    EXPECT_EQ(params.first(), QStringLiteral("SERVER NAME=") + folder.path());
    EXPECT_EQ(params.last(), QStringLiteral("DEFAULT COMPANY=1"));
    EXPECT_EQ(d.paramValue(QStringLiteral("sqlpassthru mode")),
              QStringLiteral("SHARED AUTOCOMMIT"));
    EXPECT_EQ(d.paramValue(QStringLiteral("USER NAME")), QStringLiteral("norva"));
    // The password goes to the connection, not into the list.
    EXPECT_TRUE(d.hasParam(QStringLiteral("PASSWORD")));
    EXPECT_FALSE(params.join(u'\n').contains(QStringLiteral("Segredo-123")));
    int hooks = 0;
    // The hook runs once, on the connection made when the query first opens.
    d.setAfterConnect([&](Database&) { ++hooks; });
    Query q(&d);
    q.setSqlText(QStringLiteral("select 1 from dual"));
    q.open();
    EXPECT_EQ(hooks, 1);
}
