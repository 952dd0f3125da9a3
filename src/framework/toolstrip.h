#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QStringList>
#include <functional>

class QChar;
class QFrame;
class QHBoxLayout;
class QKeyEvent;
class QVBoxLayout;

namespace norva {

// The families of the windows' font ("MS Sans Serif" where it exists). The
// texts are made at run time: Qt's font cache outlives the module, which a
// host may unload, and must not keep texts that live in the module's image.
QStringList windowFontFamilies();

// A glyph of the framework's resources (":/norva/glyphs/NAME.png", its
// double-size "NAME@2x.png" and the disabled "NAME_d.png", "NAME_d@2x.png")
// as an icon; the null icon for an empty name.
QIcon glyphIcon(const QString& name);

// A tool-strip speed button: flat (a frame only under the mouse or while
// pressed), bold navy caption with its "&" mnemonic, glyph above the caption,
// two glyph states (normal and disabled), hint shown as tool tip. At least
// 65 x 26; the glyph is one and a half lines of the caption's font high (20
// pixels at the default 11-pixel font), and the button as high as glyph and
// caption need.
// It never takes the focus, so the field being edited keeps it until the
// click's handler takes it away.
//
// OnClick is the handler bound to the button, the way a window's layout binds
// one handler per event: a window may bind it, replace it, or move it aside
// and bind its own (the print window base does). A click runs the handler
// under ModuleApplication::guard with the button as Sender, so a failure goes
// to the module's error handling and a silent abort ends the click quietly.
class SpeedButton : public QAbstractButton
{
    Q_OBJECT
public:
    using Handler = std::function<void(QObject* Sender)>;

    explicit SpeedButton(QWidget* parent = nullptr);

    // Glyph by name from the framework's resources (":/norva/glyphs/NAME.png"
    // and its disabled state "NAME_d.png"); empty: none.
    void setGlyph(const QString& name);
    QString glyph() const { return m_glyph; }

    Handler OnClick;

    QSize sizeHint() const override;
    // The side of the glyph and the height of a button at the font of the
    // tool strip's buttons.
    int glyphSize() const;
    static int standardHeight();

Q_SIGNALS:
    // Emitted before OnClick runs (for observers; handlers bind OnClick).
    void clickedBy(QObject* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void runHandler();
    QString m_glyph;
    QIcon m_icon;
    bool m_hover = false;
};

// The white tool strip across the top of a window, as every window of the
// suite has it: Panel_ToolBar (white) holding Panel_TopToolBar (5 high),
// ToolBar1 (the buttons' height and 3 pixels) and Bevel_Panel (a 3-pixel
// line at the bottom). Buttons and dividers are added left to right; hidden ones
// take no room.
struct ToolStrip
{
    QFrame* Panel_ToolBar = nullptr;
    QFrame* Panel_TopToolBar = nullptr;
    QFrame* ToolBar1 = nullptr;
    QFrame* Bevel_Panel = nullptr;
    QHBoxLayout* buttons = nullptr;

    // Builds the strip at the top of window, whose layout becomes a vertical
    // box: the strip first, then clientArea, which fills the rest.
    static ToolStrip create(QWidget* window, QWidget** clientArea);

    SpeedButton* addButton(const QString& name, const QString& caption, const QString& hint,
                           const QString& glyph);
    // A tool-bar divider of the given width.
    QFrame* addDivider(const QString& name, int width);
    // A plain white panel of the given width (a spacer).
    QFrame* addPanel(const QString& name, int width);
};

// The Enter convention of the suite's windows, applied to the character the
// window previews before its focused control (key preview). For Enter (13):
// in a data grid (a QAbstractItemView, or an editor inside one) the current
// column moves one to the right among the shown columns and wraps from the
// last to the first, and the key is passed on; in a multi-line text
// (QPlainTextEdit, QTextEdit) nothing is done; anywhere else the character is
// consumed (Key becomes 0) and nextControl moves the focus on in tab order.
// Other characters are left alone.
enum class EnterAction
{
    None,
    NextControl,
    NextColumn,
    Memo
};
EnterAction applyEnterConvention(QWidget* focused, QChar& Key,
                                 const std::function<void()>& nextControl);

// Installs key preview on window: every key press of a control inside window
// (not of other windows) is first handed to keyPress as a character (Enter
// is 13, Escape 27); when keyPress sets it to 0 the control never sees the
// key. The filter is a child of window.
void installKeyPreview(QWidget* window, const std::function<void(QChar& Key)>& keyPress);

// Takes the focus off the control being edited in window (its active control
// becomes none), so that the control's exit handling runs now. When that
// handling failed (its error already went to the module's error handling, or
// it ended with a silent abort after its own warning), raises Abort so that
// the caller's work does not run on a value that was refused.
void takeFocusOff(QWidget* window);

} // namespace norva
