#pragma once

#include "toolstrip.h"

#include <QDialog>
#include <QStringList>
#include <memory>
#include <vector>

class QFrame;
class QPrintDialog;
class QPrinter;

namespace norva {

namespace engine {
class Report;
}
class LangTranslator;

// The base of every report window: caption "Relatorio", fixed client
// 481 x 199, the tool strip "&Visualiza", "&Imprime", "E&xportar" (hidden),
// "&Envia" (hidden), "&Sair", the Enter convention (no Escape of its own), a
// guard that lets one print/preview click run at a time, Preview over
// TF_Preview, and the translator siLang_F_Print_Form5 (Portuguese, Spanish,
// English), which follows the session module's language dispatcher.
//
// How a report window derives from it:
//
//   class TF_MyReport : public TF_Print_Form5 {
//   public:
//       explicit TF_MyReport(QWidget* parent = nullptr) : TF_Print_Form5(parent) {
//           // bind handlers in the constructor, as a layout would:
//           B_Visualiza->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
//           B_Imprime->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
//       }
//       void B_VisualizaClick(QObject* Sender) override {
//           TF_Print_Form5::B_VisualizaClick(Sender);        // base first
//           if (Sender == B_Visualiza) { ... Preview(Sender, &report); }
//           else { ... print ... }
//       }
//   };
//
// A window that binds nothing gets the base's empty B_VisualizaClick and
// B_ImprimeClick (virtual: overriding them without binding works too).
//
// FormCreate runs once when the derived window is complete (the first turn of
// the event loop after construction, the first showing, or the first click of
// B_Visualiza or B_Imprime, whichever comes first). It moves the handlers
// bound to B_Visualiza and B_Imprime aside into EventoVisualizaFilho and
// EventoImprimeFilho and binds the guards in their place. A guard:
//   1. takes the focus off the field being edited, so that its exit handling
//      runs first (when that handling fails, the click ends silently);
//   2. drops the click silently when BotaoClicado is set (a click that comes
//      while the previous one is still being handled, also through the event
//      loop while a long report is being built);
//   3. sets BotaoClicado, calls the stored handler with the clicked button as
//      Sender, and clears BotaoClicado afterwards, also when the handler fails;
//      the failure then goes on to the module's error handling
//      (ModuleApplication's exception handler).
//
// B_Exportar and B_Envia are hidden and have no handler; the export window
// binds B_Exportar->OnClick and shows the button where a window offers export.
class TF_Print_Form5 : public QDialog
{
    Q_OBJECT
public:
    explicit TF_Print_Form5(QWidget* parent = nullptr);
    ~TF_Print_Form5() override;

    QFrame* Panel_ToolBar;
    QFrame* Bevel_Panel;
    QFrame* Panel_TopToolBar;
    QFrame* ToolBar1;
    SpeedButton* B_Visualiza;
    SpeedButton* B_Imprime;
    SpeedButton* B_Exportar;
    SpeedButton* B_Envia;
    SpeedButton* B_Sair;
    QFrame* ToolButton1;
    // Printer choice with a page range; its printer is printer().
    QPrintDialog* PrintDialog1;
    LangTranslator* siLang_F_Print_Form5;
    // The room below the tool strip for the derived window's controls.
    QWidget* ClientArea;

    // A print/preview click is being handled.
    bool BotaoClicado = false;
    // The handlers the derived window bound to B_Visualiza and B_Imprime,
    // moved aside by FormCreate.
    SpeedButton::Handler EventoVisualizaFilho;
    SpeedButton::Handler EventoImprimeFilho;

    QPrinter* printer() const { return m_printer.get(); }

    // Handlers offered to derived windows: empty here.
    virtual void B_VisualizaClick(QObject* Sender);
    virtual void B_ImprimeClick(QObject* Sender);
    virtual void FormShow(QObject* Sender);
    // Creation (see above); a derived FormCreate calls this one first.
    virtual void FormCreate(QObject* Sender);
    // The Enter convention (applyEnterConvention).
    virtual void FormKeyPress(QObject* Sender, QChar& Key);
    // Shows PrintDialog1; true when the user confirmed.
    virtual bool B_ConfiguraClick(QObject* Sender);
    // Close the window.
    virtual void ToolButton6Click(QObject* Sender);
    virtual void B_SairClick(QObject* Sender);

    // Shows report in a new preview window (TF_Preview) and releases the
    // window afterwards, also when showing it fails. The caller has set the
    // report up for the screen.
    void Preview(QObject* Sender, engine::Report* Report);

    // FormCreate has run.
    bool isCreated() const { return m_created; }
    void ensureCreated();

    // The translations of siLang_F_Print_Form5: object name (empty for the
    // window), Qt property, Portuguese, Spanish and English texts.
    struct Translation
    {
        QString objectName;
        const char* property;
        QStringList texts;
    };
    static const std::vector<Translation>& translations();

protected:
    void showEvent(QShowEvent* event) override;
    // Escape does not close the window by itself (QDialog's default).
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The guard of both buttons.
    void guardedClick(QObject* Sender, const SpeedButton::Handler& handler);

    std::unique_ptr<QPrinter> m_printer;
    bool m_created = false;
    bool m_centred = false;
};

} // namespace norva
