#include "tf_erro.h"

#include "errors.h"

#include <QMessageBox>

namespace norva {

TF_Erro* F_Erro = nullptr;

TF_Erro::TF_Erro(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setModal(true);
}

TF_Erro::~TF_Erro()
{
    if (F_Erro == this)
        F_Erro = nullptr;
}

void TF_Erro::Translate(QObject* sender, const std::exception& error)
{
    Q_UNUSED(sender);
    const auto* dbError = dynamic_cast<const db::DatabaseError*>(&error);
    sMensagemTecnica = dbError ? dbError->message() : QString::fromUtf8(error.what());
    QMessageBox box(QMessageBox::Critical, windowTitle(), sMensagemTecnica, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("F_Erro_Mensagem"));
    box.exec();
}

} // namespace norva
