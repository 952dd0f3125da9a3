/*
 * Builds the module's message boxes and translates widget texts into a language numbered 1
 * Portuguese, 2 Spanish or 3 English. msgDlgLanguage picks the language, the text functions look
 * it up in a table indexed by MsgDlgText, and createMessageDlg assembles a QMessageBox. Each of
 * its buttons carries its MsgDlgBtn in the "msgDlgBtn" property, which messageDlg reads back after
 * the modal loop. translateWidgetTexts walks a widget tree and stores, beside each property it
 * translates, the source text and the text it set, so a later call into another language starts
 * again from the source.
 */
#include "messagedlg.h"

#include "datamodule.h"
#include "langdispatcher.h"
#include "usertexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <memory>

namespace norva {

namespace {

// One row of the dialog text table, a UTF-16 literal per language.
struct Texts
{
    const char16_t* portuguese;
    const char16_t* spanish;
    const char16_t* english;
};

// In the order of MsgDlgText.
const Texts kTexts[] = {
    {u"Aviso", u"Advertencia", u"Warning"},
    {u"Erro", u"Error", u"Error"},
    {u"Informação", u"Información", u"Information"},
    {u"Confirmação", u"Confirmar", u"Confirm"},
    {u"&Sim", u"&Sí", u"&Yes"},
    {u"&Não", u"&No", u"&No"},
    {u"OK", u"OK", u"OK"},
    {u"Cancelar", u"Cancelar", u"Cancel"},
    {u"&Abortar", u"&Abortar", u"&Abort"},
    {u"&Repetir", u"&Reintente", u"&Retry"},
    {u"&Ignorar", u"&Pasar por alto", u"&Ignore"},
    {u"&Todos", u"&Todo", u"&All"},
    {u"N&ão para todos", u"N&o a todo", u"N&o to All"},
    {u"Sim para &todos", u"Sí &a todo", u"Yes to &All"},
    {u"Aj&uda", u"&Ayudar", u"&Help"},
};

// Object names of the buttons, indexed by the MsgDlgBtn value, so their order must follow that
// enum.
const char* const kButtonNames[] = {"mbYes",     "mbNo",       "mbOK",     "mbCancel",
                                    "mbAbort",   "mbRetry",    "mbIgnore", "mbAll",
                                    "mbNoToAll", "mbYesToAll", "mbHelp"};

// The dispatcher set with setMsgDlgDispatcher; as a QPointer it reads as null once that dispatcher
// is destroyed, and msgDlgLanguage then falls back to the session module.
QPointer<LangDispatcher>& chosenDispatcher()
{
    static QPointer<LangDispatcher> dispatcher;
    return dispatcher;
}

// The role decides where QMessageBox lays a button out; YesToAll and All count as yes answers, and
// Abort as a rejection.
QMessageBox::ButtonRole roleOf(MsgDlgBtn b)
{
    switch (b) {
    case MsgDlgBtn::Yes:
    case MsgDlgBtn::YesToAll:
    case MsgDlgBtn::All:
        return QMessageBox::YesRole;
    case MsgDlgBtn::No:
    case MsgDlgBtn::NoToAll:
        return QMessageBox::NoRole;
    case MsgDlgBtn::OK:
        return QMessageBox::AcceptRole;
    case MsgDlgBtn::Cancel:
    case MsgDlgBtn::Abort:
        return QMessageBox::RejectRole;
    case MsgDlgBtn::Retry:
    case MsgDlgBtn::Ignore:
        return QMessageBox::ActionRole;
    case MsgDlgBtn::Help:
        return QMessageBox::HelpRole;
    }
    return QMessageBox::ActionRole;
}

QMessageBox::Icon iconOf(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning:
        return QMessageBox::Warning;
    case MsgDlgType::Error:
        return QMessageBox::Critical;
    case MsgDlgType::Information:
        return QMessageBox::Information;
    case MsgDlgType::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QString msgDlgText(MsgDlgText text, int language)
{
    // The enum value is used directly as an index, so kTexts must keep the enum's order.
    const Texts& t = kTexts[static_cast<int>(text)];
    switch (language) {
    case 2:
        return QString::fromUtf16(t.spanish);
    case 3:
        return QString::fromUtf16(t.english);
    default:
        return QString::fromUtf16(t.portuguese);
    }
}

QString msgDlgButtonText(MsgDlgBtn button, int language)
{
    // MsgDlgBtn lists the buttons in the same order as the button part of MsgDlgText, starting at
    // Yes; NoToAll, 8, becomes 4 + 8 = 12, which is MsgDlgText::NoToAll.
    return msgDlgText(
        static_cast<MsgDlgText>(static_cast<int>(MsgDlgText::Yes) + static_cast<int>(button)),
        language);
}

QString msgDlgCaption(MsgDlgType type, int language)
{
    switch (type) {
    case MsgDlgType::Warning:
        return msgDlgText(MsgDlgText::Warning, language);
    case MsgDlgType::Error:
        return msgDlgText(MsgDlgText::Error, language);
    case MsgDlgType::Information:
        return msgDlgText(MsgDlgText::Information, language);
    case MsgDlgType::Confirmation:
        return msgDlgText(MsgDlgText::Confirm, language);
    }
    return {};
}

void setMsgDlgDispatcher(LangDispatcher* dispatcher)
{
    chosenDispatcher() = dispatcher;
}

int msgDlgLanguage()
{
    if (LangDispatcher* d = chosenDispatcher())
        return d->activeLanguage();
    if (DataModule_Library)
        return DataModule_Library->siLangDispatcher_Main->activeLanguage();
    return 1;
}

QMessageBox* createMessageDlg(const QString& text, MsgDlgType type,
                              std::initializer_list<MsgDlgBtn> buttons, QWidget* parent)
{
    // Read once and used for the caption, the text and every button, so they all come out in one
    // language.
    const int language = msgDlgLanguage();
    // The text in the caption's language, when the module knows it.
    auto box =
        std::make_unique<QMessageBox>(iconOf(type), msgDlgCaption(type, language),
                                      userText(text, language), QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("MessageDlg"));
    QAbstractButton* cancel = nullptr;
    QAbstractButton* no = nullptr;
    QAbstractButton* first = nullptr;
    for (MsgDlgBtn b : buttons) {
        // The stored MsgDlgBtn lets messageDlg tell apart buttons that share a role, such as Yes
        // and All.
        QPushButton* button = box->addButton(msgDlgButtonText(b, language), roleOf(b));
        button->setObjectName(QString::fromLatin1(kButtonNames[static_cast<int>(b)]));
        button->setProperty("msgDlgBtn", static_cast<int>(b));
        if (!first) {
            first = button;
            box->setDefaultButton(button);
        }
        if (b == MsgDlgBtn::Cancel)
            cancel = button;
        if (b == MsgDlgBtn::No)
            no = button;
    }
    // An empty list still gets one OK button, which is the default and, as the only button, also
    // the escape button.
    if (!first) {
        QPushButton* ok =
            box->addButton(msgDlgButtonText(MsgDlgBtn::OK, language), QMessageBox::AcceptRole);
        ok->setObjectName(QString::fromLatin1(kButtonNames[static_cast<int>(MsgDlgBtn::OK)]));
        ok->setProperty("msgDlgBtn", static_cast<int>(MsgDlgBtn::OK));
        box->setDefaultButton(ok);
        first = ok;
    }
    // For example, {Yes, No, Cancel} escapes with Cancel, {Yes, No} with No and {OK} with OK,
    // while {Yes, Retry} gets no escape button.
    QAbstractButton* escape = cancel ? cancel : no;
    if (!escape && box->buttons().size() == 1)
        escape = first;
    if (escape)
        box->setEscapeButton(escape);
    // The unique_ptr deletes the box if building it throws; from here on the caller owns it.
    return box.release();
}

MsgDlgBtn messageDlg(const QString& text, MsgDlgType type, std::initializer_list<MsgDlgBtn> buttons,
                     QWidget* parent)
{
    std::unique_ptr<QMessageBox> box(createMessageDlg(text, type, buttons, parent));
    box->exec();
    // With no clicked button, the escape button's value is returned, or Cancel when there is none.
    QAbstractButton* clicked = box->clickedButton();
    if (!clicked)
        clicked = box->escapeButton();
    if (!clicked)
        return MsgDlgBtn::Cancel;
    return static_cast<MsgDlgBtn>(clicked->property("msgDlgBtn").toInt());
}

void showWarning(const QString& text, QWidget* parent)
{
    messageDlg(text, MsgDlgType::Warning, {MsgDlgBtn::OK}, parent);
}

void showInformation(const QString& text, QWidget* parent)
{
    messageDlg(text, MsgDlgType::Information, {MsgDlgBtn::OK}, parent);
}

void showError(const QString& text, QWidget* parent)
{
    messageDlg(text, MsgDlgType::Error, {MsgDlgBtn::OK}, parent);
}

bool askYesNo(const QString& text, QWidget* parent)
{
    // No is the escape button here, so Escape or closing the window answers false.
    return messageDlg(text, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}, parent) ==
           MsgDlgBtn::Yes;
}

namespace {

// The text a property showed before translation is kept beside it, so that a
// text shared by two sources in one language ("< All >" for "< Todos >" and
// "< Todas >") goes back to its own source.
QByteArray sourceKey(const char* property)
{
    return QByteArray("_norvaSource_") + property;
}
QByteArray shownKey(const char* property)
{
    return QByteArray("_norvaShown_") + property;
}

void setTranslated(QObject* o, const char* property, const QString& source, int language)
{
    // All three properties are set so that translateWidgetTexts can later tell whether the
    // property still shows what was set here.
    const QString text = userText(source, language);
    o->setProperty(sourceKey(property).constData(), source);
    o->setProperty(shownKey(property).constData(), text);
    o->setProperty(property, text);
}

} // namespace

void translateWidgetTexts(QWidget* root, int language)
{
    if (!root)
        return;
    auto translate = [language](QObject* o, const char* property) {
        const QString shown = o->property(property).toString();
        if (shown.isEmpty())
            return;
        QString source = shown;
        // If the property still holds what was last set here, its stored source is translated
        // again; if it has changed since, the current text becomes the source.
        if (o->property(shownKey(property).constData()).toString() == shown)
            source = o->property(sourceKey(property).constData()).toString();
        // Texts the user-text table does not know keep their value and get no stored source.
        if (isKnownUserText(source))
            setTranslated(o, property, source, language);
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // The root goes first, so its own title and hint are translated along with its children.
    widgets.prepend(root);
    for (QWidget* w : std::as_const(widgets)) {
        translate(w, "toolTip");
        if (w->isWindow())
            translate(w, "windowTitle");
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))
            translate(w, "text");
        // Combo items keep no source; each item goes through userText as it currently reads.
        if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                combo->setItemText(i, userText(combo->itemText(i), language));
        for (QAction* a : w->actions())
            translate(a, "text");
    }
}

void setTranslatedText(QLabel* label, const QString& text)
{
    setTranslated(label, "text", text, msgDlgLanguage());
}

} // namespace norva
