#pragma once

#include "datasource.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace norva::engine {

class Band;
class Group;
class Report;

// Paper, orientation and margins, in millimetres.
struct PageSetup
{
    QPageSize::PageSizeId paper = QPageSize::A4;
    // The paper size when paper is QPageSize::Custom, in portrait.
    QSizeF customSize;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double marginLeft = 6.35;
    double marginTop = 6.35;
    double marginRight = 6.35;
    double marginBottom = 6.35;

    // Width and height of the paper as it lies (landscape swaps them).
    QSizeF paperSize() const;
    // The area inside the margins, from the paper's top-left corner.
    QRectF printableRect() const;
    // The device page layout: the paper and orientation, no margins (the
    // report draws from the paper's corner).
    QPageLayout pageLayout() const;
};

// A report font: Arial unless told otherwise, size in points.
struct FontSpec
{
    // Made at run time: Qt's font cache keeps family texts beyond the life of
    // a module that a host may unload.
    QString family = QString::fromLatin1("Arial");
    double pointSize = 8.0;
    bool bold = false;
    bool italic = false;
    QColor color = QColor(Qt::black);

    bool operator==(const FontSpec& o) const
    {
        return family == o.family && pointSize == o.pointSize && bold == o.bold &&
               italic == o.italic && color == o.color;
    }
};

enum class Alignment : quint8
{
    Left,
    Center,
    Right
};

// How a text is broken into lines. Text that wraps makes its element grow
// downwards, and the band grows with it.
enum class WrapMode : quint8
{
    None,         // one line
    Words,        // between words; a word wider than the box is cut
    AnyCharacter, // as many characters as fit on each line
};

// Something placed in a band. Geometry is in millimetres: x from the left
// margin, y from the top of the band.
class Element
{
public:
    enum class Kind
    {
        Label,
        DataText,
        Sum,
        Variable,
        SystemText,
        Image,
        Line,
        Shape
    };
    virtual ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    Kind kind() const { return m_kind; }
    const QString& name() const { return m_name; }
    Band* band() const { return m_band; }

    QRectF geometry() const { return m_geometry; }
    void setGeometry(const QRectF& mm) { m_geometry = mm; }

    // Hidden elements print nothing. Handlers may change this while a report
    // runs.
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

    // Moves the element down by as much as `other`, a text of the same band
    // placed above it, grows (and by what moves `other`).
    Element* shiftRelativeTo() const { return m_shiftRelativeTo; }
    void setShiftRelativeTo(Element* other) { m_shiftRelativeTo = other; }

    // Lines and shapes: grow with the band when it grows.
    bool stretchesWithBand() const { return m_stretchWithBand; }
    void setStretchWithBand(bool stretch) { m_stretchWithBand = stretch; }

protected:
    Element(Kind kind, Band* band, const QString& name, const QRectF& geometry);

private:
    Kind m_kind;
    Band* m_band;
    QString m_name;
    QRectF m_geometry;
    bool m_visible = true;
    bool m_stretchWithBand = false;
    Element* m_shiftRelativeTo = nullptr;
};

// What every text element shares: font, alignment in its box and wrapping.
// Font, format and geometry are read when a run starts; texts, images,
// visibility and variable values may change while it runs.
class TextElement : public Element
{
public:
    const FontSpec& font() const { return m_font; }
    void setFont(const FontSpec& font) { m_font = font; }
    Alignment alignment() const { return m_alignment; }
    void setAlignment(Alignment a) { m_alignment = a; }
    WrapMode wrap() const { return m_wrap; }
    void setWrap(WrapMode wrap) { m_wrap = wrap; }
    // Written after the text when its group header prints again at the top
    // of a page that continues the group (Group::setReprintHeader).
    const QString& continuedSuffix() const { return m_continuedSuffix; }
    void setContinuedSuffix(const QString& suffix) { m_continuedSuffix = suffix; }

protected:
    using Element::Element;

private:
    FontSpec m_font;
    Alignment m_alignment = Alignment::Left;
    WrapMode m_wrap = WrapMode::None;
    QString m_continuedSuffix;
};

// Fixed text; handlers may set it.
class Label : public TextElement
{
public:
    Label(Band* band, const QString& name, const QRectF& geometry, const QString& text);
    const QString& text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }

private:
    QString m_text;
};

// Number format and blank-when-zero of the elements that show a number.
class NumericText : public TextElement
{
public:
    // See NumberFormat; empty for the general form.
    const QString& displayFormat() const { return m_format; }
    void setDisplayFormat(const QString& format) { m_format = format; }
    bool blankWhenZero() const { return m_blankWhenZero; }
    void setBlankWhenZero(bool blank) { m_blankWhenZero = blank; }

protected:
    using TextElement::TextElement;

private:
    QString m_format;
    bool m_blankWhenZero = false;
};

// A column of the current row: numbers by the display format, dates in the
// module's short date pattern, text as it stands. In a group header the row
// is the group's first, in a group footer its last.
class DataText : public NumericText
{
public:
    DataText(Band* band, const QString& name, const QRectF& geometry, const QString& column);
    const QString& column() const { return m_column; }
    // Date-times print their date alone, in the short date pattern.
    bool dateOnly() const { return m_dateOnly; }
    void setDateOnly(bool on) { m_dateOnly = on; }

private:
    QString m_column;
    bool m_dateOnly = false;
};

// Running sum of a column over the rows printed so far; restarts (to 0) after
// the footer of its reset group has printed, or never without one.
class Sum : public NumericText
{
public:
    Sum(Band* band, const QString& name, const QRectF& geometry, const QString& column,
        Group* resetGroup);
    const QString& column() const { return m_column; }
    Group* resetGroup() const { return m_resetGroup; }
    double value() const { return m_value; }

private:
    friend class Paginator;
    QString m_column;
    Group* m_resetGroup;
    double m_value = 0;
};

// A number that handlers set; restarts (to 0) after the footer of its reset
// group has printed, or never without one.
class Variable : public NumericText
{
public:
    Variable(Band* band, const QString& name, const QRectF& geometry, Group* resetGroup);
    Group* resetGroup() const { return m_resetGroup; }
    double value() const { return m_value; }
    void setValue(double value) { m_value = value; }

private:
    Group* m_resetGroup;
    double m_value = 0;
};

// What the run knows: the page number and the moment printing started.
class SystemText : public TextElement
{
public:
    enum class Field
    {
        PageNumber,
        PrintDate,
        PrintTime,
        PrintDateTime
    };
    SystemText(Band* band, const QString& name, const QRectF& geometry, Field field);
    Field field() const { return m_field; }

private:
    Field m_field;
};

// A picture stretched to its box, proportions not kept. An empty image prints
// nothing.
class Image : public Element
{
public:
    Image(Band* band, const QString& name, const QRectF& geometry);
    const QImage& image() const { return m_image; }
    void setImage(const QImage& image) { m_image = image; }

private:
    QImage m_image;
};

// A line along one edge of its box.
class Line : public Element
{
public:
    enum class Position
    {
        Top,
        Bottom,
        Left,
        Right
    };
    Line(Band* band, const QString& name, const QRectF& geometry, Position position);
    Position position() const { return m_position; }
    double widthPoints() const { return m_width; }
    void setWidthPoints(double points) { m_width = points; }
    QColor color() const { return m_color; }
    void setColor(const QColor& c) { m_color = c; }

private:
    Position m_position;
    double m_width = 0.75;
    QColor m_color = QColor(Qt::black);
};

// A rectangle, outlined (pen width above 0), filled (a valid fill colour) or
// both.
class Shape : public Element
{
public:
    Shape(Band* band, const QString& name, const QRectF& geometry);
    double penWidthPoints() const { return m_penWidth; }
    void setPenWidthPoints(double points) { m_penWidth = points; }
    QColor penColor() const { return m_penColor; }
    void setPenColor(const QColor& c) { m_penColor = c; }
    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor& c) { m_fill = c; }

private:
    double m_penWidth = 0.75;
    QColor m_penColor = QColor(Qt::black);
    QColor m_fill;
};

// A horizontal strip of the report. Bands print top to bottom as tall as
// their height, more when a wrapping text grows.
class Band
{
public:
    enum class Kind
    {
        PageHeader,
        PageFooter,
        GroupHeader,
        GroupFooter,
        Detail,
        Summary
    };
    // Runs before the band prints, with the current row.
    using Handler = std::function<void(const Row& row)>;

    Band(Kind kind, const QString& name, Group* group = nullptr);
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;

    Kind kind() const { return m_kind; }
    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    // The group of a group header or footer.
    Group* group() const { return m_group; }

    double height() const { return m_height; }
    void setHeight(double mm) { m_height = mm; }
    // A hidden band prints nothing and its handler does not run; sums and
    // group breaks go on as usual.
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

    const Handler& beforePrint() const { return m_beforePrint; }
    void setBeforePrint(Handler handler) { m_beforePrint = std::move(handler); }

    Label* addLabel(const QString& name, const QRectF& mm, const QString& text,
                    const FontSpec& font = {}, Alignment alignment = Alignment::Left);
    DataText* addDataText(const QString& name, const QRectF& mm, const QString& column,
                          const FontSpec& font = {}, Alignment alignment = Alignment::Left,
                          const QString& format = {}, bool blankWhenZero = false);
    Sum* addSum(const QString& name, const QRectF& mm, const QString& column, Group* resetGroup,
                const FontSpec& font = {}, Alignment alignment = Alignment::Right,
                const QString& format = {});
    Variable* addVariable(const QString& name, const QRectF& mm, Group* resetGroup,
                          const FontSpec& font = {}, Alignment alignment = Alignment::Right,
                          const QString& format = {});
    SystemText* addSystemText(const QString& name, const QRectF& mm, SystemText::Field field,
                              const FontSpec& font = {}, Alignment alignment = Alignment::Left);
    Image* addImage(const QString& name, const QRectF& mm);
    Line* addLine(const QString& name, const QRectF& mm, Line::Position position,
                  double widthPoints = 0.75);
    Shape* addRect(const QString& name, const QRectF& mm, double penWidthPoints = 0.75,
                   const QColor& fill = QColor());

    const std::vector<std::unique_ptr<Element>>& elements() const { return m_elements; }
    Element* findElement(const QString& name) const;

private:
    template <class T> T* add(std::unique_ptr<T> element);

    Kind m_kind;
    QString m_name;
    Group* m_group;
    double m_height = 0;
    bool m_visible = true;
    Handler m_beforePrint;
    std::vector<std::unique_ptr<Element>> m_elements;
};

// Rows with the same value in the break column, next to each other.
class Group
{
public:
    Group(const QString& name, const QString& breakColumn);

    const QString& name() const { return m_name; }
    const QString& breakColumn() const { return m_breakColumn; }
    void setBreakColumn(const QString& column) { m_breakColumn = column; }

    // The group's header, rows and footer go to the next page when they do
    // not fit in what is left of the page but fit on a page of their own.
    bool keepTogether() const { return m_keepTogether; }
    void setKeepTogether(bool keep) { m_keepTogether = keep; }

    // The header never stands alone at the foot of a page: when the rows
    // that follow it do not fit, it goes to the next page with them. The
    // footer never stands alone at the top of a page: the group's last row
    // goes to the next page with it.
    bool keepWithRows() const { return m_keepWithRows; }
    void setKeepWithRows(bool keep) { m_keepWithRows = keep; }

    // The header prints again at the top of every page the group goes on
    // to, after the page header and the reprinted headers of enclosing
    // groups; its texts carry their continued suffix there.
    bool reprintHeader() const { return m_reprintHeader; }
    void setReprintHeader(bool reprint) { m_reprintHeader = reprint; }

    Band& header() { return m_header; }
    Band& footer() { return m_footer; }

private:
    QString m_name;
    QString m_breakColumn;
    bool m_keepTogether = false;
    bool m_keepWithRows = false;
    bool m_reprintHeader = false;
    Band m_header;
    Band m_footer;
};

// What the page viewer offers for a report.
struct ViewerOptions
{
    bool thumbnailsVisible = true;
    bool textSearch = true;
};

// A banded report template: page set-up, bands, groups (outermost first),
// a report-start handler and the rows to run over.
class Report
{
public:
    using Handler = std::function<void(const Row& row)>;

    explicit Report(const QString& name = {});
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    PageSetup& pageSetup() { return m_pageSetup; }
    const PageSetup& pageSetup() const { return m_pageSetup; }

    Band& pageHeader() { return m_pageHeader; }
    Band& pageFooter() { return m_pageFooter; }
    Band& detail() { return m_detail; }
    // Prints once after the last row.
    Band& summary() { return m_summary; }

    // Adds a group inside those added before.
    Group& addGroup(const QString& name, const QString& breakColumn);
    const std::vector<std::unique_ptr<Group>>& groups() const { return m_groups; }

    // Runs when a run starts, before the first page, with the first row.
    const Handler& beforePrint() const { return m_beforePrint; }
    void setBeforePrint(Handler handler) { m_beforePrint = std::move(handler); }

    // The rows; not owned.
    DataSource* dataSource() const { return m_dataSource; }
    void setDataSource(DataSource* source) { m_dataSource = source; }

    // The moment the print date and time elements show; invalid (the
    // default) takes the moment each run starts.
    QDateTime printDateTime() const { return m_printDateTime; }
    void setPrintDateTime(const QDateTime& at) { m_printDateTime = at; }

    ViewerOptions& viewerOptions() { return m_viewerOptions; }
    const ViewerOptions& viewerOptions() const { return m_viewerOptions; }

    // Every band in printing order: page header, group headers, detail,
    // group footers (innermost first), summary, page footer.
    std::vector<Band*> bands();
    Band* findBand(const QString& name);
    Element* findElement(const QString& name);
    template <class T> T* find(const QString& name) { return dynamic_cast<T*>(findElement(name)); }

private:
    QString m_name;
    PageSetup m_pageSetup;
    Band m_pageHeader;
    Band m_pageFooter;
    Band m_detail;
    Band m_summary;
    std::vector<std::unique_ptr<Group>> m_groups;
    Handler m_beforePrint;
    DataSource* m_dataSource = nullptr;
    QDateTime m_printDateTime;
    ViewerOptions m_viewerOptions;
};

} // namespace norva::engine
