/*
 * Rewrites Oracle SQL text for one backend, PostgreSQL or the embedded SQLite database. The text
 * is tokenized and folded into a tree of parenthesised groups. Rewriter then works on each level
 * bottom-up: names and built-ins first, then the empty-text NULL tests on SQLite, then '||'
 * chains, then subquery aliases on PostgreSQL. render flattens the tree back to text and numbers
 * the named parameters in order of first use. rewrite also turns SET ROLE into a call whose values
 * travel as literals, and splits a BEGIN ... END block at ';' into separate statements.
 */
#include "sqldialect.h"

#include "sqltokens.h"

#include <QHash>

namespace norva::dialect {

namespace {

// Seq nodes hold text built by the rewriter and are emitted inline, without parentheses around
// them.
struct Node
{
    enum Kind
    {
        Tok,
        Group, // "(" kids ")"
        Seq    // kids, emitted in order
    };
    Kind kind = Tok;
    // A default node is a Space token with empty text, so it renders as nothing.
    Token tok{TokenKind::Space, {}};
    std::vector<Node> kids;
    // False for a '(' still open at the end of the text, so rendering does not add a ')' it never
    // had.
    bool closed = true;
};

Node tokNode(TokenKind k, const QString& text)
{
    Node n;
    n.kind = Node::Tok;
    n.tok = Token{k, text};
    return n;
}

// Output text carried as a Punct token, which emitNode writes verbatim.
Node raw(const QString& text)
{
    return tokNode(TokenKind::Punct, text);
}

Node seqNode(std::vector<Node> kids)
{
    Node n;
    n.kind = Node::Seq;
    n.kids = std::move(kids);
    return n;
}

// Builds the tree of parenthesised groups. A stray ")" stays a token; an
// unclosed "(" closes at the end of the text. Nesting deeper than
// kMaxNesting is refused before any deep tree exists.
std::vector<Node> buildTree(std::vector<Token> toks)
{
    // stack[0] is the top level. Each '(' pushes a level, and each ')' pops the level into a Group
    // on the level below.
    std::vector<std::vector<Node>> stack(1);
    for (Token& t : toks) {
        if (t.kind == TokenKind::Punct && t.text == u"(") {
            // The throw comes before the push, so at most kMaxNesting levels are ever open.
            if (stack.size() > size_t(kMaxNesting))
                throw RewriteError(
                    QStringLiteral("Instrução SQL com mais de %1 níveis de parênteses.")
                        .arg(kMaxNesting));
            stack.emplace_back();
        } else if (t.kind == TokenKind::Punct && t.text == u")" && stack.size() > 1) {
            Node g;
            g.kind = Node::Group;
            g.kids = std::move(stack.back());
            stack.pop_back();
            stack.back().push_back(std::move(g));
        } else {
            Node n;
            n.tok = std::move(t);
            stack.back().push_back(std::move(n));
        }
    }
    // Each group still open at the end becomes a Group with closed = false.
    while (stack.size() > 1) {
        Node g;
        g.kind = Node::Group;
        g.closed = false;
        g.kids = std::move(stack.back());
        stack.pop_back();
        stack.back().push_back(std::move(g));
    }
    return std::move(stack.front());
}

bool isSig(const Node& n)
{
    return n.kind != Node::Tok ||
           (n.tok.kind != TokenKind::Space && n.tok.kind != TokenKind::Comment);
}

bool isWord(const Node& n, const char* upper = nullptr)
{
    if (n.kind != Node::Tok || n.tok.kind != TokenKind::Word)
        return false;
    // The text is compared without case against the given upper-case word. A null upper matches
    // any word.
    return upper == nullptr || n.tok.text.compare(QLatin1String(upper), Qt::CaseInsensitive) == 0;
}

bool isPunct(const Node& n, const char* text)
{
    return n.kind == Node::Tok && n.tok.kind == TokenKind::Punct &&
           n.tok.text == QLatin1String(text);
}

// Index of the next significant node after i, or -1.
qsizetype nextSig(const std::vector<Node>& v, qsizetype i)
{
    for (qsizetype j = i + 1; j < qsizetype(v.size()); ++j)
        if (isSig(v[j]))
            return j;
    return -1;
}

// Names routineName maps to backend names. Lookups use the upper-cased name, so the entries must
// stay upper case.
const QStringList kRoutines = {
    QStringLiteral("NORVA.SET_NLS_PARAMETERS"),
    QStringLiteral("NORVA.PKG_NORVA.SET_EMPRESA"),
    QStringLiteral("NORVA.PKG_NORVA.GET_EMPRESA"),
    QStringLiteral("NORVA.PERMISSAO_EMPRESA"),
    QStringLiteral("NORVA.PKG_ERRO.MENSAGEM_ERRO"),
    QStringLiteral("NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA"),
    QStringLiteral("NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA"),
    QStringLiteral("NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.REGISTRA_INCONSISTENCIA"),
    QStringLiteral("NORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.VALIDA_CONTABILIZACAO"),
    QStringLiteral("NORVA_PCP.PKG_PARAMETROS.REFORMATA_COD_RASTREABILIDADE"),
};

// Oracle built-ins that the backends provide under their own names.
const QStringList kCompatFunctions = {
    QStringLiteral("TRUNC"),   QStringLiteral("LPAD"),      QStringLiteral("SUBSTR"),
    QStringLiteral("TO_CHAR"), QStringLiteral("TO_NUMBER"), QStringLiteral("TO_DATE"),
};

// On SQLite, names redirects these tables to the temp schema. The lookup uses the upper-cased
// qualified name.
const QStringList kSessionTables = {
    QStringLiteral("NORVA.NORVA_SESSION"),
    QStringLiteral("NORVA.CLAUSULA_IN"),
    QStringLiteral("NORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"),
    QStringLiteral("NORVA_FIS.INCONSISTENCIA_PENDENTE"),
};

// A DECODE subject this short and without parentheses is written once per
// search: the text stays linear in the input and the CASE keeps the plain
// comparisons that the backends optimise best.
constexpr qsizetype kShortSubject = 64;

// Significant nodes of one level, in order, as indices into the level: those
// before the current position (left, which a rewriting may shorten) and
// those after it (right, read in place).
class SigList
{
public:
    explicit SigList(const std::vector<Node>& v)
    {
        // At the start every significant index is on the right, and the current position is 0.
        for (qsizetype i = 0; i < qsizetype(v.size()); ++i)
            if (isSig(v[i]))
                m_right.push_back(i);
    }
    // The count of positions already passed plus those still unread.
    qsizetype size() const { return qsizetype(m_left.size() + m_right.size() - m_r); }
    qsizetype operator[](qsizetype j) const
    {
        const auto l = qsizetype(m_left.size());
        // Positions below the left size come from m_left. Later ones come from m_right, offset by
        // the m_r entries already consumed.
        return j < l ? m_left[size_t(j)] : m_right[m_r + size_t(j - l)];
    }
    // Position of the current node.
    qsizetype position() const { return qsizetype(m_left.size()); }
    bool atEnd() const { return m_r >= m_right.size(); }
    void advance() { m_left.push_back(m_right[m_r++]); }
    // Positions [from, to] became one node, the level index `node`; the
    // current position moves after it.
    void collapse(qsizetype from, qsizetype to, qsizetype node)
    {
        // Example: left holds positions 0..4 and collapse(2, 6, x) is called. m_r skips the two
        // right entries for positions 5 and 6, left is cut to two entries and x is appended, so
        // position() becomes 3, just after the new node.
        m_r += size_t(to + 1 - qsizetype(m_left.size()));
        m_left.resize(size_t(from));
        m_left.push_back(node);
    }

private:
    std::vector<qsizetype> m_left;
    std::vector<qsizetype> m_right;
    size_t m_r = 0;
};

class Rewriter
{
public:
    Rewriter(Backend b, const Schema* schema) : m_backend(b), m_schema(schema) {}

    void level(std::vector<Node>& v)
    {
        // Inner groups are rewritten first. Because names runs before concatChains, a DECODE is
        // already a single Seq node and a renamed call is a name plus a group when the chain
        // operands are measured.
        for (Node& n : v)
            if (n.kind == Node::Group)
                level(n.kids);
        names(v);
        if (m_backend == Backend::Sqlite)
            emptyTextIsNull(v);
        concatChains(v);
        if (m_backend == Backend::Postgres)
            aliasSubqueries(v);
    }

    QString render(const std::vector<Node>& v, QStringList& params)
    {
        QString out;
        // Maps each upper-cased parameter name to its index. Names already in params keep their
        // places and new ones are appended, so a name used twice shares one placeholder.
        QHash<QString, qsizetype> numbers;
        for (qsizetype i = 0; i < params.size(); ++i)
            numbers.insert(params[i].toUpper(), i);
        for (const Node& n : v)
            emitNode(n, out, params, numbers);
        return out;
    }

    QString compat(const QString& upperName) const
    {
        // For example, TO_CHAR becomes ora.to_char on PostgreSQL and ora_to_char on SQLite.
        return (m_backend == Backend::Postgres ? QStringLiteral("ora.") : QStringLiteral("ora_")) +
               upperName.toLower();
    }

private:
    Backend m_backend;
    const Schema* m_schema;

    void emitNode(const Node& n, QString& out, QStringList& params,
                  QHash<QString, qsizetype>& numbers)
    {
        switch (n.kind) {
        case Node::Group:
            out += u'(';
            for (const Node& k : n.kids)
                emitNode(k, out, params, numbers);
            if (n.closed)
                out += u')';
            return;
        case Node::Seq:
            for (const Node& k : n.kids)
                emitNode(k, out, params, numbers);
            return;
        case Node::Tok:
            break;
        }
        switch (n.tok.kind) {
        case TokenKind::Param: {
            const QString key = n.tok.text.toUpper();
            auto it = numbers.constFind(key);
            if (it == numbers.constEnd()) {
                params.append(n.tok.text);
                it = numbers.insert(key, params.size() - 1);
            }
            // Placeholders count from 1. For example, :a, :b, :A render as $1, $2, $1 on
            // PostgreSQL and ?1, ?2, ?1 on SQLite.
            out += (m_backend == Backend::Postgres ? u'$' : u'?') + QString::number(*it + 1);
            return;
        }
        case TokenKind::LiteralColon:
            // A LiteralColon token renders as a bare ':'.
            out += u':';
            return;
        case TokenKind::Comment:
            if (m_backend == Backend::Postgres && n.tok.text.startsWith(QLatin1String("/*"))) {
                // PostgreSQL nests block comments; Oracle does not.
                QString inner = n.tok.text.mid(2);
                inner.replace(QLatin1String("/*"), QLatin1String("/ *"));
                out += QLatin1String("/*") + inner;
                return;
            }
            out += n.tok.text;
            return;
        default:
            out += n.tok.text;
        }
    }

    // Qualified routine names, session-private tables, Oracle built-ins,
    // SYSDATE, FROM DUAL and ''. Builds the level anew, so that every node
    // is moved once.
    void names(std::vector<Node>& v)
    {
        std::vector<Node> out;
        out.reserve(v.size());
        const auto n = qsizetype(v.size());
        bool prevDot = false;
        for (qsizetype i = 0; i < n; ++i) {
            Node& node = v[i];
            // A word right after '.' is the tail of a name already handled, or a column after an
            // alias, so it is kept as it is.
            const bool afterDot = prevDot;
            prevDot = isPunct(node, ".");
            // An empty string literal becomes NULL, as Oracle treats '' as NULL.
            if (node.kind == Node::Tok && node.tok.kind == TokenKind::String &&
                node.tok.text == u"''") {
                out.push_back(tokNode(TokenKind::Word, QStringLiteral("NULL")));
                continue;
            }
            if (!isWord(node) || afterDot) {
                out.push_back(std::move(node));
                continue;
            }
            // SCHEMA.ROUTINE or SCHEMA.PACKAGE.ROUTINE, written without blanks.
            qsizetype end = i;
            QString qualified = node.tok.text;
            // Gathers WORD.WORD[.WORD...] only from adjacent nodes, so blanks end the chain.
            while (end + 2 < n && isPunct(v[end + 1], ".") && isWord(v[end + 2])) {
                qualified += u'.' + v[end + 2].tok.text;
                end += 2;
            }
            if (end > i) {
                const QString mapped = routineName(qualified, m_backend);
                const QString upper = qualified.toUpper();
                if (!mapped.isEmpty()) {
                    out.push_back(tokNode(TokenKind::Word, mapped));
                    const qsizetype nx = nextSig(v, end);
                    // A mapped routine with no argument group after it gets an empty group, so it
                    // is still called.
                    if (nx < 0 || v[nx].kind != Node::Group) {
                        Node emptyArgs;
                        emptyArgs.kind = Node::Group;
                        out.push_back(std::move(emptyArgs));
                    } else if (upper == u"NORVA_PCP.PKG_PARAMETROS.REFORMATA_COD_RASTREABILIDADE") {
                        // Argument 1 of this routine gets date-column wrapping.
                        markDateArgument(v[nx], 1);
                    }
                } else if (m_backend == Backend::Sqlite && kSessionTables.contains(upper)) {
                    // Only the last part of the name is kept, and temp. replaces the schema.
                    out.push_back(
                        tokNode(TokenKind::Word, QStringLiteral("temp.") + v[end].tok.text));
                } else {
                    for (qsizetype k = i; k <= end; ++k)
                        out.push_back(std::move(v[k]));
                }
                // Skips the nodes already consumed. prevDot is reset because the last consumed
                // node is a word.
                i = end;
                prevDot = false;
                continue;
            }
            // A word followed by '.' that formed no word chain, such as alias.* or alias."Col", is
            // kept as it is.
            if (i + 1 < n && isPunct(v[i + 1], ".")) {
                out.push_back(std::move(node));
                continue;
            }
            const QString upper = node.tok.text.toUpper();
            const qsizetype nx = nextSig(v, i);
            const bool call = nx >= 0 && v[nx].kind == Node::Group;
            if (upper == u"SYSDATE") {
                out.push_back(tokNode(TokenKind::Word,
                                      compat(QStringLiteral("SYSDATE")) + QStringLiteral("()")));
            } else if (upper == u"NVL" && call) {
                node.tok.text = QStringLiteral("COALESCE");
                out.push_back(std::move(node));
            } else if (upper == u"DECODE" && call && decodeArgCount(v[nx]) >= 3) {
                out.push_back(decode(v[nx]));
                i = nx;
            } else if (call && kCompatFunctions.contains(upper)) {
                // The first argument of SUBSTR, LPAD and TO_CHAR is wrapped when it is a date
                // column.
                if (upper == u"SUBSTR" || upper == u"LPAD" || upper == u"TO_CHAR")
                    markDateArgument(v[nx], 0);
                out.push_back(tokNode(TokenKind::Word, compat(upper)));
            } else if (upper == u"FROM" && nx >= 0 && isWord(v[nx], "DUAL") &&
                       !(nx + 1 < n && isPunct(v[nx + 1], "."))) {
                // Drops FROM and DUAL, and the blanks between them. When DUAL is followed by '.',
                // both words are kept.
                i = nx;
            } else {
                out.push_back(std::move(node));
            }
        }
        v = std::move(out);
    }

    // True for a column of the embedded database declared as a date, given
    // as NAME or QUALIFIER.NAME (the nodes, blanks included).
    bool isDateColumn(const std::vector<Node>& part) const
    {
        // Significant nodes must alternate name and '.', and must end on a name. Only the last
        // part is looked up, unquoted and upper-cased, so t."Dt" checks DT.
        if (m_backend != Backend::Sqlite || m_schema == nullptr || m_schema->dateColumns.isEmpty())
            return false;
        const Node* last = nullptr;
        bool wantName = true;
        for (const Node& k : part) {
            if (!isSig(k))
                continue;
            if (wantName ? !isName(k) : !isPunct(k, "."))
                return false;
            if (wantName)
                last = &k;
            wantName = !wantName;
        }
        if (last == nullptr || wantName)
            return false;
        QString name = last->tok.text;
        if (last->tok.kind == TokenKind::QuotedIdent)
            name = name.mid(1, name.size() - 2);
        return m_schema->dateColumns.contains(name.toUpper());
    }

    // Wraps argument `index` of a call's group in ora_date() when it is a
    // date column, so that the function converts it to text as a date.
    void markDateArgument(Node& group, int index)
    {
        if (m_backend != Backend::Sqlite || m_schema == nullptr)
            return;
        // Only commas that are direct children are counted, since a comma inside a nested group
        // lives in a Group node. `to` is the comma that ends argument `index`, or the end of the
        // group.
        qsizetype from = 0;
        int arg = 0;
        const auto count = qsizetype(group.kids.size());
        qsizetype to = count;
        for (qsizetype k = 0; k < count; ++k) {
            if (!isPunct(group.kids[k], ","))
                continue;
            if (arg == index) {
                to = k;
                break;
            }
            ++arg;
            from = k + 1;
        }
        // A call with fewer than index + 1 arguments is left unchanged.
        if (arg != index)
            return;
        // Trims blanks at both ends, so the wrapping encloses the expression alone.
        while (from < to && !isSig(group.kids[from]))
            ++from;
        while (to > from && !isSig(group.kids[to - 1]))
            --to;
        const std::vector<Node> part(group.kids.begin() + from, group.kids.begin() + to);
        if (!isDateColumn(part))
            return;
        std::vector<Node> wrapped;
        wrapped.push_back(raw(compat(QStringLiteral("DATE")) + u'('));
        wrapped.insert(wrapped.end(), part.begin(), part.end());
        wrapped.push_back(raw(QStringLiteral(")")));
        // part is a copy taken before the erase. The range [from, to) becomes a single Seq at
        // `from`.
        group.kids.erase(group.kids.begin() + from + 1, group.kids.begin() + to);
        group.kids[from] = seqNode(std::move(wrapped));
    }

    static qsizetype decodeArgCount(const Node& group)
    {
        // Top-level commas plus one, so an empty group counts as one argument.
        qsizetype count = 1;
        for (const Node& k : group.kids)
            if (isPunct(k, ","))
                ++count;
        return count;
    }

    static std::vector<std::vector<Node>> splitArgs(std::vector<Node>& kids)
    {
        // The nodes are moved out, leaving kids empty. args always holds at least one argument.
        std::vector<std::vector<Node>> args(1);
        for (Node& k : kids) {
            if (isPunct(k, ","))
                args.emplace_back();
            else
                args.back().push_back(std::move(k));
        }
        kids.clear();
        return args;
    }

    static Node groupOf(std::vector<Node> kids)
    {
        Node g;
        g.kind = Node::Group;
        g.kids = std::move(kids);
        return g;
    }

    // A subject short enough to be written once per search.
    static bool shortSubject(const std::vector<Node>& arg)
    {
        // Any Group or Seq node disqualifies the subject. The size counts token text, blanks
        // included, so "t.codigo" counts 8.
        qsizetype size = 0;
        for (const Node& k : arg) {
            if (k.kind != Node::Tok)
                return false;
            size += k.tok.text.size();
        }
        return size <= kShortSubject;
    }

    static bool isNullLiteral(const std::vector<Node>& arg)
    {
        const Node* only = nullptr;
        for (const Node& k : arg) {
            if (!isSig(k))
                continue;
            if (only != nullptr)
                return false;
            only = &k;
        }
        return only != nullptr && isWord(*only, "NULL");
    }

    // DECODE(expr, s1, r1, ..., [default]) as a CASE in which NULL matches
    // NULL. A short subject is compared in each WHEN; any other is written
    // and evaluated once: the CASE branches on the position of the first
    // search that matches it (array_position on PostgreSQL, which compares
    // with IS NOT DISTINCT FROM; ora_decode on the embedded backend, with
    // the comparisons of the short form).
    Node decode(Node& group)
    {
        auto args = splitArgs(group.kids);
        std::vector<Node> kids;
        std::vector<Node>& subject = args[0];
        // For example, DECODE(x, 1, 'a', 2, 'b', 'z') has six arguments: pairs is 2 and hasDefault
        // is true.
        const size_t pairs = (args.size() - 1) / 2;
        const bool hasDefault = (args.size() - 1) % 2 == 1;
        bool allNull = true;
        for (size_t p = 0; p < pairs; ++p)
            allNull = allNull && isNullLiteral(args[1 + 2 * p]);
        auto addDefault = [&] {
            if (hasDefault) {
                kids.push_back(raw(QStringLiteral(" ELSE ")));
                kids.push_back(groupOf(std::move(args.back())));
            }
            kids.push_back(raw(QStringLiteral(" END")));
        };
        // Example: DECODE(f(x), NULL, 'n', 'y') becomes CASE WHEN (f(x)) IS NULL THEN ('n') ELSE
        // ('y') END.
        if (!shortSubject(subject) && allNull) {
            // Only the first NULL search can match.
            kids.push_back(raw(QStringLiteral("CASE WHEN ")));
            kids.push_back(groupOf(std::move(subject)));
            kids.push_back(raw(QStringLiteral(" IS NULL THEN ")));
            kids.push_back(groupOf(std::move(args[2])));
            addDefault();
            return seqNode(std::move(kids));
        }
        if (!shortSubject(subject)) {
            const bool pg = m_backend == Backend::Postgres;
            // PostgreSQL: CASE array_position(ARRAY[(s1), (s2)], (expr)) WHEN 1 THEN (r1) WHEN 2
            // THEN (r2) ... END. When no search matches, array_position returns NULL and the ELSE
            // applies.
            kids.push_back(raw(pg ? QStringLiteral("CASE array_position(ARRAY[")
                                  : QStringLiteral("CASE ora_decode(")));
            if (!pg) {
                kids.push_back(groupOf(std::move(subject)));
                kids.push_back(raw(QStringLiteral(", ")));
            }
            for (size_t p = 0; p < pairs; ++p) {
                if (p > 0)
                    kids.push_back(raw(QStringLiteral(", ")));
                kids.push_back(groupOf(std::move(args[1 + 2 * p])));
            }
            if (pg) {
                kids.push_back(raw(QStringLiteral("], ")));
                kids.push_back(groupOf(std::move(subject)));
            }
            kids.push_back(raw(QStringLiteral(")")));
            for (size_t p = 0; p < pairs; ++p) {
                kids.push_back(raw(QStringLiteral(" WHEN %1 THEN ").arg(p + 1)));
                kids.push_back(groupOf(std::move(args[2 + 2 * p])));
            }
            addDefault();
            return seqNode(std::move(kids));
        }
        kids.push_back(raw(QStringLiteral("CASE")));
        for (size_t p = 0; p < pairs; ++p) {
            std::vector<Node>& searchArg = args[1 + 2 * p];
            kids.push_back(raw(QStringLiteral(" WHEN ")));
            // groupOf copies the short subject here rather than moving it, so it is written again
            // in every WHEN.
            kids.push_back(groupOf(subject));
            const Node* only = nullptr;
            qsizetype sig = 0;
            for (const Node& k : searchArg)
                if (isSig(k)) {
                    only = &k;
                    ++sig;
                }
            // True when the search is a single significant token.
            const bool single = sig == 1 && only->kind == Node::Tok;
            if (single && isWord(*only, "NULL")) {
                kids.push_back(raw(QStringLiteral(" IS NULL")));
            } else {
                const bool literal = single && (only->tok.kind == TokenKind::String ||
                                                only->tok.kind == TokenKind::Number);
                if (literal && m_backend == Backend::Sqlite &&
                    only->tok.kind == TokenKind::Number) {
                    // Oracle compares a text with a number as numbers ('0' = 0).
                    kids.push_back(raw(QStringLiteral(" + 0 = ")));
                } else if (literal) {
                    kids.push_back(raw(QStringLiteral(" = ")));
                } else {
                    // A search that is not a literal gets a comparison in which NULL matches NULL,
                    // as DECODE does: IS NOT DISTINCT FROM on PostgreSQL and IS on SQLite.
                    kids.push_back(raw(m_backend == Backend::Postgres
                                           ? QStringLiteral(" IS NOT DISTINCT FROM ")
                                           : QStringLiteral(" IS ")));
                }
                kids.push_back(groupOf(std::move(searchArg)));
            }
            kids.push_back(raw(QStringLiteral(" THEN ")));
            kids.push_back(groupOf(std::move(args[2 + 2 * p])));
        }
        addDefault();
        return seqNode(std::move(kids));
    }

    // The embedded database may hold empty texts that the server would have
    // stored as NULL: "column IS [NOT] NULL" also takes '' for NULL there.
    void emptyTextIsNull(std::vector<Node>& v)
    {
        // Words after which a column name starts a new condition.
        static const QStringList before = {
            QStringLiteral("SELECT"), QStringLiteral("WHERE"), QStringLiteral("AND"),
            QStringLiteral("OR"),     QStringLiteral("NOT"),   QStringLiteral("WHEN"),
            QStringLiteral("THEN"),   QStringLiteral("ELSE"),  QStringLiteral("ON"),
            QStringLiteral("HAVING"), QStringLiteral("BY"),
        };
        const auto n = qsizetype(v.size());
        bool any = false;
        for (const Node& k : v)
            if (isWord(k, "IS")) {
                any = true;
                break;
            }
        // Levels without an IS word are left untouched.
        if (!any)
            return;
        std::vector<Node> out;
        out.reserve(v.size());
        bool boundary = true; // the previous significant node ends nothing
        for (qsizetype i = 0; i < n; ++i) {
            if (!isSig(v[i])) {
                out.push_back(std::move(v[i]));
                continue;
            }
            const bool wasBoundary = boundary;
            boundary =
                isPunct(v[i], ",") || (isWord(v[i]) && before.contains(v[i].tok.text.toUpper()));
            // Only a name right at a boundary is a candidate, so WHERE a IS NULL is rewritten but
            // x + a IS NULL is not.
            if (!wasBoundary || !isName(v[i])) {
                out.push_back(std::move(v[i]));
                continue;
            }
            qsizetype end = i;
            while (end + 2 < n && isPunct(v[end + 1], ".") && isName(v[end + 2]))
                end += 2;
            const qsizetype is = nextSig(v, end);
            qsizetype nul = is >= 0 && isWord(v[is], "IS") ? nextSig(v, is) : -1;
            const bool negated = nul >= 0 && isWord(v[nul], "NOT");
            if (negated)
                nul = nextSig(v, nul);
            // -2 marks text that is not IS [NOT] NULL, and -1 means the test reaches the end of
            // the level.
            const qsizetype after = nul >= 0 && isWord(v[nul], "NULL") ? nextSig(v, nul) : -2;
            // The test must close the condition: end of level, a word such as AND, or ',' or ';'.
            // For example, WHERE t.c IS NOT NULL AND becomes WHERE (t.c IS NOT NULL AND t.c <> '')
            // AND.
            const bool ends =
                after == -1 || (after >= 0 && (isWord(v[after]) || isPunct(v[after], ",") ||
                                               isPunct(v[after], ";")));
            if (after == -2 || !ends) {
                out.push_back(std::move(v[i]));
                continue;
            }
            std::vector<Node> column;
            // The column nodes are copied, because they are written twice.
            for (qsizetype k = i; k <= end; ++k)
                column.push_back(v[k]);
            std::vector<Node> kids;
            kids.push_back(raw(QStringLiteral("(")));
            kids.insert(kids.end(), column.begin(), column.end());
            kids.push_back(raw(negated ? QStringLiteral(" IS NOT NULL AND ")
                                       : QStringLiteral(" IS NULL OR ")));
            kids.insert(kids.end(), column.begin(), column.end());
            kids.push_back(raw(negated ? QStringLiteral(" <> '')") : QStringLiteral(" = '')")));
            out.push_back(seqNode(std::move(kids)));
            // Skips IS, NOT and NULL, and the blanks between them, which the Seq replaces.
            i = nul;
            boundary = false;
        }
        v = std::move(out);
    }

    // PostgreSQL wants a name for every subquery in FROM; Oracle does not.
    void aliasSubqueries(std::vector<Node>& v)
    {
        // Words that can follow a subquery in FROM but start the next clause, so they are not
        // taken as its alias.
        static const QStringList notAlias = {
            QStringLiteral("ORDER"),     QStringLiteral("WHERE"),  QStringLiteral("GROUP"),
            QStringLiteral("HAVING"),    QStringLiteral("UNION"),  QStringLiteral("MINUS"),
            QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"), QStringLiteral("JOIN"),
            QStringLiteral("LEFT"),      QStringLiteral("RIGHT"),  QStringLiteral("INNER"),
            QStringLiteral("FULL"),      QStringLiteral("CROSS"),  QStringLiteral("ON"),
            QStringLiteral("CONNECT"),   QStringLiteral("START"),  QStringLiteral("FETCH"),
            QStringLiteral("LIMIT"),     QStringLiteral("OFFSET"), QStringLiteral("WINDOW"),
        };
        std::vector<qsizetype> aliasAfter;
        for (qsizetype i = 0; i < qsizetype(v.size()); ++i) {
            if (!isWord(v[i], "FROM") && !isWord(v[i], "JOIN"))
                continue;
            const qsizetype g = nextSig(v, i);
            // Only a group whose first significant token is SELECT or WITH counts, looking through
            // nested groups.
            if (g < 0 || v[g].kind != Node::Group || !startsRowsGroup(v[g].kids))
                continue;
            const qsizetype after = nextSig(v, g);
            // AS counts as an alias too, since it is a word not in notAlias.
            const bool hasAlias = after >= 0 && v[after].kind == Node::Tok &&
                                  (v[after].tok.kind == TokenKind::QuotedIdent ||
                                   (v[after].tok.kind == TokenKind::Word &&
                                    !notAlias.contains(v[after].tok.text.toUpper())));
            if (!hasAlias)
                aliasAfter.push_back(g);
        }
        if (aliasAfter.empty())
            return;
        std::vector<Node> out;
        out.reserve(v.size() + aliasAfter.size());
        size_t next = 0;
        for (qsizetype i = 0; i < qsizetype(v.size()); ++i) {
            out.push_back(std::move(v[i]));
            if (next < aliasAfter.size() && aliasAfter[next] == i) {
                // The counter runs across all levels of this Rewriter, so the aliases within one
                // statement are distinct. The spaces around the alias keep it apart from its
                // neighbours.
                out.push_back(raw(QStringLiteral(" norva_sq%1 ").arg(++m_aliases)));
                ++next;
            }
        }
        v = std::move(out);
    }

    static bool startsRowsGroup(const std::vector<Node>& kids)
    {
        for (const Node& n : kids) {
            if (!isSig(n))
                continue;
            if (n.kind == Node::Group)
                return startsRowsGroup(n.kids);
            return isWord(n, "SELECT") || isWord(n, "WITH");
        }
        return false;
    }

    int m_aliases = 0;

    // --- "||" chains -------------------------------------------------------

    static bool isArith(const Node& n)
    {
        return isPunct(n, "+") || isPunct(n, "-") || isPunct(n, "*") || isPunct(n, "/");
    }

    static bool isName(const Node& n)
    {
        return n.kind == Node::Tok &&
               (n.tok.kind == TokenKind::Word || n.tok.kind == TokenKind::QuotedIdent);
    }

    // Start (position in s) of the primary expression that ends at s[j], or -1.
    static qsizetype primaryBack(const std::vector<Node>& v, const SigList& s, qsizetype j)
    {
        if (j < 0)
            return -1;
        const Node& n = v[s[j]];
        qsizetype st = j;
        // A group right after a name is a call, so the call starts at the name. A bare group is a
        // primary of its own.
        if (n.kind == Node::Group) {
            if (j > 0 && isName(v[s[j - 1]]))
                st = j - 1;
            else
                return st;
        } else if (n.kind == Node::Seq) {
            return st;
        } else if (isWord(n, "END")) {
            int depth = 0;
            // Depth counting pairs this END with its own CASE across nested CASE expressions.
            for (qsizetype k = j; k >= 0; --k) {
                if (isWord(v[s[k]], "END"))
                    ++depth;
                else if (isWord(v[s[k]], "CASE") && --depth == 0)
                    return k;
            }
            return -1;
        } else if (n.tok.kind == TokenKind::String || n.tok.kind == TokenKind::Number ||
                   n.tok.kind == TokenKind::Param) {
            return st;
        } else if (!isName(n)) {
            return -1;
        }
        // Walks back over dotted parts, so for pkg.f(x) or a.b.c the start is pkg or a.
        while (st >= 2 && isPunct(v[s[st - 1]], ".") && isName(v[s[st - 2]]))
            st -= 2;
        return st;
    }

    // End (position in s) of the primary expression that starts at s[j], or -1.
    static qsizetype primaryFwd(const std::vector<Node>& v, const SigList& s, qsizetype j)
    {
        if (j >= s.size())
            return -1;
        const Node& n = v[s[j]];
        // A Group or Seq node is a complete primary on its own.
        if (n.kind != Node::Tok)
            return j;
        if (isWord(n, "CASE")) {
            int depth = 0;
            for (qsizetype k = j; k < s.size(); ++k) {
                if (isWord(v[s[k]], "CASE"))
                    ++depth;
                else if (isWord(v[s[k]], "END") && --depth == 0)
                    return k;
            }
            return -1;
        }
        if (n.tok.kind == TokenKind::String || n.tok.kind == TokenKind::Number ||
            n.tok.kind == TokenKind::Param)
            return j;
        if (!isName(n))
            return -1;
        qsizetype en = j;
        while (en + 2 < s.size() && isPunct(v[s[en + 1]], ".") && isName(v[s[en + 2]]))
            en += 2;
        // A name chain followed by a group is a call, and the group joins it.
        if (en + 1 < s.size() && v[s[en + 1]].kind == Node::Group)
            ++en;
        return en;
    }

    // "a || b || c" as one call that takes NULL for the empty text. Each
    // chain becomes one node in place; the nodes it took are left blank.
    void concatChains(std::vector<Node>& v)
    {
        bool any = false;
        for (const Node& k : v)
            if (isPunct(k, "||")) {
                any = true;
                break;
            }
        if (!any)
            return;
        SigList s(v);
        while (!s.atEnd()) {
            const qsizetype op = s.position();
            if (!isPunct(v[s[op]], "||")) {
                s.advance();
                continue;
            }
            qsizetype st = primaryBack(v, s, op - 1);
            // The left operand extends back over + - * /, so a + b || c takes a + b as one
            // operand.
            while (st >= 2 && isArith(v[s[st - 1]])) {
                const qsizetype prev = primaryBack(v, s, st - 2);
                if (prev < 0)
                    break;
                st = prev;
            }
            std::vector<std::pair<qsizetype, qsizetype>> operands; // positions in s
            if (st >= 0)
                operands.emplace_back(st, op - 1);
            qsizetype k = op;
            bool ok = st >= 0;
            while (ok && k < s.size() && isPunct(v[s[k]], "||")) {
                qsizetype en = primaryFwd(v, s, k + 1);
                if (en < 0) {
                    ok = false;
                    break;
                }
                // A right operand extends only over * and /. In a || b + c the operand is b, and +
                // c stays outside the chain.
                while (en + 2 < s.size() &&
                       (isPunct(v[s[en + 1]], "*") || isPunct(v[s[en + 1]], "/"))) {
                    const qsizetype nx = primaryFwd(v, s, en + 2);
                    if (nx < 0)
                        break;
                    en = nx;
                }
                operands.emplace_back(k + 1, en);
                k = en + 1;
            }
            // When an operand is not recognised, the chain is left as it is and the scan moves on
            // by one position.
            if (!ok) {
                s.advance();
                continue;
            }
            std::vector<Node> kids;
            const bool pg = m_backend == Backend::Postgres;
            // On PostgreSQL, concat skips NULL arguments, and NULLIF turns an empty result into
            // NULL.
            kids.push_back(
                raw(pg ? QStringLiteral("NULLIF(concat(") : QStringLiteral("ora_concat(")));
            for (size_t o = 0; o < operands.size(); ++o) {
                if (o > 0)
                    kids.push_back(raw(QStringLiteral(", ")));
                const auto [a, b] = operands[o];
                std::vector<Node> part;
                // Positions a..b map to level indexes s[a]..s[b], which include the blanks between
                // them.
                for (qsizetype x = s[a]; x <= s[b]; ++x)
                    part.push_back(std::move(v[x]));
                const bool bareParam = a == b && part.size() == 1 && part[0].kind == Node::Tok &&
                                       part[0].tok.kind == TokenKind::Param;
                // On PostgreSQL, an operand that is a lone parameter is wrapped in CAST(... AS
                // TEXT).
                if (pg && bareParam) {
                    kids.push_back(raw(QStringLiteral("CAST(")));
                    kids.push_back(std::move(part[0]));
                    kids.push_back(raw(QStringLiteral(" AS TEXT)")));
                } else if (isDateColumn(part)) {
                    kids.push_back(raw(QStringLiteral("ora_date(")));
                    for (Node& p : part)
                        kids.push_back(std::move(p));
                    kids.push_back(raw(QStringLiteral(")")));
                } else {
                    for (Node& p : part)
                        kids.push_back(std::move(p));
                }
            }
            kids.push_back(raw(pg ? QStringLiteral("), '')") : QStringLiteral(")")));
            const qsizetype first = s[operands.front().first];
            const qsizetype last = s[operands.back().second];
            // The level keeps its length. The first index takes the new Seq and the rest become
            // empty Space tokens, so the indexes held in s stay valid.
            for (qsizetype x = first + 1; x <= last; ++x)
                v[x] = tokNode(TokenKind::Space, QString());
            v[first] = seqNode(std::move(kids));
            s.collapse(operands.front().first, operands.back().second, first);
        }
    }
};

bool startsRows(const std::vector<Node>& v)
{
    for (const Node& n : v) {
        if (!isSig(n))
            continue;
        if (n.kind == Node::Group)
            return startsRows(n.kids);
        // Unlike startsRowsGroup, VALUES also counts as returning rows here.
        return isWord(n, "SELECT") || isWord(n, "WITH") || isWord(n, "VALUES");
    }
    return false;
}

// Unquotes an identifier or literal of a SET ROLE statement.
QString bareValue(const Node& n)
{
    QString t = n.tok.text;
    // A quoted value loses its quotes and has doubled quotes halved, so 'it''s' gives it's. An
    // unquoted value is upper-cased.
    if ((n.tok.kind == TokenKind::QuotedIdent || n.tok.kind == TokenKind::String) &&
        t.size() >= 2) {
        const QChar q = t[0];
        t = t.mid(1, t.size() - 2);
        t.replace(QString(2, q), QString(q));
        return t;
    }
    return t.toUpper();
}

Statement single(std::vector<Node> v, Backend backend, const Schema* schema, bool asCall)
{
    Rewriter rw(backend, schema);
    Statement st;
    const qsizetype first = nextSig(v, -1);
    // A DELETE without FROM gets " FROM" inserted, so DELETE t WHERE ... becomes DELETE FROM t
    // WHERE ....
    if (first >= 0 && isWord(v[first], "DELETE")) {
        const qsizetype nx = nextSig(v, first);
        if (nx >= 0 && !isWord(v[nx], "FROM")) {
            v.insert(v.begin() + first + 1, tokNode(TokenKind::Word, QStringLiteral(" FROM")));
        }
    }
    rw.level(v);
    st.text = rw.render(v, st.params);
    // A routine call from a block is rendered as SELECT call(...) and marked as not returning
    // rows.
    if (asCall) {
        st.text = QStringLiteral("SELECT ") + st.text.trimmed();
        st.returnsRows = false;
    } else {
        st.returnsRows = startsRows(v);
    }
    return st;
}

} // namespace

const QStringList& knownRoutines()
{
    return kRoutines;
}

QString routineName(const QString& qualifiedName, Backend backend)
{
    // Example: a.b.c maps to a__b__c on SQLite and to a.b__c on PostgreSQL. Names not in kRoutines
    // give an empty string.
    const QString upper = qualifiedName.toUpper();
    if (!kRoutines.contains(upper))
        return {};
    const QStringList parts = upper.toLower().split(u'.');
    if (backend == Backend::Sqlite)
        return parts.join(QStringLiteral("__"));
    QString name = parts.front() + u'.' + parts[1];
    if (parts.size() == 3)
        name += QStringLiteral("__") + parts[2];
    return name;
}

const QStringList& sessionTables()
{
    return kSessionTables;
}

Rewritten rewrite(const QString& oracleSql, Backend backend, const Schema* schema)
{
    Rewritten out;
    std::vector<Node> v = buildTree(tokenize(oracleSql));
    const qsizetype first = nextSig(v, -1);

    // SET ROLE name [IDENTIFIED BY password]
    if (first >= 0 && isWord(v[first], "SET")) {
        const qsizetype r = nextSig(v, first);
        if (r >= 0 && isWord(v[r], "ROLE")) {
            const qsizetype nm = nextSig(v, r);
            if (nm >= 0 && v[nm].kind == Node::Tok) {
                QString password;
                bool hasPassword = false;
                const qsizetype idf = nextSig(v, nm);
                if (idf >= 0 && isWord(v[idf], "IDENTIFIED")) {
                    const qsizetype by = nextSig(v, idf);
                    const qsizetype pw = by >= 0 ? nextSig(v, by) : -1;
                    if (pw >= 0 && v[pw].kind == Node::Tok) {
                        password = bareValue(v[pw]);
                        hasPassword = true;
                    }
                }
                Rewriter rw(backend, schema);
                Statement st;
                const QString mark =
                    backend == Backend::Postgres ? QStringLiteral("$") : QStringLiteral("?");
                st.text = QStringLiteral("SELECT ") + rw.compat(QStringLiteral("SET_ROLE")) + u'(' +
                          mark + u'1' + QStringLiteral(", ") + mark + u'2' + u')';
                st.params = {QStringLiteral("\x01ROLE"), QStringLiteral("\x01PASSWORD")};
                st.literals.insert(st.params[0], bareValue(v[nm]));
                st.literals.insert(st.params[1], hasPassword ? password : QString());
                out.statements.push_back(st);
                return out;
            }
        }
    }

    // BEGIN stmt; stmt; END;
    if (first >= 0 && isWord(v[first], "BEGIN")) {
        // Finds the last END. Only the nodes between BEGIN and that END are used, and those after
        // it are dropped.
        qsizetype endAt = -1;
        for (qsizetype i = qsizetype(v.size()) - 1; i > first; --i)
            if (isWord(v[i], "END")) {
                endAt = i;
                break;
            }
        if (endAt > first) {
            out.isBlock = true;
            std::vector<Node> piece;
            auto flush = [&]() {
                const qsizetype f = nextSig(piece, -1);
                if (f >= 0) {
                    QString name;
                    qsizetype k = f;
                    // The leading dotted name decides whether the piece is a call of a known
                    // routine.
                    name = piece[k].kind == Node::Tok ? piece[k].tok.text : QString();
                    while (k + 2 < qsizetype(piece.size()) && isPunct(piece[k + 1], ".") &&
                           isWord(piece[k + 2])) {
                        name += u'.' + piece[k + 2].tok.text;
                        k += 2;
                    }
                    const bool call = !routineName(name, backend).isEmpty();
                    out.statements.push_back(single(std::move(piece), backend, schema, call));
                }
                piece.clear();
            };
            for (qsizetype i = first + 1; i < endAt; ++i) {
                // Only top-level ';' splits pieces, since a ';' inside parentheses lives in a
                // Group node.
                if (isPunct(v[i], ";"))
                    flush();
                else
                    piece.push_back(std::move(v[i]));
            }
            // Flushes the last statement when it has no ';' before END.
            flush();
            return out;
        }
    }

    out.statements.push_back(single(std::move(v), backend, schema, false));
    return out;
}

QString redact(const QString& sql)
{
    const auto toks = tokenize(sql);
    QString out;
    // Blanks and comments do not reset the state, so the first significant token after IDENTIFIED
    // BY is masked.
    int state = 0; // 1 after IDENTIFIED, 2 after BY
    for (const Token& t : toks) {
        if (t.kind == TokenKind::Space || t.kind == TokenKind::Comment) {
            out += t.text;
            continue;
        }
        if (state == 2) {
            out += QStringLiteral("***");
            state = 0;
            continue;
        }
        if (t.kind == TokenKind::Word &&
            t.text.compare(QLatin1String("IDENTIFIED"), Qt::CaseInsensitive) == 0)
            state = 1;
        else if (state == 1 && t.kind == TokenKind::Word &&
                 t.text.compare(QLatin1String("BY"), Qt::CaseInsensitive) == 0)
            state = 2;
        else
            state = 0;
        // Parameter tokens get their ':' back on output.
        out += t.kind == TokenKind::Param ? u':' + t.text : t.text;
    }
    return out;
}

} // namespace norva::dialect
