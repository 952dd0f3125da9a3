#pragma once

#include <QString>
#include <initializer_list>

class QLabel;
class QMessageBox;
class QWidget;

namespace norva {

class LangDispatcher;

// Every message box of the module goes through these functions, so that its
// caption and its buttons are in the session's language (Portuguese, Spanish
// or English, as the session module's language dispatcher says): a Spanish
// session reads "Advertencia" and "&Sí" / "&No", never "Aviso" and
// "&Sim" / "&Não". A message text that the module's table of user texts
// knows (usertexts.h) is shown in the same language as the caption.

enum class MsgDlgType
{
    Warning,
    Error,
    Information,
    Confirmation
};

enum class MsgDlgBtn
{
    Yes,
    No,
    OK,
    Cancel,
    Abort,
    Retry,
    Ignore,
    All,
    NoToAll,
    YesToAll,
    Help
};

// The texts of the standard message dialogs, one per language.
enum class MsgDlgText
{
    Warning,
    Error,
    Information,
    Confirm,
    Yes,
    No,
    OK,
    Cancel,
    Abort,
    Retry,
    Ignore,
    All,
    NoToAll,
    YesToAll,
    Help
};

// language: 1 Portuguese, 2 Spanish, 3 English; other numbers give Portuguese.
QString msgDlgText(MsgDlgText text, int language);
QString msgDlgButtonText(MsgDlgBtn button, int language);
QString msgDlgCaption(MsgDlgType type, int language);

// The dispatcher whose language the message boxes follow; null (the default)
// follows the session module's dispatcher while it exists, and Portuguese
// without one.
void setMsgDlgDispatcher(LangDispatcher* dispatcher);
int msgDlgLanguage();

// A message box of the kind, with the buttons in the order given, ready to be
// shown; the caller owns it. The object name of each button is "mb" followed
// by the button's English name ("mbYes", "mbNoToAll"). Enter presses the
// first button; Escape and the window's close button press Cancel, else No,
// else the only button.
QMessageBox* createMessageDlg(const QString& text, MsgDlgType type,
                              std::initializer_list<MsgDlgBtn> buttons, QWidget* parent = nullptr);

// Shows the message box modally and returns the button pressed.
MsgDlgBtn messageDlg(const QString& text, MsgDlgType type, std::initializer_list<MsgDlgBtn> buttons,
                     QWidget* parent = nullptr);

// The usual cases: a warning or information with OK, an error with OK, a
// confirmation with Yes / No (true for Yes).
void showWarning(const QString& text, QWidget* parent = nullptr);
void showInformation(const QString& text, QWidget* parent = nullptr);
void showError(const QString& text, QWidget* parent = nullptr);
bool askYesNo(const QString& text, QWidget* parent = nullptr);

// Shows in a language (1 pt, 2 es, 3 en) every text of the window and its
// children (titles, captions, labels, hints, list items, menu items) that
// the module's table of user texts knows in any language; others stay.
void translateWidgetTexts(QWidget* root, int language);

// Shows a text (as the code writes it) in the session's language, keeping the
// text itself so that translateWidgetTexts can show it in another language.
void setTranslatedText(QLabel* label, const QString& text);

} // namespace norva
