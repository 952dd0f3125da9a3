/*
 * Runs the session's small shared database lookups and writes, each on a fresh Query, and rewrites
 * SQL texts. The lookups read only the first row of their statement and turn an empty result into
 * an empty or null value. InsereClausulaIn picks its target column from the value's type before
 * any query is built. SubstituiTudo is the plain replace that AlternaBlocosTexto uses to switch
 * marked blocks of a statement on and off. AlternaBlocosSql applies that rewriting to a query's
 * own text.
 */
#include "databasehelpers.h"

#include "errors.h"
#include "formatsettings.h"
#include "query.h"

namespace norva {

using db::Query;

namespace {

// Upper-cases only a to z, by subtracting 32 from the code (the gap between the two ASCII cases).
// Accented letters and other scripts keep their case, so "açaí" becomes "AçAí".
QString asciiUpper(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return out;
}

// Text of a variant with the module's formatting settings.
QString variantText(const QVariant& v)
{
    const FormatSettings& fs = FormatSettings::current();
    // Floating numbers and dates go through FormatSettings, so the text matches the module's
    // number and date formats. A date-time loses its time part here, and every other type uses
    // QVariant's own conversion.
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return fs.formatNumber(v.toDouble());
    case QMetaType::QDate:
        return fs.formatDate(v.toDate());
    case QMetaType::QDateTime:
        return fs.formatDate(v.toDateTime().date());
    default:
        return v.toString();
    }
}

} // namespace

QString NomeEmpresa(double codigoEmpresa)
{
    // Zero and negative codes stand for all companies and skip the query.
    if (codigoEmpresa <= 0)
        return QStringLiteral("<Todas>");
    Query q;
    q.setSqlText(QStringLiteral(
        "select RAZAO_SOCIAL NOME from NORVA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
    q.paramByName(QStringLiteral("empresa")).setFloat(codigoEmpresa);
    q.open();
    // A code with no company gives an empty string, not an error.
    if (q.eof())
        return {};
    return asciiUpper(q.fieldByName(QStringLiteral("NOME")).asString());
}

std::optional<QImage> LogotipoEmpresa()
{
    try {
        Query q;
        // The server chooses the company through NORVA.PKG_NORVA.GET_EMPRESA, so no code is sent
        // from the client.
        q.setSql({QStringLiteral("SELECT LOGOTIPO FROM NORVA_FIS.EMPRESA"),
                  QStringLiteral(" WHERE CODIGO_EMPRESA = NORVA.PKG_NORVA.GET_EMPRESA")});
        q.open();
        // A missing row and a NULL column both mean no logo. loadFromData failing on bytes it
        // cannot decode gives the same result.
        if (q.eof() || q.field(0).isNull())
            return std::nullopt;
        QImage image;
        if (!image.loadFromData(q.field(0).asBytes()))
            return std::nullopt;
        return image;
    } catch (...) {
        // A missing or unreadable logo leaves the report without one.
        return std::nullopt;
    }
}

QVariant BuscaValor(const QString& table, const QString& expression, const QString& keyColumn,
                    const QString& condition, const QVariant& key)
{
    Query q;
    q.clearSql();
    // Only the key is bound, as parameter "1"; the other pieces are joined into the text as given.
    // A non-empty condition such as ATIVO = 'S' is added as a further line, "AND (ATIVO = 'S')".
    q.addSql(QStringLiteral("SELECT ") + expression + QStringLiteral(" FROM ") + table +
             QStringLiteral(" WHERE ") + keyColumn + QStringLiteral(" = :1"));
    if (!condition.isEmpty())
        q.addSql(QStringLiteral("AND (") + condition + u')');
    // The key is always bound as text formatted by variantText. The server has to convert it back
    // to the column's type, so a double key arrives in the module's number format.
    q.paramByName(QStringLiteral("1")).setText(variantText(key));
    q.open();
    // No row gives an invalid QVariant. With several rows, only the first is read.
    if (q.eof())
        return {};
    return q.field(0).value();
}

QVariant EmpresaAtual()
{
    Query q;
    q.setSqlText(QStringLiteral("select NORVA.PKG_NORVA.Get_Empresa EMPRESA from dual"));
    q.open();
    // The value is narrowed to int, so the variant always holds an int, whatever numeric type the
    // server returns.
    return QVariant::fromValue(int(q.fieldByName(QStringLiteral("EMPRESA")).asInteger()));
}

QDateTime DataHoraServidor()
{
    Query q;
    // The alias is quoted so the column keeps the exact case "Data" that fieldByName asks for.
    q.setSql({QStringLiteral("SELECT SYSDATE \"Data\""), QStringLiteral("FROM DUAL")});
    q.open();
    return q.fieldByName(QStringLiteral("Data")).asDateTime();
}

void LimpaClausulaIn(int chave)
{
    Query q;
    // Removes every row with that key; with no such rows nothing changes.
    q.setSqlText(QStringLiteral("DELETE NORVA.CLAUSULA_IN WHERE CHAVE = :Chave"));
    q.paramByName(QStringLiteral("Chave")).setInteger(chave);
    q.execSql();
}

void InsereClausulaIn(int chave, const QVariant& valor)
{
    QString column;
    // A null variant goes to the default branch and raises, whatever its stored type. So does any
    // unlisted type, such as qint64 or bool, and in both cases no query is made.
    switch (valor.isNull() ? QMetaType::UnknownType : valor.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::UChar:
        // Each column text carries the closing parenthesis of the column list, so the three pieces
        // of setSql form one INSERT.
        column = QStringLiteral("NUMERO ) ");
        break;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        column = QStringLiteral("DATA )");
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        column = QStringLiteral("CARACTER ) ");
        break;
    default:
        throw db::DatabaseError(QStringLiteral("Tipo de dado inválido!"),
                                QStringLiteral("NVDB-TYPE"));
    }
    Query q;
    q.setSql({QStringLiteral("INSERT INTO NORVA.CLAUSULA_IN ( CHAVE , "), column,
              QStringLiteral("VALUES ( :CHAVE , :DADOS )")});
    q.paramByName(QStringLiteral("CHAVE")).setInteger(chave);
    // The value keeps its own type: text in the client's locale would have
    // to be converted back by the server, which may use another locale.
    db::Param& dados = q.paramByName(QStringLiteral("DADOS"));
    // Bytes are decoded as UTF-8 and stored as text in CARACTER. Every other accepted type is
    // bound with its own type.
    if (valor.typeId() == QMetaType::QByteArray)
        dados.setText(QString::fromUtf8(valor.toByteArray()));
    else
        dados.setValue(valor);
    q.execSql();
}

QString SubstituiTudo(const QString& text, const QString& oldText, const QString& newText)
{
    // An empty pattern would match at every position without advancing, so the text is returned as
    // it is.
    if (oldText.isEmpty())
        return text;
    QString result;
    qsizetype from = 0;
    for (;;) {
        // The search resumes after each replaced occurrence, so matches never overlap and newText
        // is never searched again. Replacing "aa" by "a" in "aaaa" gives "aa".
        const qsizetype at = text.indexOf(oldText, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        result += QStringView(text).mid(from, at - from);
        result += newText;
        from = at + oldText.size();
    }
    result += QStringView(text).mid(from);
    return result;
}

QString AlternaBlocosTexto(QString text, const QStringList& names, bool on)
{
    for (const QString& name : names) {
        QString s, e, s2, e2;
        if (on) {
            s = QStringLiteral("/*") + name + QStringLiteral("(R)");
            e = name + QStringLiteral("(R)*/");
            s2 = QStringLiteral("/*") + name + QStringLiteral("(I)*/");
            e2 = QStringLiteral("/*") + name + QStringLiteral("(F)*/");
        } else {
            s = QStringLiteral("/*") + name + QStringLiteral("(I)*/");
            e = QStringLiteral("/*") + name + QStringLiteral("(F)*/");
            s2 = QStringLiteral("/*") + name + QStringLiteral("(R)");
            e2 = name + QStringLiteral("(R)*/");
        }
        // Each pass searches from the start and rewrites the first block it finds. The rewritten
        // markers differ from the searched ones, so the next pass finds the following block.
        for (;;) {
            const qsizetype is = text.indexOf(s, 0, Qt::CaseSensitive);
            // The end marker is looked for after the start: an end marker that
            // stands before its start is left alone, so the rewriting ends.
            const qsizetype ie = is < 0 ? -1 : text.indexOf(e, is + s.size(), Qt::CaseSensitive);
            if (is < 0 || ie < 0)
                break;
            const QString before = text.left(is);
            // The block spans both markers. Text outside any block is not touched, so a ':'
            // between blocks keeps its form.
            QString block = text.mid(is, ie + e.size() - is);
            const QString after = text.mid(ie + e.size());
            block = SubstituiTudo(block, s, s2);
            block = SubstituiTudo(block, e, e2);
            block = on ? SubstituiTudo(block, QStringLiteral("::"), QStringLiteral(":"))
                       : SubstituiTudo(block, QStringLiteral(":"), QStringLiteral("::"));
            text = before + block + after;
        }
    }
    return text;
}

void AlternaBlocosSql(db::Query& query, const QStringList& names, bool on)
{
    // The query's whole current text is rewritten and set back in one step.
    query.setSqlText(AlternaBlocosTexto(query.sqlText(), names, on));
}

} // namespace norva
