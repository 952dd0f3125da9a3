#pragma once

#include "toolstrip.h"

#include <QDialog>
#include <QStringList>
#include <memory>

class QAction;
class QFrame;
class QMenu;
class QPrintDialog;
class QPrinter;
class QTableView;

namespace norva {

class QueryGridModel;

// The plain base windows of the suite. They give a window the white tool
// strip across the top and the keyboard conventions; a derived window puts
// its controls into ClientArea (the room below the strip, with a layout of
// its own choice) and its buttons into the strip with addSpeedButton.
//
// Handlers. The event handlers below are virtual and carry the Delphi-style
// names and the Sender. A derived window that handles an event overrides the
// handler and calls the base one first; a tool-strip button runs whatever is
// bound to its OnClick (bound to these handlers here).
//
//   TF_Global_Form5      the tool strip; nothing else
//   TF_Single_Form5      + B_Sair, PopupMenu3/Sair1 (Escape), Enter convention,
//                          FormCreate / FormShow / FormDestroy
//   TF_Consult_Form5     + ToolButton1, B_Localiza, b_detalhe, b_imprime,
//                          b_grafico (hidden), PrintDialog1, CliqueTitulo

// Components only: caption "<Inserir um Título>", fixed client 398 x 210,
// button-face colour, an 11-pixel "MS Sans Serif" font in white, centred on
// the screen when first shown.
class TF_Global_Form5 : public QDialog
{
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget* parent = nullptr);
    ~TF_Global_Form5() override;

    QFrame* Panel_ToolBar;
    QFrame* Bevel_Panel;
    QFrame* Panel_TopToolBar;
    QFrame* ToolBar1;
    QFrame* Panel_Separator_1;
    // The room below the tool strip for the derived window's controls.
    QWidget* ClientArea;

    // Adds a button (or divider) at the right end of ToolBar1.
    SpeedButton* addSpeedButton(const QString& name, const QString& caption, const QString& hint,
                                const QString& glyph);
    QFrame* addToolDivider(const QString& name, int width);

protected:
    void showEvent(QShowEvent* event) override;
    // Escape does not close the window by itself (QDialog's default).
    void keyPressEvent(QKeyEvent* event) override;

private:
    ToolStrip m_strip;
    bool m_centred = false;
};

// A window with "&Sair", Escape to close and Enter to move on: sizeable,
// system menu and minimise button, black font, key preview on.
class TF_Single_Form5 : public TF_Global_Form5
{
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* parent = nullptr);
    ~TF_Single_Form5() override;

    SpeedButton* B_Sair;
    QMenu* PopupMenu3;
    QAction* Sair1;

    // Runs once, after the window is built (at the first turn of the event
    // loop, or when the window is first shown, whichever comes first): lets
    // the application process the pending events (user input excluded).
    virtual void FormCreate(QObject* Sender);
    // Runs each time the window is shown; empty here.
    virtual void FormShow(QObject* Sender);
    // Empty here; a derived window's destructor may call it first.
    virtual void FormDestroy(QObject* Sender);
    // The Enter convention (applyEnterConvention): Key 13 outside a grid and
    // a memo is consumed and the focus moves to the next control.
    virtual void FormKeyPress(QObject* Sender, QChar& Key);
    // Closes the window.
    virtual void B_SairClick(QObject* Sender);
    // Performs a click on B_Sair, so Escape closes through the same path.
    virtual void Sair1Click(QObject* Sender);

    // FormCreate has run; ensureCreated runs it now if it has not.
    bool isCreated() const { return m_created; }
    void ensureCreated();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_created = false;
};

// A consult window: a tool strip with "&Sair", a divider, "&Localizar",
// "&Detalhes", "&Imprime" and a hidden "&Gráfico"; minimise and maximise
// buttons; caption "F_Consult_Form5".
class TF_Consult_Form5 : public TF_Single_Form5
{
    Q_OBJECT
public:
    explicit TF_Consult_Form5(QWidget* parent = nullptr);
    ~TF_Consult_Form5() override;

    QFrame* ToolButton1;
    SpeedButton* B_Localiza;
    SpeedButton* b_detalhe;
    SpeedButton* b_imprime;
    SpeedButton* b_grafico;
    QPrintDialog* PrintDialog1;

    // Takes the focus off the field being edited so that its exit handling
    // runs first; when that handling fails the click ends (silent abort).
    // Derived windows call it first, then do their own work.
    virtual void B_LocalizaClick(QObject* Sender);

    // Sorts the grid's query by the clicked column: the grid's model must be
    // a QueryGridModel. The text is rewritten with titleClickSql and the
    // query opened again, under the hourglass cursor, which is restored also
    // when opening fails (the failure then propagates).
    void CliqueTitulo(QTableView* Grid, int Column);
    // Binds a grid's title clicks to CliqueTitulo.
    void bindTitleClick(QTableView* Grid);

private:
    std::unique_ptr<QPrinter> m_printer;
};

// The title-click rewriting of a query text (a list of lines): every line
// from the last one holding "/* Clausula ORDER BY */" to the end is dropped,
// or, when no line after the first holds it, the line "/* Clausula WHERE */"
// is appended; then the lines "/* Clausula ORDER BY */" and "ORDER BY "
// followed by the field name in double quotes (inner quotes doubled).
QStringList titleClickSql(const QStringList& lines, const QString& fieldName);

} // namespace norva
