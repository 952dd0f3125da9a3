#pragma once

#include <QLineEdit>
#include <functional>

class QKeyEvent;

namespace norva {

// The single-line input box for numbers of the module's windows (code fields,
// the preview's page box).
//
// The edit text is the only state: Value() is read from the text every time
// and setValue() rewrites the text. Typing goes through a key filter that
// lets only a well-formed number in; every refused key beeps. While focused
// the box shows the raw text; at rest it paints Value() itself, formatted
// (with thousands separators when ShowSeparator is on) and aligned by
// QLineEdit::alignment() (right by default; left and centre also work).
// Separators come from FormatSettings::current().
//
// Colour and enabled state are QLineEdit's: the background is the palette's
// Base role, a disabled box paints its text in the disabled Text colour.
class TNumEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE setValue USER true)
    Q_PROPERTY(int Decimals READ Decimals WRITE setDecimals)
    Q_PROPERTY(bool ShowSeparator READ ShowSeparator WRITE setShowSeparator)
    Q_PROPERTY(double MinValue READ MinValue WRITE setMinValue)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE setMaxValue)

public:
    // Decimals 2, right-aligned, separators on, empty text (Value 0), no range.
    explicit TNumEdit(QWidget* parent = nullptr);
    ~TNumEdit() override;

    // The number the text holds; 0 for an empty text. Never fails.
    double Value() const;
    // Rewrites the text in the fixed format (Decimals places, no thousands
    // separators); selects all when focused.
    void setValue(double value);

    // Decimal places, 0..255 (values outside are clamped). Rewrites the text
    // from the current value with the new number of places.
    int Decimals() const { return m_decimals; }
    void setDecimals(int decimals);

    // Resting display with thousands separators.
    bool ShowSeparator() const { return m_showSeparator; }
    void setShowSeparator(bool show);

    // Range tested when the focus leaves the box: MinValue <= Value <=
    // MaxValue, both inclusive. Both 0 (the default) means no range test.
    double MinValue() const { return m_minValue; }
    void setMinValue(double value);
    double MaxValue() const { return m_maxValue; }
    void setMaxValue(double value);

    // The string the resting display shows.
    QString restingText() const;

    // Makes every refused key (and a failed range test without an outOfRange
    // handler) audible. The default is QApplication::beep(); an empty
    // function restores it. Tests replace it to count beeps.
    using BeepFunction = std::function<void(TNumEdit* sender)>;
    static void setBeepFunction(BeepFunction beep);

Q_SIGNALS:
    // The box received the focus; the text is already in the fixed format.
    void entered();
    // The focus left the box and the range test passed. Windows that need
    // their exit handler run from code (after a lookup, for instance) may
    // call this signal directly: Q_EMIT box->exited().
    void exited();
    // The range test failed when the focus tried to leave. With a handler
    // connected the box does not beep; the focus stays in the box either way.
    void outOfRange();
    // A key went down in the box, before the box's own handling. The key is
    // not consumed: the box handles it afterwards as usual.
    void keyDown(QKeyEvent* event);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void handleKey(QKeyEvent* e);
    void handleFocusOut(QFocusEvent* e);
    void rewriteFixed();
    void paintResting();
    void pasteChecked();
    void beep();
    QRect textLineRect() const;
    bool fitsWidth(const QString& text) const;

    int m_decimals = 2;
    bool m_showSeparator = true;
    double m_minValue = 0.0;
    double m_maxValue = 0.0;
    // The box is the window's current field: it has been entered and not
    // left. Focus lost to another window or a pop-up does not leave it.
    bool m_entered = false;
    // Set when a mouse click gave the focus; the click then selects all.
    bool m_clickFocus = false;
};

} // namespace norva
