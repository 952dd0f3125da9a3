/*
 * Builds the white tool strip across the top of a module window and the keyboard helpers those
 * windows share. ToolStrip::create splits the window into the strip and a client area, and the add
 * calls then place flat SpeedButtons, dividers and panels in call order. A click on a SpeedButton
 * emits clickedBy and then runs its OnClick handler under ModuleApplication::guard. KeyPreview
 * watches key presses for one window, turns them into a character and hands it to a handler; a
 * handler that nulls the character consumes the key. applyEnterConvention decides what Enter means
 * in the focused control, and takeFocusOff turns a failed focus change into a silent abort.
 */
#include "toolstrip.h"

#include "abort.h"
#include "moduleapplication.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>
#include <QVBoxLayout>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is wrapped in this free function and
// called from glyphIcon.
static void initGlyphResources()
{
    Q_INIT_RESOURCE(framework_glyphs);
}

namespace norva {

// QFont::setFamilies tries the families in this order, so the first one installed on the machine
// is used.
QStringList windowFontFamilies()
{
    return {QString::fromLatin1("MS Sans Serif"), QString::fromLatin1("Liberation Sans"),
            QString::fromLatin1("DejaVu Sans")};
}

namespace {

const QColor kNavy(0, 0, 128);
// Smallest button size; the caption and glyph only ever make a button larger.
constexpr int kMinWidth = 65;
constexpr int kMinHeight = 26;

// The font of the tool strip's buttons: bold, 11 pixels.
QFont buttonFont(const QFont& base)
{
    QFont f = base;
    f.setFamilies(windowFontFamilies());
    f.setPixelSize(11);
    f.setBold(true);
    return f;
}

// One and a half lines of the caption: legible next to the caption, as
// the glyphs are drawn for 24 pixels.
int glyphSideFor(const QFontMetrics& fm)
{
    // For a 13-pixel line: (39 + 1) / 2 = 20 pixels, never less than 16.
    return qMax(16, (fm.height() * 3 + 1) / 2);
}

int heightFor(const QFontMetrics& fm)
{
    // One pixel above the glyph, then the glyph, the caption line and 2 pixels below. For a
    // 13-pixel line that is 1 + 20 + 13 + 2 = 36.
    return qMax(kMinHeight, 1 + glyphSideFor(fm) + fm.height() + 2);
}

QFrame* whitePanel(QWidget* parent, const QString& name)
{
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::NoFrame);
    // A filled background with a white Window role keeps the panel white whatever the style
    // paints.
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, Qt::white);
    f->setPalette(p);
    return f;
}

} // namespace

QIcon glyphIcon(const QString& name)
{
    // An empty name gives a null icon, and paintEvent then centres the caption vertically.
    if (name.isEmpty())
        return {};
    // The static initialiser registers the resources once, on the first call.
    static const bool loaded = (initGlyphResources(), true);
    Q_UNUSED(loaded);
    const QString base = QStringLiteral(":/norva/glyphs/") + name;
    QIcon icon;
    // A disabled variant with the "_d" suffix sits beside each glyph. The plain file is always
    // added, while the @2x file is added only when it exists.
    for (const auto& [suffix, mode] : {std::pair{QStringLiteral(""), QIcon::Normal},
                                       std::pair{QStringLiteral("_d"), QIcon::Disabled}}) {
        icon.addFile(base + suffix + QStringLiteral(".png"), {}, mode);
        const QString twice = base + suffix + QStringLiteral("@2x.png");
        if (QFile::exists(twice))
            icon.addFile(twice, {}, mode);
    }
    return icon;
}

// ---------------------------------------------------------------- SpeedButton

SpeedButton::SpeedButton(QWidget* parent) : QAbstractButton(parent)
{
    // Because the button never takes the focus, a click leaves the focus and any pending exit
    // handling in the current field.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setFont(buttonFont(font()));
    // The caption is still empty at this point, so this is the minimum size; addButton sizes the
    // button again once the caption is set.
    setFixedSize(sizeHint());
    QPalette p = palette();
    p.setColor(QPalette::Active, QPalette::ButtonText, kNavy);
    p.setColor(QPalette::Inactive, QPalette::ButtonText, kNavy);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(150, 150, 150));
    setPalette(p);
    connect(this, &QAbstractButton::clicked, this, &SpeedButton::runHandler);
}

void SpeedButton::setGlyph(const QString& name)
{
    m_glyph = name;
    m_icon = glyphIcon(name);
    update();
}

QSize SpeedButton::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    // The caption without its "&" and a margin on each side.
    QString caption = text();
    // Only a single "&" is removed, so "&Salvar" is measured as "Salvar", and in "&&" the first
    // "&" stays as a literal character.
    caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return {qMax(kMinWidth, fm.horizontalAdvance(caption) + 8), heightFor(fm)};
}

int SpeedButton::glyphSize() const
{
    return glyphSideFor(fontMetrics());
}

int SpeedButton::standardHeight()
{
    // Uses a default QFont, so every strip gets the same bar height whatever its buttons say.
    return heightFor(QFontMetrics(buttonFont(QFont())));
}

void SpeedButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        setFixedSize(sizeHint());
    QAbstractButton::changeEvent(event);
}

void SpeedButton::runHandler()
{
    // A slot connected to clickedBy may delete the button, and the QPointer detects that before
    // the handler runs.
    QPointer<SpeedButton> self(this);
    Q_EMIT clickedBy(this);
    if (!self)
        return;
    // A copy: the handler may rebind the button, or close and free its window.
    const Handler handler = OnClick;
    if (handler)
        ModuleApplication::guard(this, [&] { handler(this); });
}

void SpeedButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SpeedButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SpeedButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    // Flat: a frame only under the mouse (raised) or while pressed (sunken).
    if (isEnabled() && (isDown() || isChecked() || m_hover)) {
        const bool sunken = isDown() || isChecked();
        const QColor light(255, 255, 255), dark(128, 128, 128);
        p.fillRect(r, QColor(sunken ? 232 : 246, sunken ? 236 : 248, sunken ? 244 : 252));
        p.setPen(sunken ? dark : QColor(200, 200, 200));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(sunken ? light : dark);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
    // While the button is held down, the glyph and caption move one pixel right and down.
    const int shift = isDown() ? 1 : 0;
    const int side = glyphSize();
    if (!m_icon.isNull()) {
        // The glyph sits 1 pixel from the top, matching the layout that heightFor assumes.
        const QRect glyph((r.width() - side) / 2 + shift, 1 + shift, side, side);
        m_icon.paint(&p, glyph, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
    // With a glyph the caption starts just below it; without one it takes the whole height.
    const int top = m_icon.isNull() ? 0 : 1 + side;
    const QRect textRect(shift, top + shift, r.width(), r.height() - top);
    style()->drawItemText(&p, textRect,
                          Qt::AlignHCenter | (m_icon.isNull() ? Qt::AlignVCenter : Qt::AlignTop) |
                              Qt::TextShowMnemonic,
                          palette(), isEnabled(), text(), QPalette::ButtonText);
}

// ---------------------------------------------------------------- ToolStrip

ToolStrip ToolStrip::create(QWidget* window, QWidget** clientArea)
{
    ToolStrip s;
    // The layout goes on the window itself, so the window must not have a layout yet.
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The buttons' height, 3 pixels of room in the bar, the top panel and
    // the bevel.
    const int bar = SpeedButton::standardHeight() + 3;
    s.Panel_ToolBar = whitePanel(window, QStringLiteral("Panel_ToolBar"));
    // The 5-pixel top panel, the button bar and the 3-pixel bevel.
    s.Panel_ToolBar->setFixedHeight(5 + bar + 3);
    auto* strip = new QVBoxLayout(s.Panel_ToolBar);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    s.Panel_TopToolBar = whitePanel(s.Panel_ToolBar, QStringLiteral("Panel_TopToolBar"));
    s.Panel_TopToolBar->setFixedHeight(5);
    s.ToolBar1 = whitePanel(s.Panel_ToolBar, QStringLiteral("ToolBar1"));
    s.ToolBar1->setFixedHeight(bar);
    s.buttons = new QHBoxLayout(s.ToolBar1);
    s.buttons->setContentsMargins(0, 1, 0, 2);
    s.buttons->setSpacing(0);
    // This trailing stretch keeps the items packed to the left. The add calls insert before it, so
    // items appear in the order of the calls.
    s.buttons->addStretch(1);
    s.Bevel_Panel = new QFrame(s.Panel_ToolBar);
    s.Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    s.Bevel_Panel->setFrameShape(QFrame::HLine);
    s.Bevel_Panel->setFrameShadow(QFrame::Sunken);
    s.Bevel_Panel->setFixedHeight(3);
    strip->addWidget(s.Panel_TopToolBar);
    strip->addWidget(s.ToolBar1);
    strip->addWidget(s.Bevel_Panel);
    outer->addWidget(s.Panel_ToolBar);

    auto* client = new QWidget(window);
    client->setObjectName(QStringLiteral("ClientArea"));
    outer->addWidget(client, 1);
    // clientArea may be null when the caller does not need the area.
    if (clientArea)
        *clientArea = client;
    return s;
}

SpeedButton* ToolStrip::addButton(const QString& name, const QString& caption, const QString& hint,
                                  const QString& glyph)
{
    // ToolBar1 and buttons are only set by create, so create must run before any add call.
    auto* b = new SpeedButton(ToolBar1);
    b->setObjectName(name);
    b->setText(caption);
    b->setFixedSize(b->sizeHint());
    b->setToolTip(hint);
    b->setGlyph(glyph);
    buttons->insertWidget(buttons->count() - 1, b);
    return b;
}

QFrame* ToolStrip::addDivider(const QString& name, int width)
{
    auto* f = new QFrame(ToolBar1);
    f->setObjectName(name);
    f->setFrameShape(QFrame::VLine);
    f->setFrameShadow(QFrame::Sunken);
    f->setFixedWidth(width);
    buttons->insertWidget(buttons->count() - 1, f);
    return f;
}

QFrame* ToolStrip::addPanel(const QString& name, int width)
{
    QFrame* f = whitePanel(ToolBar1, name);
    f->setFixedWidth(width);
    buttons->insertWidget(buttons->count() - 1, f);
    return f;
}

// ---------------------------------------------------------------- Enter convention

namespace {

// The next shown column after column in the header's visual order, wrapping
// to the first; -1 when none is shown.
int nextShownColumn(QAbstractItemView* view, int column, int columns)
{
    QHeaderView* header = nullptr;
    if (auto* table = qobject_cast<QTableView*>(view))
        header = table->horizontalHeader();
    else if (auto* tree = qobject_cast<QTreeView*>(view))
        header = tree->header();
    auto logicalAt = [&](int visual) { return header ? header->logicalIndex(visual) : visual; };
    auto hidden = [&](int logical) { return header && header->isSectionHidden(logical); };
    // Without a current column the scan starts at visual index 0. For example, with 3 columns and
    // the current column at visual index 2, the first loop finds nothing and the wrap returns the
    // first shown column.
    const int start = column < 0 ? -1 : (header ? header->visualIndex(column) : column);
    for (int v = start + 1; v < columns; ++v)
        if (!hidden(logicalAt(v)))
            return logicalAt(v);
    for (int v = 0; v < columns; ++v)
        if (!hidden(logicalAt(v)))
            return logicalAt(v);
    return -1;
}

} // namespace

EnterAction applyEnterConvention(QWidget* focused, QChar& Key,
                                 const std::function<void()>& nextControl)
{
    if (Key != QChar(13))
        return EnterAction::None;
    // Walks from the focused widget up through its parents and stops at the window.
    for (QWidget* w = focused; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            QAbstractItemModel* model = view->model();
            // Even without a model this counts as NextColumn and Key stays 13, so the key reaches
            // the view.
            if (!model)
                return EnterAction::NextColumn;
            QModelIndex current = view->currentIndex();
            const QModelIndex parent = current.isValid() ? current.parent() : view->rootIndex();
            const int columns = model->columnCount(parent);
            const int row = current.isValid() ? current.row() : 0;
            // When the row does not exist, nothing moves but the result is still NextColumn.
            if (model->rowCount(parent) > row) {
                const int next =
                    nextShownColumn(view, current.isValid() ? current.column() : -1, columns);
                if (next >= 0)
                    view->setCurrentIndex(model->index(row, next, parent));
            }
            return EnterAction::NextColumn;
        }
        if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w))
            return EnterAction::Memo;
    }
    // Only this branch consumes Enter. The NextColumn and Memo branches leave Key at 13, so the
    // view or the text box still gets the key.
    Key = QChar(0);
    if (nextControl)
        nextControl();
    return EnterAction::NextControl;
}

namespace {

class KeyPreview : public QObject
{
public:
    KeyPreview(QWidget* window, std::function<void(QChar&)> keyPress)
        : QObject(window), m_window(window), m_keyPress(std::move(keyPress))
    {
        // The filter is application-wide, but its parent is the window, so it is removed when the
        // window is destroyed.
        qApp->installEventFilter(this);
    }
    ~KeyPreview() override
    {
        // At shutdown qApp may already be gone.
        if (qApp)
            qApp->removeEventFilter(this);
    }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !receiver->isWidgetType())
            return false;
        auto* target = static_cast<QWidget*>(receiver);
        // Only the first delivery, to the focused control (or the window when
        // nothing has the focus); the parents see the same event again when
        // the control passes it on.
        QWidget* focus = QApplication::focusWidget();
        if (target != (focus ? focus : m_window.data()))
            return false;
        // A focused control in another window does not belong to this window's preview.
        if (target != m_window && !m_window->isAncestorOf(target))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        QChar ch;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter is 13; Ctrl+Enter is a line feed (10); Alt+Enter no character.
            if (key->modifiers() & Qt::AltModifier)
                return false;
            ch = QChar(key->modifiers() & Qt::ControlModifier ? 10 : 13);
        } else if (key->key() == Qt::Key_Escape)
            ch = QChar(27);
        else if (!key->text().isEmpty())
            ch = key->text().front();
        else
            return false;
        bool consumed = false;
        ModuleApplication::guard(m_window, [&] {
            QChar k = ch;
            m_keyPress(k);
            // A handler that sets the character to null consumes the key, and returning true keeps
            // it from the control.
            consumed = k.isNull();
        });
        return consumed;
    }

private:
    QPointer<QWidget> m_window;
    std::function<void(QChar&)> m_keyPress;
};

} // namespace

void installKeyPreview(QWidget* window, const std::function<void(QChar& Key)>& keyPress)
{
    // The window owns the filter through its QObject parent.
    new KeyPreview(window, keyPress);
}

void takeFocusOff(QWidget* window)
{
    // The failure count shows whether a guarded handler run by the focus change (an exit handler,
    // for instance) failed, and abortSilently then stops the caller's work.
    const quint64 before = ModuleApplication::failureCount();
    if (QWidget* focused = window->focusWidget())
        focused->clearFocus();
    if (ModuleApplication::failureCount() != before)
        abortSilently();
}

} // namespace norva
