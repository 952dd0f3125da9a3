/*
 * A masked line edit that holds one date, with its mask, text layout and reading all taken from
 * FormatSettings::current() through the dateedit helpers. Typed text becomes the field's date only
 * through commit(), which leave() calls once per visit when the focus really leaves; store() is
 * the one path that rewrites the text, updates m_date and emits dateChanged. The calendar is a
 * Qt::Popup frame tracked by m_popup, so at most one is open, and a day chosen in it goes through
 * setDate. m_entered pairs each focus-in with at most one leave(), so focus lost to another window
 * or a pop-up does not read the text.
 */
#include "tdateedit.h"

#include "abort.h"
#include "dateeditlogic.h"
#include "formatsettings.h"
#include "messagedlg.h"
#include "moduleapplication.h"
#include "toolstrip.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

namespace norva {

using namespace dateedit;

namespace {

// The calendar's month and day names in the session's language.
QLocale sessionLocale()
{
    // Code 2 gives Spanish and code 3 US English; every other value falls back to Brazilian
    // Portuguese.
    switch (msgDlgLanguage()) {
    case 2:
        return QLocale(QLocale::Spanish, QLocale::Spain);
    case 3:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    default:
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    }
}

} // namespace

TDateEdit::TDateEdit(QWidget* parent) : QLineEdit(parent)
{
    // Dates come in by typed keys, the calendar and pasting over the mask.
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setInputMask(dateedit::inputMask(FormatSettings::current()));
    // The button is a trailing action inside the edit; its visibility is what calendarPopup()
    // reports and what sizeHint() makes room for.
    m_calendarAction = addAction(glyphIcon(QStringLiteral("calendario")), TrailingPosition);
    m_calendarAction->setObjectName(QStringLiteral("calendarButton"));
    connect(m_calendarAction, &QAction::triggered, this,
            [this] { ModuleApplication::guard(this, [this] { showCalendar(); }); });
}

TDateEdit::~TDateEdit() = default;

void TDateEdit::setDate(const QDate& date)
{
    // A null date passes this test and empties the field; a valid date outside kMinYear..kMaxYear
    // is dropped with no signal, so setDate of a day in 1899 leaves the field as it was.
    if (date.isValid() && (date.year() < kMinYear || date.year() > kMaxYear))
        return;
    store(date);
}

void TDateEdit::store(const QDate& date)
{
    const QString text = textOf(date, FormatSettings::current());
    // Rewriting only a differing text leaves the caret alone when the field already shows the
    // date; an empty text is written every time.
    if (displayText() != text || text.isEmpty())
        setText(text);
    // The text is corrected first, so a partly edited field is reset even when the date itself is
    // unchanged and no signal follows.
    if (date == m_date)
        return;
    m_date = date;
    Q_EMIT dateChanged(m_date);
}

bool TDateEdit::calendarPopup() const
{
    return m_calendarAction->isVisible();
}

void TDateEdit::setCalendarPopup(bool enabled)
{
    m_calendarAction->setVisible(enabled);
}

QString TDateEdit::displayFormat() const
{
    QString pattern = layoutOf(FormatSettings::current()).pattern;
    // The settings' pattern writes months as lower-case m; Qt's notation needs M, because m means
    // minutes there.
    return pattern.replace(u'm', u'M');
}

bool TDateEdit::commit()
{
    const QString shown = displayText();
    const Reading r = read(shown, FormatSettings::current());
    // Empty means no digit was typed and stores a null QDate; Valid stores the date read.
    if (r.verdict == Verdict::Empty || r.verdict == Verdict::Valid) {
        store(r.date);
        return true;
    }
    // The last good date comes back before the warning, so that the
    // window behind it already shows what the field holds.
    store(m_date);
    // Blank mask positions are shown as spaces in the warning.
    showWarning(refusal(r.verdict, QString(shown).replace(QChar(kBlank), u' '), msgDlgLanguage()),
                this);
    return false;
}

void TDateEdit::showCalendar()
{
    // m_popup is a QPointer, so it turns null once the WA_DeleteOnClose frame is gone and a new
    // calendar can open.
    if (!isEnabled() || isReadOnly() || m_popup)
        return;
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("calendarPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* calendar = new QCalendarWidget(popup);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setLocale(sessionLocale());
    // The calendar's range matches the years setDate accepts, so a chosen day is never silently
    // dropped.
    calendar->setMinimumDate(QDate(kMinYear, 1, 1));
    calendar->setMaximumDate(QDate(kMaxYear, 12, 31));
    calendar->setGridVisible(true);
    const Reading typed = read(displayText(), FormatSettings::current());
    calendar->setSelectedDate(typed.verdict == Verdict::Valid ? typed.date
                              : m_date.isValid()              ? m_date
                                                              : QDate::currentDate());
    layout->addWidget(calendar);
    // A day chosen with a click or Enter becomes the field's date.
    auto choose = [this, popup](const QDate& d) {
        ModuleApplication::guard(this, [&] {
            // The pop-up closes before the date is stored, so handlers of dateChanged run with the
            // calendar already closed.
            popup->close();
            setDate(d);
        });
    };
    connect(calendar, &QCalendarWidget::clicked, this, choose);
    // activated covers Enter and double-click, clicked covers a single click; both choose the day.
    connect(calendar, &QCalendarWidget::activated, this, choose);
    m_popup = popup;

    // Under the field, kept on its screen.
    popup->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // For example, a field whose bottom edge is at y 1000 with a 200-pixel calendar and a
        // screen bottom at 1039 gets the calendar above the field, ending at its top edge.
        if (at.y() + popup->height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height());
        // qMax keeps the upper bound at least area.left(), as qBound needs, so a calendar wider
        // than the screen starts at its left edge.
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - popup->width())));
    }
    popup->move(at);
    popup->show();
    // focusOutEvent ignores PopupFocusReason, so moving into the calendar does not read the
    // half-typed text.
    calendar->setFocus(Qt::PopupFocusReason);
}

QSize TDateEdit::sizeHint() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QFontMetrics fm = fontMetrics();
    const QMargins margins = textMargins();
    // The widest digits, QLineEdit's own inner margins and the button.
    int width = fm.horizontalAdvance(textOf(QDate(2000, 8, 28), FormatSettings::current())) + 4 +
                margins.left() + margins.right() + 6;
    if (calendarPopup())
        width += style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) + 8;
    const QSize framed =
        style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, fm.height()), this);
    // Only the width is computed; the height stays QLineEdit's own.
    return {framed.width(), QLineEdit::sizeHint().height()};
}

QCalendarWidget* TDateEdit::calendar() const
{
    return m_popup ? m_popup->findChild<QCalendarWidget*>() : nullptr;
}

void TDateEdit::keyPressEvent(QKeyEvent* e)
{
    // Keypad keys count as their plain counterparts.
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    if ((e->key() == Qt::Key_F4 && mods == Qt::NoModifier) ||
        (e->key() == Qt::Key_Down && mods == Qt::AltModifier)) {
        e->accept();
        ModuleApplication::guard(this, [this] { showCalendar(); });
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TDateEdit::focusInEvent(QFocusEvent* e)
{
    m_entered = true;
    QLineEdit::focusInEvent(e);
}

void TDateEdit::focusOutEvent(QFocusEvent* e)
{
    const auto reason = e->reason();
    QLineEdit::focusOutEvent(e);
    // Without a focus-in since the last read there is nothing to read; focus lost to another
    // window or a pop-up keeps the visit open until the focus leaves within the window.
    if (!m_entered || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    // Cleared before leave() so the visit is read once even if the warning moves the focus again.
    m_entered = false;
    ModuleApplication::guard(this, [this] { leave(); });
}

void TDateEdit::leave()
{
    if (!commit()) {
        // Back to the field once the focus has gone where it was going (a
        // hidden or disabled field cannot take it).
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isVisible() && isEnabled())
                    setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
        abortSilently();
    }
    Q_EMIT exited();
}

void TDateEdit::hideEvent(QHideEvent* e)
{
    // A window shown again is a new visit to the field.
    if (!e->spontaneous())
        m_entered = false;
    QLineEdit::hideEvent(e);
}

} // namespace norva
