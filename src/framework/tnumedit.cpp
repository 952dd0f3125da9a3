#include "tnumedit.h"

#include "formatsettings.h"
#include "moduleapplication.h"
#include "numeditlogic.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace norva {

using namespace numedit;

namespace {

// QLineEdit's own inner margins around the text line (not public API).
constexpr int HorizontalMargin = 2;

TNumEdit::BeepFunction& beepFunction()
{
    static TNumEdit::BeepFunction beep;
    return beep;
}

// The character a key press carries, as the key steps see it: the clipboard
// commands and Ctrl+letter as control codes, Backspace as 8, Enter as 13.
// Keys that carry no character (arrows, Home, End, Delete, function keys)
// give a null character and go straight to the edit control.
QChar keyCharacter(const QKeyEvent* e)
{
    if (e->matches(QKeySequence::Copy))
        return QChar(CtrlC);
    if (e->matches(QKeySequence::Paste))
        return QChar(CtrlV);
    if (e->matches(QKeySequence::Cut))
        return QChar(CtrlX);

    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    const int key = e->key();
    switch (key) {
    case Qt::Key_Backspace:
        return QChar(mods & Qt::ControlModifier ? char16_t(127) : Backspace);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(Enter);
    case Qt::Key_Escape:
        return QChar(char16_t(27));
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return {};
    default:
        break;
    }
    if (mods & (Qt::AltModifier | Qt::MetaModifier))
        return {};
    if (mods & Qt::ControlModifier) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return QChar(char16_t(key - Qt::Key_A + 1));
        return {};
    }
    const QString text = e->text();
    if (text.isEmpty())
        return {};
    return text.front();
}

EditState stateOf(const QLineEdit& edit)
{
    EditState s;
    s.text = edit.text();
    if (edit.hasSelectedText()) {
        s.selStart = int(edit.selectionStart());
        s.selLength = int(edit.selectionLength());
    } else {
        s.selStart = int(edit.cursorPosition());
    }
    return s;
}

} // namespace

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent)
{
    QLineEdit::setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Text comes in by typed keys and pasting only: no drops, and no input
    // method, whose composed text would bypass the key filter.
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

TNumEdit::~TNumEdit() = default;

double TNumEdit::Value() const
{
    return ValueFromText(text(), FormatSettings::current());
}

void TNumEdit::setValue(double value)
{
    setText(formatFixed(value, m_decimals, FormatSettings::current()));
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::setDecimals(int decimals)
{
    m_decimals = std::clamp(decimals, 0, 255);
    setValue(Value());
}

void TNumEdit::setShowSeparator(bool show)
{
    if (show == m_showSeparator)
        return;
    m_showSeparator = show;
    update();
}

void TNumEdit::setMinValue(double value)
{
    m_minValue = value;
}

void TNumEdit::setMaxValue(double value)
{
    m_maxValue = value;
}

QString TNumEdit::restingText() const
{
    const FormatSettings& fs = FormatSettings::current();
    return m_showSeparator ? formatSeparated(Value(), m_decimals, fs)
                           : formatFixed(Value(), m_decimals, fs);
}

void TNumEdit::setBeepFunction(BeepFunction beep)
{
    beepFunction() = std::move(beep);
}

void TNumEdit::beep()
{
    if (beepFunction())
        beepFunction()(this);
    else
        QApplication::beep();
}

bool TNumEdit::event(QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        // Control keys the box refuses anyway (Ctrl+Z, Ctrl+A, Enter,
        // Escape...) are left to the window's shortcuts.
        const QChar key = keyCharacter(static_cast<QKeyEvent*>(e));
        const char16_t k = key.unicode();
        if (!key.isNull() && (k < 32 || k == 127) && k != CtrlC && k != CtrlV && k != CtrlX &&
            k != Backspace) {
            e->ignore();
            return false;
        }
    }
    return QLineEdit::event(e);
}

void TNumEdit::keyPressEvent(QKeyEvent* e)
{
    ModuleApplication::guard(this, [&] { Q_EMIT keyDown(e); });
    ModuleApplication::guard(this, [&] { handleKey(e); });
}

void TNumEdit::handleKey(QKeyEvent* e)
{
    QChar key = keyCharacter(e);
    if (key.isNull()) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    e->accept();
    if (isReadOnly()) {
        // Only copying makes sense in a read-only box.
        if (key == QChar(CtrlC))
            copy();
        return;
    }

    const EditState before = stateOf(*this);
    EditState state = before;
    KeyResult result = processKey(key, state, m_decimals, FormatSettings::current());
    const char16_t k = key.unicode();
    if (result == KeyResult::Pass && k != CtrlC && k != CtrlX && k != CtrlV && k != Backspace) {
        // A character that would not fit is refused before anything changes.
        QString candidate = state.text;
        candidate.replace(state.selStart, state.selLength, key);
        if (!fitsWidth(candidate)) {
            result = KeyResult::Refused;
            state = before;
        }
    }
    if (state != before) {
        if (state.text != before.text)
            setText(state.text);
        if (state.selLength > 0)
            setSelection(state.selStart, state.selLength);
        else
            setCursorPosition(state.selStart);
    }
    if (result == KeyResult::Refused) {
        beep();
        return;
    }
    if (result == KeyResult::Consumed)
        return;

    switch (k) {
    case CtrlC:
        copy();
        break;
    case CtrlX:
        cut();
        break;
    case CtrlV:
        pasteChecked();
        break;
    case Backspace:
        backspace();
        break;
    default:
        insert(QString(key));
        break;
    }
}

void TNumEdit::pasteChecked()
{
    if (isReadOnly())
        return;
    const EditState s = stateOf(*this);
    QString candidate = s.text;
    candidate.replace(s.selStart, s.selLength, QGuiApplication::clipboard()->text());
    if (fitsWidth(candidate))
        paste();
    else
        beep();
}

void TNumEdit::rewriteFixed()
{
    const QString fixed = formatFixed(Value(), m_decimals, FormatSettings::current());
    if (fixed != text())
        setText(fixed);
}

void TNumEdit::focusInEvent(QFocusEvent* e)
{
    m_clickFocus = e->reason() == Qt::MouseFocusReason;
    if (m_entered) {
        // Back from another window or a pop-up, or held by a failed range
        // test: still the same visit.
        QLineEdit::focusInEvent(e);
        return;
    }
    m_entered = true;
    ModuleApplication::guard(this, [&] { rewriteFixed(); });
    QLineEdit::focusInEvent(e);
    ModuleApplication::guard(this, [&] { Q_EMIT entered(); });
    if (hasFocus())
        selectAll();
}

void TNumEdit::focusOutEvent(QFocusEvent* e)
{
    m_clickFocus = false;
    const auto reason = e->reason();
    if (!m_entered || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
        QLineEdit::focusOutEvent(e);
        update();
        return;
    }
    ModuleApplication::guard(this, [&] { handleFocusOut(e); });
}

void TNumEdit::handleFocusOut(QFocusEvent* e)
{
    // A hidden or disabled box cannot keep the focus; it is left as is.
    const bool canKeepFocus = isVisible() && isEnabled();
    if (canKeepFocus && !CheckRange(Value(), m_minValue, m_maxValue)) {
        if (isSignalConnected(QMetaMethod::fromSignal(&TNumEdit::outOfRange)))
            ModuleApplication::guard(this, [&] { Q_EMIT outOfRange(); });
        else
            beep();
        selectAll();
        setFocus(Qt::OtherFocusReason);
        return;
    }
    m_entered = false;
    update();
    QLineEdit::focusOutEvent(e);
    ModuleApplication::guard(this, [&] { Q_EMIT exited(); });
}

void TNumEdit::hideEvent(QHideEvent* e)
{
    // A window shown again is a new visit to the box.
    if (!e->spontaneous())
        m_entered = false;
    QLineEdit::hideEvent(e);
}

void TNumEdit::mousePressEvent(QMouseEvent* e)
{
    const bool selectAllAfter = m_clickFocus && e->button() == Qt::LeftButton;
    m_clickFocus = false;
    QLineEdit::mousePressEvent(e);
    if (selectAllAfter)
        selectAll();
}

void TNumEdit::contextMenuEvent(QContextMenuEvent* e)
{
    ModuleApplication::guard(this, [&] {
        QMenu* menu = createStandardContextMenu();
        if (!menu)
            return;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // Paste from the menu goes through the same width check as Ctrl+V:
        // the action wired to QLineEdit::paste is rewired. Qt 6.4 wires it by
        // name; later versions may wire it by member pointer.
        for (QAction* action : menu->actions()) {
            const bool byName = disconnect(action, SIGNAL(triggered()), this, SLOT(paste()));
            const bool byPointer =
                !byName && disconnect(action, &QAction::triggered, this, &QLineEdit::paste);
            if (byName || byPointer)
                connect(action, &QAction::triggered, this, &TNumEdit::pasteChecked);
        }
        menu->popup(e->globalPos());
    });
}

QRect TNumEdit::textLineRect() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    return r.marginsRemoved(textMargins());
}

bool TNumEdit::fitsWidth(const QString& candidate) const
{
    // The same test QLineEdit applies before it starts scrolling.
    const int lineWidth = textLineRect().width() - 2 * HorizontalMargin;
    return qRound(QFontMetricsF(font()).horizontalAdvance(candidate)) + 1 <= lineWidth;
}

void TNumEdit::paintEvent(QPaintEvent* e)
{
    // Editing, also while the box's own context menu is open: the raw text.
    if (hasFocus() || (m_entered && QApplication::activePopupWidget())) {
        QLineEdit::paintEvent(e);
        return;
    }
    ModuleApplication::guard(this, [&] { paintResting(); });
}

void TNumEdit::paintResting()
{
    QPainter p(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);

    // The text stands where the editing display puts it, so that it does
    // not move when the box takes or loses the focus.
    const QRect r = textLineRect();
    p.setClipRect(r);
    const QString s = restingText();
    const QFontMetrics fm(font());
    const Qt::Alignment va = QStyle::visualAlignment(layoutDirection(), alignment());
    int top = 0;
    switch (va & Qt::AlignVertical_Mask) {
    case Qt::AlignTop:
        top = r.y() + 1;
        break;
    case Qt::AlignBottom:
        top = r.y() + r.height() - fm.height() - 1;
        break;
    default:
        top = r.y() + (r.height() - fm.height() + 1) / 2;
        break;
    }
    const int lineX = r.x() + HorizontalMargin;
    const int lineWidth = r.width() - 2 * HorizontalMargin;
    const int widthUsed = qRound(QFontMetricsF(font()).horizontalAdvance(s)) + 1;
    int shift = 0;
    switch (va & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute) {
    case Qt::AlignRight:
        shift = widthUsed - lineWidth + 1;
        break;
    case Qt::AlignHCenter:
        shift = (widthUsed - lineWidth) / 2;
        break;
    default:
        break;
    }

    p.setFont(font());
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QPoint(lineX - shift, top + fm.ascent()), s);
}

} // namespace norva
