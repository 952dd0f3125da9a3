#pragma once

// What the error dialog decides, apart from its widgets: which way an error
// goes, the statements it runs, the texts it shows and copies, the masking of
// secrets, and the order in which errors that arrive together are shown.

#include <QString>
#include <QStringList>
#include <deque>
#include <exception>
#include <optional>

namespace norva::errors {

// The marker of an accounting inconsistency in a server error's message,
// looked for anywhere in it and case-sensitively.
inline constexpr char16_t kMarcadorContabil[] = u"CTB_ONLINE";

enum class ErrorPath
{
    Inconsistencies, // recorded, listed in their window and cleared
    Translated       // shown in the dialog in the server's words
};

ErrorPath pathFor(const QString& message);

// The statements of Translate, as the server receives them.
QString gravaInconsistenciaSql();
QString zeraInconsistenciaSql();
QString mensagemErroSql();

// The text the dialog shows instead of a translation when the database can no
// longer be reached: the translation would need the very connection that is
// gone.
QString conexaoPerdidaTexto();

// Whether a database failure means that the statement had to write where
// this connection may not: a read-only transaction or a hot standby (SQLSTATE
// 25006), or a role without the right to write (42501). The inconsistency
// list records and clears rows, so it needs the primary server.
bool needsPrimary(const QString& code);

// What the dialog shows when the inconsistency list cannot be recorded on a
// read-only connection.
QString precisaServidorPrincipalTexto();

// Whether a database failure (its code and message) means that the
// connection is gone: a PostgreSQL connection class or shutdown code, or an
// embedded database whose files can no longer be opened, read or written
// because they were removed or moved.
bool isConnectionLost(const QString& code, const QString& message);
// The same for any exception: connection errors of the data access layer
// count whatever their code.
bool isConnectionLost(const std::exception& error);

// The failures a user can meet and be told what to do about, in the
// session's language, instead of the server's wording.
enum class ErrorKind
{
    Other,          // shown in the server's words
    DamagedFile,    // an embedded database file that is not a sound database
    MissingFile,    // a database file or folder that is gone or incomplete
    NoPermission,   // the files or the server refuse access
    ConnectionLost, // the server or the files can no longer be reached
    WrongPassword   // the login or the role's password was refused
};

// The kind of a failure from its code (SQLSTATE, SQLite's extended result
// code or a code of the data access layer) and its message.
ErrorKind kindOf(const QString& code, const QString& message);
// The same for any exception: other connection errors of the data access
// layer count as a lost connection; errors without a database code are Other.
ErrorKind kindOf(const std::exception& error);

// What the dialog shows for a kind (other than Other): what happened and what
// to do, in a language (1 pt, 2 es, 3 en; others give Portuguese).
QString kindText(ErrorKind kind, int language);

// The dialog's own captions in a language: the window's title, the OK
// button and the two items of its menu.
struct ErrorDialogTexts
{
    QString title;
    QString ok;
    QString copy;
    QString close;
};
ErrorDialogTexts errorDialogTexts(int language);

// The five lines that "Copiar informações técnicas" puts on the clipboard,
// each ended by CR LF; line breaks inside the texts become CR LF too.
QString clipboardText(const QString& displayed, const QString& technical);

// Replaces secrets in a text by "****": each known secret (values of fewer
// than four characters are left to the patterns, so that a short password
// does not garble every word that holds its letters), the password of a URI
// ("scheme://user:password@"), the value of "password=", "senha=", "pwd=" and
// "PASSWORD=" entries, and what follows "IDENTIFIED BY".
QString maskSecrets(const QString& text, const QStringList& knownSecrets);

// One error waiting for the dialog: its message (already masked) and how it
// is to be handled.
struct PendingError
{
    QString message;
    ErrorPath path = ErrorPath::Translated;
    bool connectionLost = false;
    ErrorKind kind = ErrorKind::Other;
};

// Keeps errors that arrive while the dialog is shown (or, for accounting
// inconsistencies, while the inconsistency list is being handled) and hands
// them out, oldest first, once they can be shown. The dialog is never shown
// twice at once and no error is dropped while the queue has room; when it is
// full, the caller reports the error elsewhere.
class ErrorSequencer
{
public:
    static constexpr int kMaxQueued = 100;

    bool canRunNow(const PendingError& error) const;
    // False when the queue is full.
    bool enqueue(PendingError error);
    // The oldest queued error when it can run now.
    std::optional<PendingError> takeRunnable();
    int queued() const { return int(m_queue.size()); }

    bool dialogShown() const { return m_dialogShown; }
    void setDialogShown(bool shown) { m_dialogShown = shown; }
    int inconsistencyDepth() const { return m_inconsistencies; }
    void enterInconsistencies() { ++m_inconsistencies; }
    void leaveInconsistencies() { --m_inconsistencies; }

private:
    std::deque<PendingError> m_queue;
    bool m_dialogShown = false;
    int m_inconsistencies = 0;
};

} // namespace norva::errors
