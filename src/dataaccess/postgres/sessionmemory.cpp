/*
 * Rewrites PostgreSQL statement text so that two session tables are read from, and written to,
 * JSON arrays held in session settings instead of real relations. The text is tokenized once.
 * tableAt recognises a SCHEMA.TABLE triple against the fixed table list, and substitute splices in
 * a json_to_recordset subquery for each occurrence. rewriteForMemory sends INSERT INTO and DELETE
 * on a kept table to builders that emit a single SELECT calling set_config with the recomputed
 * array. It refuses UPDATE, MERGE, TRUNCATE and COPY that name a kept table with SQLSTATE 25006,
 * and passes everything else through substitution as a read.
 */
#include "sessionmemory.h"

#include "errors.h"
#include "sqltokens.h"

#include <QStringList>
#include <vector>

namespace norva::db::pg {

namespace {

using dialect::Token;
using dialect::TokenKind;
using Tokens = std::vector<Token>;

// One column of a kept table: the key used in the stored JSON objects, the type json_to_recordset
// gives it when rows are read, and the type each inserted value is cast to before it is stored.
struct Column
{
    const char* name;
    // Type of the rows read back; varchar columns are stored as text.
    const char* readType;
    const char* storeType;
};

// The name forms and the storage location of one table kept in settings.
struct MemoryTable
{
    const char* qualified; // upper case, as the module's SQL names it
    // Lower-case name, used as the default alias of the substituted subquery and in the
    // unknown-column message.
    const char* bare;
    // Custom configuration parameter whose value is the table's rows as one JSON array text.
    const char* setting;
    // The order here is the column order of an INSERT written without a column list.
    std::vector<Column> columns;
};

// Built on first call; the pointers tableAt returns point into this static vector and stay valid
// for the program's life.
const std::vector<MemoryTable>& memoryTables()
{
    static const std::vector<MemoryTable> tables = {
        {"NORVA.NORVA_SESSION",
         "norva_session",
         "norva.sessao_norva_session",
         {{"name", "varchar(100)", "pg_catalog.text"},
          {"c_value", "varchar(4000)", "pg_catalog.text"},
          {"n_value", "numeric", "numeric"}}},
        {"NORVA.CLAUSULA_IN",
         "clausula_in",
         "norva.sessao_clausula_in",
         {{"chave", "bigint", "bigint"},
          {"numero", "numeric", "numeric"},
          {"data", "timestamp(0) without time zone", "timestamp(0) without time zone"},
          {"caracter", "varchar(4000)", "pg_catalog.text"}}},
    };
    return tables;
}

// Tokens that carry meaning; nextSig, the prevDot tracking and statementEnd step over the rest.
bool significant(const Token& t)
{
    return t.kind != TokenKind::Space && t.kind != TokenKind::Comment;
}

// Index of the first significant token after i, or -1.
qsizetype nextSig(const Tokens& t, qsizetype i)
{
    // Starting at i + 1 lets callers pass -1 to get the first significant token.
    for (qsizetype k = i + 1; k < qsizetype(t.size()); ++k)
        if (significant(t[k]))
            return k;
    return -1;
}

// Out-of-range indices, including the -1 from nextSig, give false, so callers can chain nextSig
// without checks. With upper given, the word must equal it ignoring case; without it, any word
// matches.
bool isWord(const Tokens& t, qsizetype i, const char* upper = nullptr)
{
    if (i < 0 || i >= qsizetype(t.size()) || t[i].kind != TokenKind::Word)
        return false;
    return upper == nullptr || t[i].text.compare(QLatin1String(upper), Qt::CaseInsensitive) == 0;
}

bool isPunct(const Tokens& t, qsizetype i, const char* text)
{
    return i >= 0 && i < qsizetype(t.size()) && t[i].kind == TokenKind::Punct &&
           t[i].text == QLatin1String(text);
}

// The table kept in settings that tokens i, i+1, i+2 name (SCHEMA . TABLE,
// written without blanks), or nullptr. prevDot: the token before i is a dot.
const MemoryTable* tableAt(const Tokens& t, qsizetype i, bool prevDot)
{
    // A triple preceded or followed by a dot is part of a longer name, such as
    // x.NORVA.NORVA_SESSION or NORVA.NORVA_SESSION.col, and is left as written. Quoted identifiers
    // are not Word tokens, so they never match.
    if (prevDot || !isWord(t, i) || !isPunct(t, i + 1, ".") || !isWord(t, i + 2) ||
        isPunct(t, i + 3, "."))
        return nullptr;
    // Compared in upper case, so norva.norva_session and Norva.Norva_Session match as well.
    const QString name = (t[i].text + u'.' + t[i + 2].text).toUpper();
    for (const MemoryTable& m : memoryTables())
        if (name == QLatin1String(m.qualified))
            return &m;
    return nullptr;
}

// Words after a table name that start the next clause rather than name an
// alias.
bool startsClause(const QString& word)
{
    // A word from this list right after a table name means no alias was written, so substitute
    // adds one and the INSERT and DELETE builders read it as the next clause.
    static const QStringList words = {
        QStringLiteral("WHERE"),     QStringLiteral("JOIN"),       QStringLiteral("INNER"),
        QStringLiteral("LEFT"),      QStringLiteral("RIGHT"),      QStringLiteral("FULL"),
        QStringLiteral("CROSS"),     QStringLiteral("NATURAL"),    QStringLiteral("ON"),
        QStringLiteral("USING"),     QStringLiteral("GROUP"),      QStringLiteral("ORDER"),
        QStringLiteral("HAVING"),    QStringLiteral("LIMIT"),      QStringLiteral("OFFSET"),
        QStringLiteral("FETCH"),     QStringLiteral("UNION"),      QStringLiteral("INTERSECT"),
        QStringLiteral("EXCEPT"),    QStringLiteral("WINDOW"),     QStringLiteral("FOR"),
        QStringLiteral("RETURNING"), QStringLiteral("SET"),        QStringLiteral("VALUES"),
        QStringLiteral("SELECT"),    QStringLiteral("DEFAULT"),    QStringLiteral("WITH"),
        QStringLiteral("LATERAL"),   QStringLiteral("OVERRIDING"), QStringLiteral("TABLE"),
    };
    return words.contains(word.toUpper());
}

// JSON text of the current rows. current_setting with missing_ok true gives NULL for an unset
// setting, and both that and an empty value become '[]'.
QString currentRows(const MemoryTable& m)
{
    return QStringLiteral("COALESCE(NULLIF(pg_catalog.current_setting('%1', true), ''), '[]')")
        .arg(QLatin1String(m.setting));
}

// The table's rows as a subquery.
QString rowsOf(const MemoryTable& m)
{
    // Each column is declared with its read type, e.g. for the session table: name varchar(100),
    // c_value varchar(4000), n_value numeric.
    QStringList defs;
    for (const Column& c : m.columns)
        defs << QStringLiteral("%1 %2").arg(QLatin1String(c.name), QLatin1String(c.readType));
    return QStringLiteral("(SELECT * FROM pg_catalog.json_to_recordset(CAST(%1 AS pg_catalog.json))"
                          " AS norva_linhas(%2))")
        .arg(currentRows(m), defs.join(QStringLiteral(", ")));
}

// Tokens [from, to) as text, with every table kept in settings read from
// its setting.
QString substitute(const Tokens& t, qsizetype from, qsizetype to)
{
    QString out;
    // True when the last significant token was a dot, so a triple that continues a qualified name
    // is not replaced.
    bool prevDot = false;
    for (qsizetype i = from; i < to; ++i) {
        if (const MemoryTable* m = tableAt(t, i, prevDot)) {
            out += rowsOf(*m);
            // The token after the table word decides the alias. AS, or a word that starts no
            // clause, is the statement's own alias and is kept. Otherwise the bare name is added
            // so references such as norva_session.name still resolve. Example: FROM
            // NORVA.NORVA_SESSION WHERE x becomes FROM (SELECT ...) AS norva_session WHERE x.
            const qsizetype after = nextSig(t, i + 2);
            const bool aliased = after >= 0 && after < to && isWord(t, after) &&
                                 (isWord(t, after, "AS") || !startsClause(t[after].text));
            if (!aliased)
                out += QStringLiteral(" AS ") + QLatin1String(m->bare);
            // Skips the dot and the table word; the loop's ++i then moves past the triple.
            i += 2;
            prevDot = false;
            continue;
        }
        // Blank tokens are copied but leave prevDot unchanged, so a dot followed by a space still
        // counts as preceding the next word.
        if (significant(t[i]))
            prevDot = isPunct(t, i, ".");
        out += t[i].text;
    }
    return out;
}

// End of the statement without a closing semicolon.
qsizetype statementEnd(const Tokens& t)
{
    // Walks back over trailing blanks, comments and semicolons, e.g. 'DELETE FROM T; ' ends before
    // the ';'. A statement with nothing significant gives 0.
    qsizetype end = qsizetype(t.size());
    while (end > 0 && (!significant(t[end - 1]) || isPunct(t, end - 1, ";")))
        --end;
    return end;
}

// Every refused statement raises StatementError with SQLSTATE 25006, the read-only transaction
// code, and carries the statement text.
[[noreturn]] void unsupported(const QString& sql, const QString& what)
{
    throw StatementError(
        QStringLiteral("%1 não é possível nesta conexão somente leitura (servidor réplica ou "
                       "usuário sem permissão de gravação): as linhas da sessão ficam na "
                       "memória da conexão.")
            .arg(what),
        QStringLiteral("25006"), sql);
}

// A word at depth 0 of the tokens [from, to), or -1.
qsizetype topLevelWord(const Tokens& t, qsizetype from, qsizetype to, const char* upper)
{
    // Parentheses raise and lower the depth, so words inside subqueries or function calls are not
    // found.
    int depth = 0;
    for (qsizetype i = from; i < to; ++i) {
        if (isPunct(t, i, "("))
            ++depth;
        else if (isPunct(t, i, ")"))
            --depth;
        else if (depth == 0 && isWord(t, i, upper))
            return i;
    }
    return -1;
}

// Builds one statement that runs the INSERT's source as a CTE, turns its rows into JSON objects
// and appends them to the setting's array. nameEnd is the index of the table word.
MemoryStatement insertInto(const QString& sql, const Tokens& t, const MemoryTable& m,
                           qsizetype nameEnd)
{
    const qsizetype end = statementEnd(t);
    qsizetype q = nextSig(t, nameEnd);
    // Steps over an optional alias after the table name, written with or without AS.
    if (isWord(t, q, "AS"))
        q = nextSig(t, nextSig(t, q));
    else if (isWord(t, q) && !startsClause(t[q].text))
        q = nextSig(t, q);

    QStringList columns;
    // A parenthesis opens a column list unless it starts a parenthesised SELECT, WITH or VALUES.
    // Unquoted names are lower-cased; quoted ones lose their quotes and have doubled quotes
    // unescaped, so "Chave" stays Chave and then matches no column.
    if (isPunct(t, q, "(") && !isWord(t, nextSig(t, q), "SELECT") &&
        !isWord(t, nextSig(t, q), "WITH") && !isWord(t, nextSig(t, q), "VALUES")) {
        qsizetype k = nextSig(t, q);
        while (k >= 0 && !isPunct(t, k, ")")) {
            if (t[k].kind == TokenKind::Word)
                columns << t[k].text.toLower();
            else if (t[k].kind == TokenKind::QuotedIdent)
                columns << t[k].text.mid(1, t[k].text.size() - 2)
                               .replace(QLatin1String("\"\""), QLatin1String("\""));
            else if (!isPunct(t, k, ","))
                unsupported(sql, QStringLiteral("Esta lista de colunas"));
            k = nextSig(t, k);
        }
        // The tokens ran out before a closing parenthesis.
        if (k < 0)
            unsupported(sql, QStringLiteral("Esta lista de colunas"));
        q = nextSig(t, k);
    } else {
        // Without a list, the values fill all the table's columns in table order.
        for (const Column& c : m.columns)
            columns << QLatin1String(c.name);
    }
    // Refused when nothing follows the name and list, for DEFAULT VALUES, and when the word
    // RETURNING or CONFLICT appears at depth 0.
    if (q < 0 || q >= end || isWord(t, q, "DEFAULT") || topLevelWord(t, q, end, "RETURNING") >= 0 ||
        topLevelWord(t, q, end, "CONFLICT") >= 0)
        unsupported(sql, QStringLiteral("Esta forma de INSERT"));

    QStringList fields;
    // Names are compared exactly, so the lower-casing above is what lets unquoted names match in
    // any case.
    for (const QString& name : std::as_const(columns)) {
        const Column* col = nullptr;
        for (const Column& c : m.columns)
            if (name == QLatin1String(c.name))
                col = &c;
        if (!col)
            throw StatementError(QStringLiteral("column \"%1\" of relation \"%2\" does not exist")
                                     .arg(name, QLatin1String(m.bare)),
                                 QStringLiteral("42703"), sql);
        // Each column gives a key and a value cast to its storage type, e.g. 'chave',
        // CAST(norva_novas.chave AS bigint).
        fields << QStringLiteral("'%1', CAST(norva_novas.%1 AS %2)")
                      .arg(QLatin1String(col->name), QLatin1String(col->storeType));
    }
    const QString cur = currentRows(m);
    MemoryStatement out;
    out.write = true;
    // The source query is itself substituted, so it may read the kept tables, and is named
    // norva_novas with the listed columns. string_agg joins the new objects. The CASE keeps the
    // array when no rows came (j is NULL), wraps them when the array was '[]', and otherwise drops
    // the closing bracket and appends, e.g. '[{a}]' plus b and c gives '[{a},b,c]'. set_config
    // with false sets the value for the session, and k is the number of inserted rows.
    out.text =
        QStringLiteral("WITH norva_novas(%1) AS (\n%2\n), norva_json AS (SELECT "
                       "pg_catalog.string_agg(CAST(pg_catalog.json_build_object(%3) AS "
                       "pg_catalog.text), ',') AS j, pg_catalog.count(*) AS k FROM norva_novas)\n"
                       "SELECT pg_catalog.set_config('%4', CASE WHEN norva_json.j IS NULL THEN %5 "
                       "WHEN %5 = '[]' THEN '[' || norva_json.j || ']' ELSE "
                       "pg_catalog.left(%5, -1) || ',' || norva_json.j || ']' END, false) IS NOT "
                       "NULL AS gravado, norva_json.k FROM norva_json")
            .arg(columns.join(QStringLiteral(", ")), substitute(t, q, end),
                 fields.join(QStringLiteral(", ")), QLatin1String(m.setting), cur);
    return out;
}

// Rewrites DELETE as a SELECT that stores back every row the condition does not hold for.
MemoryStatement deleteFrom(const QString& sql, const Tokens& t, const MemoryTable& m,
                           qsizetype nameEnd)
{
    const qsizetype end = statementEnd(t);
    qsizetype q = nextSig(t, nameEnd);
    QString alias = QLatin1String(m.bare);
    // A written alias names the row source, so the WHERE clause's references to it still resolve.
    if (isWord(t, q, "AS")) {
        q = nextSig(t, q);
        alias = t[q].text;
        q = nextSig(t, q);
    } else if (isWord(t, q) && !startsClause(t[q].text)) {
        alias = t[q].text;
        q = nextSig(t, q);
    }
    // Without WHERE the condition is true, so every row is deleted.
    QString condition = QStringLiteral("true");
    if (q >= 0 && q < end) {
        // Anything other than WHERE after the name (USING, for example), WHERE CURRENT OF, and a
        // RETURNING at depth 0 are refused.
        if (!isWord(t, q, "WHERE") || isWord(t, nextSig(t, q), "CURRENT") ||
            topLevelWord(t, q, end, "RETURNING") >= 0)
            unsupported(sql, QStringLiteral("Esta forma de DELETE"));
        // The condition is substituted as well, so its subqueries may read the kept tables.
        condition = substitute(t, q + 1, end);
    }
    MemoryStatement out;
    out.write = true;
    // A NULL condition counts as false, so that row is kept. json_agg over no kept rows is NULL,
    // which COALESCE turns into '[]', and k counts the removed rows. Example: three rows with two
    // matching leaves one stored row and k = 2.
    out.text = QStringLiteral("SELECT pg_catalog.set_config('%1', COALESCE(CAST("
                              "pg_catalog.json_agg(%2) FILTER (WHERE NOT COALESCE((%3), false)) "
                              "AS pg_catalog.text), '[]'), false) IS NOT NULL AS gravado, "
                              "pg_catalog.count(*) FILTER (WHERE COALESCE((%3), false)) AS k "
                              "FROM %4 AS %2")
                   .arg(QLatin1String(m.setting), alias, condition, rowsOf(m));
    return out;
}

} // namespace

bool namesMemoryTable(const QString& sql)
{
    // A cheap test first: most statements name none of the tables.
    bool any = false;
    // The test uses the bare names ignoring case. Only when one appears is the text tokenized and
    // checked with the same dot rules that substitute uses.
    for (const MemoryTable& m : memoryTables())
        any |= sql.contains(QLatin1String(m.bare), Qt::CaseInsensitive);
    if (!any)
        return false;
    const Tokens t = dialect::tokenize(sql);
    bool prevDot = false;
    for (qsizetype i = 0; i < qsizetype(t.size()); ++i) {
        if (tableAt(t, i, prevDot))
            return true;
        if (significant(t[i]))
            prevDot = isPunct(t, i, ".");
    }
    return false;
}

// The first significant words choose the path. A write builder is used only when the name right
// after INSERT INTO, or after DELETE [FROM] [ONLY], is a kept table.
MemoryStatement rewriteForMemory(const QString& sql)
{
    const Tokens t = dialect::tokenize(sql);
    const qsizetype first = nextSig(t, -1);
    if (isWord(t, first, "INSERT") && isWord(t, nextSig(t, first), "INTO")) {
        const qsizetype name = nextSig(t, nextSig(t, first));
        // name + 2 is the table word of the triple.
        if (const MemoryTable* m = tableAt(t, name, false))
            return insertInto(sql, t, *m, name + 2);
    } else if (isWord(t, first, "DELETE")) {
        qsizetype name = nextSig(t, first);
        if (isWord(t, name, "FROM"))
            name = nextSig(t, name);
        if (isWord(t, name, "ONLY"))
            name = nextSig(t, name);
        if (const MemoryTable* m = tableAt(t, name, false))
            return deleteFrom(sql, t, *m, name + 2);
    } else if ((isWord(t, first, "UPDATE") || isWord(t, first, "MERGE") ||
                isWord(t, first, "TRUNCATE") || isWord(t, first, "COPY")) &&
               namesMemoryTable(sql)) {
        // The refused keyword appears upper-cased in the message.
        unsupported(sql, t[first].text.toUpper());
    }
    // Everything else, including writes to other tables, comes back with kept-table references
    // substituted and write false.
    return {substitute(t, 0, qsizetype(t.size())), false};
}

// True when the transaction is read-only, when the server is in recovery, or when the role lacks
// INSERT or DELETE on either relation.
const char* memoryModeQuery()
{
    // has_table_privilege of a NULL oid (a view that does not exist yet, as
    // while the schema is installed) is NULL: such a database is no reason
    // for the mode.
    return "SELECT pg_catalog.current_setting('transaction_read_only') = 'on'"
           " OR pg_catalog.pg_is_in_recovery()"
           " OR COALESCE(NOT ("
           "pg_catalog.has_table_privilege(pg_catalog.to_regclass('norva.clausula_in'), 'INSERT')"
           " AND pg_catalog.has_table_privilege(pg_catalog.to_regclass('norva.clausula_in'), "
           "'DELETE')"
           " AND pg_catalog.has_table_privilege(pg_catalog.to_regclass('norva.norva_session'), "
           "'INSERT')"
           " AND pg_catalog.has_table_privilege(pg_catalog.to_regclass('norva.norva_session'), "
           "'DELETE')), false)";
}

} // namespace norva::db::pg
