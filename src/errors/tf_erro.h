#pragma once

#include "errorreport.h"

#include <QDialog>
#include <QString>
#include <exception>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace norva {

// The error dialog "Mensagem": a borderless white window with its artwork, the
// message in the server's words and the technical text ready to be copied.
// Its Translate is the module application's exception handler once DBSync
// has run: every error that escapes an operation of a module window ends
// there. One shared instance, F_Erro, lives from the module's load to
// LibExit.
class TF_Erro : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString sMensagemTecnica MEMBER sMensagemTecnica)
    Q_PROPERTY(int queuedErrors READ queuedErrors)
public:
    explicit TF_Erro(QWidget* parent = nullptr);
    ~TF_Erro() override;

    // Handles an error: an accounting inconsistency ("CTB_ONLINE" in its
    // message) is recorded, listed and cleared; any other error is shown in
    // the server's words. Only the error's message is read; sender is not.
    // An error that arrives while the dialog is shown waits and is shown
    // after it. Failures of the steps leave this function as the error
    // dialog's rules say, with secrets masked. A failure the user can act on
    // (a damaged or missing file, no permission, a lost server, a refused
    // password) is shown in the session's language with what to do, the
    // error's own text kept as the technical text.
    void Translate(QObject* sender, const std::exception& error);

    QLabel* const Image1;
    QLabel* const Image2;
    QPlainTextEdit* const Memo1;
    QToolButton* const SpeedButton1;
    QMenu* const PopupMenu1;
    QAction* const Copiarinformaestcnicas1;
    QAction* const Fechar1;

    // The message of the last error shown, as it was raised (secrets masked).
    QString sMensagemTecnica;

    int queuedErrors() const { return m_sequencer.queued(); }

    // The dialog's artwork, drawn by the program: the background (479 x 208)
    // and the icon (53 x 57).
    static QPixmap backgroundArtwork();
    static QPixmap iconArtwork();

public Q_SLOTS:
    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void run(const errors::PendingError& error);
    void runInconsistencies(const errors::PendingError& error);
    void runTranslated(const errors::PendingError& error);
    void showKnown(errors::ErrorKind kind, const QString& technical);
    void showModal();
    void drainQueued() noexcept;
    void scheduleDrain();
    QStringList knownSecrets() const;
    QString masked(const QString& text) const;

    errors::ErrorSequencer m_sequencer;
    bool m_drainScheduled = false;
};

// The shared instance, while it exists.
extern TF_Erro* F_Erro;

} // namespace norva
