#pragma once

// Small database tasks that the windows share. Each function that touches the
// database runs one statement on its own query bound to "Data_Base".

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace norva {

namespace db {
class Query;
}

// Upper-cased (ASCII letters only) name of a company; "<Todas>" for a code
// of 0 or less, without touching the database; empty when unknown.
QString NomeEmpresa(double codigoEmpresa);

// Logo of the server's current company; nothing when there is none or it
// cannot be read. Never fails.
std::optional<QImage> LogotipoEmpresa();

// Value of expression in the first row of table whose keyColumn equals the
// key (bound as text), further restricted by condition when not empty; Null
// when no row matches. table, expression, keyColumn and condition are fixed
// texts of the calling code, never user input.
QVariant BuscaValor(const QString& table, const QString& expression, const QString& keyColumn,
                    const QString& condition, const QVariant& key);

// The server's current company, as a 32-bit integer.
QVariant EmpresaAtual();

// The server's local date and time.
QDateTime DataHoraServidor();

// Deletes the rows of one key of NORVA.CLAUSULA_IN.
void LimpaClausulaIn(int chave);

// Inserts one value under a key of NORVA.CLAUSULA_IN; numbers go to NUMERO,
// dates to DATA and texts to CARACTER. Any other type raises
// "Tipo de dado inválido!" before anything is sent.
void InsereClausulaIn(int chave, const QVariant& valor);

// Replaces every occurrence of oldText (case-sensitive, left to right, not
// overlapping); an empty oldText leaves the text unchanged.
QString SubstituiTudo(const QString& text, const QString& oldText, const QString& newText);

// Switches the named optional blocks of the query's text on or off, one name
// after another. Replacing the text closes the query and reparses its
// parameters.
void AlternaBlocosSql(db::Query& query, const QStringList& names, bool on);

// The rewriting of AlternaBlocosSql on a text.
QString AlternaBlocosTexto(QString text, const QStringList& names, bool on);

} // namespace norva
