#pragma once

#include <QDate>
#include <QLineEdit>
#include <QPointer>

class QAction;
class QCalendarWidget;
class QFrame;

namespace norva {

// The date field of the module's windows: a masked edit over the module's
// short date pattern ("dd/mm/yyyy" with the date separator) and a calendar
// pop-up.
//
// Typing works as in any masked edit: a digit overwrites the position at the
// caret (wherever it stands, Home and End included) and the caret skips the
// separators; a selection (Ctrl+A, a drag) is blanked and typing starts at
// its start; Backspace and Delete blank a digit (or the selection). F4,
// Alt+Down or the button at the right open the calendar.
//
// The date is read when the focus leaves the field (Enter and Tab included)
// and when a caller asks (commit()). A whole date of the years 1900 to 2099
// becomes the field's date; a field without any digit holds no date (a null
// QDate); anything else is refused with a warning in the session's language,
// the field goes back to its last good date and keeps the focus. A refusal
// counts as a failed handler (ModuleApplication::failureCount), so a click
// that took the focus off the field (takeFocusOff) ends there.
class TDateEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QDate date READ date WRITE setDate NOTIFY dateChanged USER true)
    Q_PROPERTY(bool calendarPopup READ calendarPopup WRITE setCalendarPopup)
    Q_PROPERTY(QString displayFormat READ displayFormat)

public:
    explicit TDateEdit(QWidget* parent = nullptr);
    ~TDateEdit() override;

    // The last date read or set; null when the field holds no date.
    QDate date() const { return m_date; }
    // A null date empties the field; a date outside 1900 to 2099 is ignored.
    void setDate(const QDate& date);

    bool calendarPopup() const;
    void setCalendarPopup(bool enabled);
    // The pattern in Qt's notation ("dd/MM/yyyy").
    QString displayFormat() const;

    // Reads the text now, as leaving the field does: true when it was taken
    // (a date or no date), false when it was refused with its warning.
    bool commit();

    // Opens the calendar under the field; its date is the one typed, else
    // the field's date, else today.
    void showCalendar();
    // The calendar while it is open, or null.
    QCalendarWidget* calendar() const;

    // Room for a date and the calendar button.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The field's date changed (read, chosen in the calendar or set).
    void dateChanged(const QDate& date);
    // The focus left the field and its text was taken.
    void exited();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void store(const QDate& date);
    void leave();

    QDate m_date;
    QAction* m_calendarAction;
    QPointer<QFrame> m_popup;
    // The field has been entered and not left; focus lost to another window
    // or a pop-up does not leave it.
    bool m_entered = false;
};

} // namespace norva
