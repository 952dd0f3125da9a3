/*
 * Splits Oracle-dialect SQL into a flat list of tokens in one left-to-right pass, choosing each
 * token's kind from its first one or two characters. Joining the token texts gives back the input,
 * except that a parameter token drops its leading colon. parameterNames runs the same pass and
 * keeps only the parameter tokens.
 */
#include "sqltokens.h"

#include <QSet>

namespace norva::dialect {

namespace {

// Only letters and underscore start a word; digits, $ and # may only follow. So in 1abc the
// tokenizer yields the number 1 and then the word abc.
bool isIdentStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

} // namespace

std::vector<Token> tokenize(const QString& sql)
{
    std::vector<Token> out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto push = [&out](TokenKind k, QString t) { out.push_back(Token{k, std::move(t)}); };
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        const qsizetype start = i;
        if (c.isSpace()) {
            while (i < n && sql[i].isSpace())
                ++i;
            push(TokenKind::Space, sql.mid(start, i - start));
        } else if (c == u'-' && next == u'-') {
            // The line break is not part of the comment; it becomes the next Space token.
            while (i < n && sql[i] != u'\n')
                ++i;
            push(TokenKind::Comment, sql.mid(start, i - start));
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            // An unclosed block comment runs to the end of the text, so i becomes n.
            i = end < 0 ? n : end + 2;
            push(TokenKind::Comment, sql.mid(start, i - start));
        } else if (c == u'\'' || c == u'"') {
            ++i;
            while (i < n) {
                // A doubled quote, as in it''s, is an escaped quote and stays inside the literal.
                // An unclosed literal runs to the end of the text.
                if (sql[i] == c) {
                    if (i + 1 < n && sql[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            push(c == u'\'' ? TokenKind::String : TokenKind::QuotedIdent,
                 sql.mid(start, i - start));
        } else if (c == u':') {
            if (next == u':') {
                i += 2;
                push(TokenKind::LiteralColon, QStringLiteral("::"));
            } else if (!next.isNull() && isIdentChar(next)) {
                ++i;
                while (i < n && isIdentChar(sql[i]))
                    ++i;
                push(TokenKind::Param, sql.mid(start + 1, i - start - 1));
            } else {
                // A lone colon, such as one followed by a blank, is plain punctuation.
                ++i;
                push(TokenKind::Punct, QStringLiteral(":"));
            }
        } else if (c.isDigit() || (c == u'.' && next.isDigit())) {
            while (i < n && sql[i].isDigit())
                ++i;
            // A dot followed by another dot is not taken as a fraction, so in 1..5 the first
            // number ends at 1.
            if (i < n && sql[i] == u'.' && !(i + 1 < n && sql[i + 1] == u'.')) {
                ++i;
                while (i < n && sql[i].isDigit())
                    ++i;
            }
            // The exponent is taken only when digits follow the e and its optional sign. In 1e the
            // number is 1 and the e becomes a separate word.
            if (i < n && (sql[i] == u'e' || sql[i] == u'E')) {
                qsizetype j = i + 1;
                if (j < n && (sql[j] == u'+' || sql[j] == u'-'))
                    ++j;
                if (j < n && sql[j].isDigit()) {
                    i = j;
                    while (i < n && sql[i].isDigit())
                        ++i;
                }
            }
            push(TokenKind::Number, sql.mid(start, i - start));
        } else if (isIdentStart(c)) {
            while (i < n && isIdentChar(sql[i]))
                ++i;
            push(TokenKind::Word, sql.mid(start, i - start));
        } else {
            // Two-character operators are tried first. Any other character becomes a one-character
            // Punct token.
            static const char* const pairs[] = {"||", "<>", "<=", ">=", "!=", "^="};
            QString two = sql.mid(i, 2);
            bool matched = false;
            for (const char* p : pairs) {
                if (two == QLatin1String(p)) {
                    matched = true;
                    break;
                }
            }
            i += matched ? 2 : 1;
            push(TokenKind::Punct, sql.mid(start, i - start));
        }
    }
    return out;
}

QStringList parameterNames(const QString& sql)
{
    QStringList names;
    QSet<QString> seen;
    for (const Token& t : tokenize(sql)) {
        // Names are compared upper-cased, so :id and :ID count once. The spelling of the first
        // occurrence is the one kept.
        if (t.kind == TokenKind::Param && !seen.contains(t.text.toUpper())) {
            seen.insert(t.text.toUpper());
            names.append(t.text);
        }
    }
    return names;
}

} // namespace norva::dialect
