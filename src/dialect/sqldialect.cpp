#include "sqldialect.h"

#include "sqltokens.h"

#include <QHash>

namespace norva::dialect {

namespace {

struct Node
{
    enum Kind
    {
        Tok,
        Group, // "(" kids ")"
        Seq    // kids, emitted in order
    };
    Kind kind = Tok;
    Token tok{TokenKind::Space, {}};
    std::vector<Node> kids;
    bool closed = true;
};

Node tokNode(TokenKind k, const QString& text)
{
    Node n;
    n.kind = Node::Tok;
    n.tok = Token{k, text};
    return n;
}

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
// unclosed "(" closes at the end of the text.
std::vector<Node> buildTree(const std::vector<Token>& toks)
{
    std::vector<std::vector<Node>> stack(1);
    for (const Token& t : toks) {
        if (t.kind == TokenKind::Punct && t.text == u"(") {
            stack.emplace_back();
        } else if (t.kind == TokenKind::Punct && t.text == u")" && stack.size() > 1) {
            Node g;
            g.kind = Node::Group;
            g.kids = std::move(stack.back());
            stack.pop_back();
            stack.back().push_back(std::move(g));
        } else {
            Node n;
            n.tok = t;
            stack.back().push_back(std::move(n));
        }
    }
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

class Rewriter
{
public:
    explicit Rewriter(Backend b) : m_backend(b) {}

    void level(std::vector<Node>& v)
    {
        for (Node& n : v)
            if (n.kind == Node::Group)
                level(n.kids);
        names(v);
        concatChains(v);
        if (m_backend == Backend::Postgres)
            aliasSubqueries(v);
    }

    QString render(const std::vector<Node>& v, QStringList& params)
    {
        QString out;
        for (const Node& n : v)
            emitNode(n, out, params);
        return out;
    }

    QString compat(const QString& upperName) const
    {
        return (m_backend == Backend::Postgres ? QStringLiteral("ora.") : QStringLiteral("ora_")) +
               upperName.toLower();
    }

private:
    Backend m_backend;

    void emitNode(const Node& n, QString& out, QStringList& params)
    {
        switch (n.kind) {
        case Node::Group:
            out += u'(';
            for (const Node& k : n.kids)
                emitNode(k, out, params);
            if (n.closed)
                out += u')';
            return;
        case Node::Seq:
            for (const Node& k : n.kids)
                emitNode(k, out, params);
            return;
        case Node::Tok:
            break;
        }
        switch (n.tok.kind) {
        case TokenKind::Param: {
            qsizetype idx = -1;
            for (qsizetype i = 0; i < params.size(); ++i)
                if (params[i].compare(n.tok.text, Qt::CaseInsensitive) == 0)
                    idx = i;
            if (idx < 0) {
                params.append(n.tok.text);
                idx = params.size() - 1;
            }
            out += (m_backend == Backend::Postgres ? u'$' : u'?') + QString::number(idx + 1);
            return;
        }
        case TokenKind::LiteralColon:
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

    // Qualified routine names, Oracle built-ins, SYSDATE, FROM DUAL and ''.
    void names(std::vector<Node>& v)
    {
        for (qsizetype i = 0; i < qsizetype(v.size()); ++i) {
            Node& n = v[i];
            if (n.kind == Node::Tok && n.tok.kind == TokenKind::String && n.tok.text == u"''") {
                n = tokNode(TokenKind::Word, QStringLiteral("NULL"));
                continue;
            }
            if (!isWord(n))
                continue;
            const bool afterDot = i > 0 && isPunct(v[i - 1], ".");
            if (afterDot)
                continue;
            // SCHEMA.ROUTINE or SCHEMA.PACKAGE.ROUTINE, written without blanks.
            qsizetype end = i;
            QString qualified = n.tok.text;
            while (end + 2 < qsizetype(v.size()) && isPunct(v[end + 1], ".") &&
                   (isWord(v[end + 2]))) {
                qualified += u'.' + v[end + 2].tok.text;
                end += 2;
            }
            if (end > i) {
                const QString mapped = routineName(qualified, m_backend);
                if (!mapped.isEmpty()) {
                    v.erase(v.begin() + i + 1, v.begin() + end + 1);
                    v[i] = tokNode(TokenKind::Word, mapped);
                    const qsizetype nx = nextSig(v, i);
                    if (nx < 0 || v[nx].kind != Node::Group) {
                        Node emptyArgs;
                        emptyArgs.kind = Node::Group;
                        v.insert(v.begin() + i + 1, emptyArgs);
                    }
                }
                i = std::min(i, qsizetype(v.size()) - 1);
                continue;
            }
            if (i + 1 < qsizetype(v.size()) && isPunct(v[i + 1], "."))
                continue;
            const QString upper = n.tok.text.toUpper();
            const qsizetype nx = nextSig(v, i);
            const bool call = nx >= 0 && v[nx].kind == Node::Group;
            if (upper == u"SYSDATE") {
                n = tokNode(TokenKind::Word,
                            compat(QStringLiteral("SYSDATE")) + QStringLiteral("()"));
            } else if (upper == u"NVL" && call) {
                n.tok.text = QStringLiteral("COALESCE");
            } else if (upper == u"DECODE" && call) {
                Node repl;
                if (decode(v[nx], repl)) {
                    v[i] = std::move(repl);
                    v.erase(v.begin() + i + 1, v.begin() + nx + 1);
                }
            } else if (call && kCompatFunctions.contains(upper)) {
                n = tokNode(TokenKind::Word, compat(upper));
            } else if (upper == u"FROM" && nx >= 0 && isWord(v[nx], "DUAL") &&
                       !(nx + 1 < qsizetype(v.size()) && isPunct(v[nx + 1], "."))) {
                v.erase(v.begin() + i, v.begin() + nx + 1);
                --i;
            }
        }
    }

    static std::vector<std::vector<Node>> splitArgs(const std::vector<Node>& kids)
    {
        std::vector<std::vector<Node>> args(1);
        for (const Node& k : kids) {
            if (isPunct(k, ","))
                args.emplace_back();
            else
                args.back().push_back(k);
        }
        return args;
    }

    static std::vector<Node> sigOnly(const std::vector<Node>& v)
    {
        std::vector<Node> out;
        for (const Node& n : v)
            if (isSig(n))
                out.push_back(n);
        return out;
    }

    // DECODE(expr, s1, r1, ..., [default]) as a CASE in which NULL matches NULL.
    bool decode(const Node& group, Node& out)
    {
        auto args = splitArgs(group.kids);
        if (args.size() < 3)
            return false;
        std::vector<Node> kids;
        Node expr;
        expr.kind = Node::Group;
        expr.kids = args[0];
        kids.push_back(raw(QStringLiteral("CASE")));
        size_t a = 1;
        for (; a + 1 < args.size(); a += 2) {
            const auto search = sigOnly(args[a]);
            kids.push_back(raw(QStringLiteral(" WHEN ")));
            kids.push_back(expr);
            const bool single = search.size() == 1 && search[0].kind == Node::Tok;
            if (single && isWord(search[0], "NULL")) {
                kids.push_back(raw(QStringLiteral(" IS NULL")));
            } else {
                const bool literal = single && (search[0].tok.kind == TokenKind::String ||
                                                search[0].tok.kind == TokenKind::Number);
                Node s;
                s.kind = Node::Group;
                s.kids = args[a];
                if (literal && m_backend == Backend::Sqlite &&
                    search[0].tok.kind == TokenKind::Number) {
                    // Oracle compares a text with a number as numbers ('0' = 0).
                    kids.push_back(raw(QStringLiteral(" + 0 = ")));
                } else if (literal) {
                    kids.push_back(raw(QStringLiteral(" = ")));
                }
                if (!literal)
                    kids.push_back(raw(m_backend == Backend::Postgres
                                           ? QStringLiteral(" IS NOT DISTINCT FROM ")
                                           : QStringLiteral(" IS ")));
                kids.push_back(std::move(s));
            }
            kids.push_back(raw(QStringLiteral(" THEN ")));
            Node r;
            r.kind = Node::Group;
            r.kids = args[a + 1];
            kids.push_back(std::move(r));
        }
        if (a < args.size()) {
            kids.push_back(raw(QStringLiteral(" ELSE ")));
            Node d;
            d.kind = Node::Group;
            d.kids = args[a];
            kids.push_back(std::move(d));
        }
        kids.push_back(raw(QStringLiteral(" END")));
        out = seqNode(std::move(kids));
        return true;
    }

    // PostgreSQL wants a name for every subquery in FROM; Oracle does not.
    void aliasSubqueries(std::vector<Node>& v)
    {
        static const QStringList notAlias = {
            QStringLiteral("ORDER"),     QStringLiteral("WHERE"),  QStringLiteral("GROUP"),
            QStringLiteral("HAVING"),    QStringLiteral("UNION"),  QStringLiteral("MINUS"),
            QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"), QStringLiteral("JOIN"),
            QStringLiteral("LEFT"),      QStringLiteral("RIGHT"),  QStringLiteral("INNER"),
            QStringLiteral("FULL"),      QStringLiteral("CROSS"),  QStringLiteral("ON"),
            QStringLiteral("CONNECT"),   QStringLiteral("START"),  QStringLiteral("FETCH"),
            QStringLiteral("LIMIT"),     QStringLiteral("OFFSET"), QStringLiteral("WINDOW"),
        };
        for (qsizetype i = 0; i < qsizetype(v.size()); ++i) {
            if (!isWord(v[i], "FROM") && !isWord(v[i], "JOIN"))
                continue;
            const qsizetype g = nextSig(v, i);
            if (g < 0 || v[g].kind != Node::Group || !startsRowsGroup(v[g].kids))
                continue;
            const qsizetype after = nextSig(v, g);
            const bool hasAlias = after >= 0 && v[after].kind == Node::Tok &&
                                  (v[after].tok.kind == TokenKind::QuotedIdent ||
                                   (v[after].tok.kind == TokenKind::Word &&
                                    !notAlias.contains(v[after].tok.text.toUpper())));
            if (!hasAlias) {
                v.insert(v.begin() + g + 1, raw(QStringLiteral(" norva_sq%1 ").arg(++m_aliases)));
            }
        }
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

    // Start (index into s) of the primary expression that ends at s[j], or -1.
    static qsizetype primaryBack(const std::vector<Node>& v, const std::vector<qsizetype>& s,
                                 qsizetype j)
    {
        if (j < 0)
            return -1;
        const Node& n = v[s[j]];
        qsizetype st = j;
        if (n.kind == Node::Group) {
            if (j > 0 && isName(v[s[j - 1]]))
                st = j - 1;
            else
                return st;
        } else if (n.kind == Node::Seq) {
            return st;
        } else if (isWord(n, "END")) {
            int depth = 0;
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
        while (st >= 2 && isPunct(v[s[st - 1]], ".") && isName(v[s[st - 2]]))
            st -= 2;
        return st;
    }

    // End (index into s) of the primary expression that starts at s[j], or -1.
    static qsizetype primaryFwd(const std::vector<Node>& v, const std::vector<qsizetype>& s,
                                qsizetype j)
    {
        if (j >= qsizetype(s.size()))
            return -1;
        const Node& n = v[s[j]];
        if (n.kind != Node::Tok)
            return j;
        if (isWord(n, "CASE")) {
            int depth = 0;
            for (qsizetype k = j; k < qsizetype(s.size()); ++k) {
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
        while (en + 2 < qsizetype(s.size()) && isPunct(v[s[en + 1]], ".") && isName(v[s[en + 2]]))
            en += 2;
        if (en + 1 < qsizetype(s.size()) && v[s[en + 1]].kind == Node::Group)
            ++en;
        return en;
    }

    void concatChains(std::vector<Node>& v)
    {
        qsizetype from = 0;
        for (;;) {
            std::vector<qsizetype> s;
            for (qsizetype i = 0; i < qsizetype(v.size()); ++i)
                if (isSig(v[i]))
                    s.push_back(i);
            qsizetype op = -1;
            for (qsizetype k = 0; k < qsizetype(s.size()); ++k)
                if (s[k] >= from && isPunct(v[s[k]], "||")) {
                    op = k;
                    break;
                }
            if (op < 0)
                return;
            qsizetype st = primaryBack(v, s, op - 1);
            while (st >= 2 && isArith(v[s[st - 1]])) {
                const qsizetype prev = primaryBack(v, s, st - 2);
                if (prev < 0)
                    break;
                st = prev;
            }
            std::vector<std::pair<qsizetype, qsizetype>> operands; // ranges into s
            if (st >= 0)
                operands.emplace_back(st, op - 1);
            qsizetype k = op;
            bool ok = st >= 0;
            while (ok && k < qsizetype(s.size()) && isPunct(v[s[k]], "||")) {
                qsizetype en = primaryFwd(v, s, k + 1);
                if (en < 0) {
                    ok = false;
                    break;
                }
                while (en + 2 < qsizetype(s.size()) &&
                       (isPunct(v[s[en + 1]], "*") || isPunct(v[s[en + 1]], "/"))) {
                    const qsizetype nx = primaryFwd(v, s, en + 2);
                    if (nx < 0)
                        break;
                    en = nx;
                }
                operands.emplace_back(k + 1, en);
                k = en + 1;
            }
            if (!ok) {
                from = s[op] + 1;
                continue;
            }
            std::vector<Node> kids;
            const bool pg = m_backend == Backend::Postgres;
            kids.push_back(
                raw(pg ? QStringLiteral("NULLIF(concat(") : QStringLiteral("ora_concat(")));
            for (size_t o = 0; o < operands.size(); ++o) {
                if (o > 0)
                    kids.push_back(raw(QStringLiteral(", ")));
                const auto [a, b] = operands[o];
                std::vector<Node> part(v.begin() + s[a], v.begin() + s[b] + 1);
                const bool bareParam = a == b && part.size() == 1 && part[0].kind == Node::Tok &&
                                       part[0].tok.kind == TokenKind::Param;
                if (pg && bareParam) {
                    kids.push_back(raw(QStringLiteral("CAST(")));
                    kids.push_back(part[0]);
                    kids.push_back(raw(QStringLiteral(" AS TEXT)")));
                } else {
                    for (Node& p : part)
                        kids.push_back(std::move(p));
                }
            }
            kids.push_back(raw(pg ? QStringLiteral("), '')") : QStringLiteral(")")));
            const qsizetype first = s[operands.front().first];
            const qsizetype last = s[operands.back().second];
            v.erase(v.begin() + first + 1, v.begin() + last + 1);
            v[first] = seqNode(std::move(kids));
            from = first + 1;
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
        return isWord(n, "SELECT") || isWord(n, "WITH") || isWord(n, "VALUES");
    }
    return false;
}

// Unquotes an identifier or literal of a SET ROLE statement.
QString bareValue(const Node& n)
{
    QString t = n.tok.text;
    if ((n.tok.kind == TokenKind::QuotedIdent || n.tok.kind == TokenKind::String) &&
        t.size() >= 2) {
        const QChar q = t[0];
        t = t.mid(1, t.size() - 2);
        t.replace(QString(2, q), QString(q));
        return t;
    }
    return t.toUpper();
}

Statement single(std::vector<Node> v, Backend backend, bool asCall)
{
    Rewriter rw(backend);
    Statement st;
    const qsizetype first = nextSig(v, -1);
    if (first >= 0 && isWord(v[first], "DELETE")) {
        const qsizetype nx = nextSig(v, first);
        if (nx >= 0 && !isWord(v[nx], "FROM")) {
            v.insert(v.begin() + first + 1, tokNode(TokenKind::Word, QStringLiteral(" FROM")));
        }
    }
    rw.level(v);
    st.text = rw.render(v, st.params);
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

Rewritten rewrite(const QString& oracleSql, Backend backend)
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
                Rewriter rw(backend);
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
                    name = piece[k].kind == Node::Tok ? piece[k].tok.text : QString();
                    while (k + 2 < qsizetype(piece.size()) && isPunct(piece[k + 1], ".") &&
                           isWord(piece[k + 2])) {
                        name += u'.' + piece[k + 2].tok.text;
                        k += 2;
                    }
                    const bool call = !routineName(name, backend).isEmpty();
                    out.statements.push_back(single(piece, backend, call));
                }
                piece.clear();
            };
            for (qsizetype i = first + 1; i < endAt; ++i) {
                if (isPunct(v[i], ";"))
                    flush();
                else
                    piece.push_back(v[i]);
            }
            flush();
            return out;
        }
    }

    out.statements.push_back(single(std::move(v), backend, false));
    return out;
}

QString redact(const QString& sql)
{
    const auto toks = tokenize(sql);
    QString out;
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
        out += t.kind == TokenKind::Param ? u':' + t.text : t.text;
    }
    return out;
}

} // namespace norva::dialect
