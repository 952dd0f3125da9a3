#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace norva::dialect {

enum class TokenKind
{
    Word,         // identifier or keyword
    QuotedIdent,  // "Name"
    String,       // 'text' ('' inside is a quote)
    Number,       // 12, 1.5, .5, 1e3
    Param,        // :NAME; text holds the name without the colon
    LiteralColon, // "::", one literal colon that starts no parameter
    Comment,      // -- to end of line, or /* ... */
    Space,        // blanks and line breaks
    Punct         // operators and punctuation; "||", "<>", "<=", ">=", "!=" are one token
};

struct Token
{
    TokenKind kind;
    QString text;
};

// Splits Oracle-dialect SQL into tokens. Never fails: an unterminated literal
// or comment runs to the end of the text.
std::vector<Token> tokenize(const QString& sql);

// Names of the parameters of a statement, in order of first occurrence,
// each once (names compare without regard to case).
QStringList parameterNames(const QString& sql);

} // namespace norva::dialect
