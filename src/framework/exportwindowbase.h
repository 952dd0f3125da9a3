#pragma once

// A stand-in for the consult base window until the window framework's base
// windows are in place: the members and handlers TF_RelatorioExportar uses,
// with the same names, so that it can derive from TF_Consult_Form5 instead
// by changing only its base class.

#include <QDialog>
#include <QToolButton>

class QFrame;
class QHBoxLayout;

namespace norva {

class ExportWindowBase : public QDialog
{
    Q_OBJECT
public:
    explicit ExportWindowBase(QWidget* parent = nullptr);
    ~ExportWindowBase() override;

    QFrame* Panel_ToolBar;
    QToolButton* B_Sair;
    QToolButton* B_Localiza;
    QToolButton* b_detalhe;
    QToolButton* b_imprime;
    QToolButton* b_grafico;
    // The room below the tool strip.
    QWidget* ClientArea;

    virtual void FormCreate(QObject* Sender);
    virtual void FormShow(QObject* Sender);
    virtual void FormDestroy(QObject* Sender);
    // Takes the focus off the field being edited, so that its exit handling
    // runs first.
    virtual void B_LocalizaClick(QObject* Sender);
    virtual void B_SairClick(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QToolButton* addSpeedButton(const QString& name, const QString& caption, const QString& hint);

private:
    QHBoxLayout* m_strip;
    bool m_created = false;
};

} // namespace norva
