#pragma once

#include <QDialog>
#include <QString>
#include <exception>

namespace norva {

// The error dialog. Its Translate is the module application's exception
// handler once DBSync has run: every error that escapes an operation of a
// module window ends there. One shared instance, F_Erro, lives from the
// module's load to LibExit.
class TF_Erro : public QDialog
{
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* parent = nullptr);
    ~TF_Erro() override;

    // Shows the error's message; sender is not read.
    void Translate(QObject* sender, const std::exception& error);

    // The message of the last error shown, as it was raised.
    QString sMensagemTecnica;
};

// The shared instance, while it exists.
extern TF_Erro* F_Erro;

} // namespace norva
