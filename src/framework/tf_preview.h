#pragma once

#include <QDialog>

class QAction;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QToolButton;

namespace norva {

namespace engine {
class Report;
}

class PageViewer;
class TNumEdit;

// "Visualização": shows a report page by page before or instead of printing
// it. A tool strip with print and close buttons, page navigation with a page
// box, a zoom list, a status line, and a pop-up menu whose shortcuts act from
// anywhere in the window (Ctrl+P print, Ctrl+G page box, Ctrl+Z zoom list,
// Esc close). The report is laid out when the page box first takes the focus,
// which it does as the window opens.
class TF_Preview : public QDialog
{
    Q_OBJECT
public:
    explicit TF_Preview(QWidget* parent = nullptr);
    ~TF_Preview() override;

    // Attaches the report to the viewer and shows the window modally;
    // returns when the window is closed. The report is not owned.
    void Execute(engine::Report* report);

    // The report has been sent to the viewer in this showing of the window.
    bool Executed = false;

    PageViewer* ppViewer1;
    QFrame* Panel1;
    QLabel* L_Status;
    QFrame* ToolBar1;
    QToolButton* B_Sair;
    QToolButton* B_Imprime;
    QFrame* ToolButton7;
    QFrame* Panel4;
    QFrame* Panel2;
    QLabel* Label2;
    QToolButton* SpeedButton3;
    QToolButton* SpeedButton4;
    TNumEdit* NumEdit1;
    QToolButton* SpeedButton5;
    QToolButton* SpeedButton6;
    QFrame* Panel3;
    QLabel* Label3;
    QComboBox* AdrockComboBox1;
    QMenu* PopupMenu1;
    QAction* Imprime1;
    QAction* N1;
    QAction* Irparapgina1;
    QAction* Zoom1;
    QAction* N3;
    QAction* Sair1;

    // Event handlers; Sender is the component whose event it is.
    void FormShow(QObject* Sender);
    void NumEdit1Enter(QObject* Sender);
    void NumEdit1Exit(QObject* Sender);
    void NumEdit1KeyDown(QObject* Sender, QKeyEvent* Key);
    void ppViewer1PageChange(QObject* Sender);
    void ppViewer1StatusChange(QObject* Sender);
    void B_ImprimeClick(QObject* Sender);
    void B_SairClick(QObject* Sender);
    void SpeedButton3Click(QObject* Sender);
    void SpeedButton4Click(QObject* Sender);
    void SpeedButton5Click(QObject* Sender);
    void SpeedButton6Click(QObject* Sender);
    void AdrockComboBox1Change(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QToolButton* speedButton(QWidget* parent, const QString& name, const QString& hint);
};

// The preview window of the report run in progress, while it is open.
extern TF_Preview* F_Preview;

} // namespace norva
