/*
 * Implements the report model: page geometry, band and element construction, and lookups by name.
 * PageSetup turns paper, orientation and margins into millimetre sizes, each band builds and owns
 * its elements through one add helper, each group owns its header and footer bands, and Report
 * lists all bands in printing order for searching.
 */
#include "report.h"

namespace norva::engine {

QSizeF PageSetup::paperSize() const
{
    // A custom size is used as given; otherwise Qt's size in millimetres, so A4 is 210 × 297.
    QSizeF size =
        paper == QPageSize::Custom ? customSize : QPageSize(paper).size(QPageSize::Millimeter);
    const bool wide = size.width() > size.height();
    // Transposes when orientation and shape disagree: A4 in landscape becomes 297 × 210, and a
    // wide custom size in portrait becomes tall.
    if ((orientation == QPageLayout::Landscape) != wide)
        size.transpose();
    return size;
}

QRectF PageSetup::printableRect() const
{
    const QSizeF size = paperSize();
    // With the default 6.35 mm margins on A4 portrait this gives 197.3 × 284.3 at (6.35, 6.35).
    return QRectF(marginLeft, marginTop, size.width() - marginLeft - marginRight,
                  size.height() - marginTop - marginBottom);
}

QPageLayout PageSetup::pageLayout() const
{
    // Custom sizes are read as millimetres here, and QPageLayout itself applies the orientation.
    const QPageSize size = paper == QPageSize::Custom ? QPageSize(customSize, QPageSize::Millimeter)
                                                      : QPageSize(paper);
    return QPageLayout(size, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

Element::Element(Kind kind, Band* band, const QString& name, const QRectF& geometry)
    : m_kind(kind), m_band(band), m_name(name), m_geometry(geometry)
{
}

Element::~Element() = default;

Label::Label(Band* band, const QString& name, const QRectF& geometry, const QString& text)
    : TextElement(Kind::Label, band, name, geometry), m_text(text)
{
}

DataText::DataText(Band* band, const QString& name, const QRectF& geometry, const QString& column)
    : NumericText(Kind::DataText, band, name, geometry), m_column(column)
{
}

Sum::Sum(Band* band, const QString& name, const QRectF& geometry, const QString& column,
         Group* resetGroup)
    : NumericText(Kind::Sum, band, name, geometry), m_column(column), m_resetGroup(resetGroup)
{
    // Right alignment holds when a Sum is constructed directly; addSum then sets alignment again
    // from its argument.
    setAlignment(Alignment::Right);
}

Variable::Variable(Band* band, const QString& name, const QRectF& geometry, Group* resetGroup)
    : NumericText(Kind::Variable, band, name, geometry), m_resetGroup(resetGroup)
{
    // As with Sum, addVariable overrides this alignment with its own argument.
    setAlignment(Alignment::Right);
}

SystemText::SystemText(Band* band, const QString& name, const QRectF& geometry, Field field)
    : TextElement(Kind::SystemText, band, name, geometry), m_field(field)
{
}

Image::Image(Band* band, const QString& name, const QRectF& geometry)
    : Element(Kind::Image, band, name, geometry)
{
}

Line::Line(Band* band, const QString& name, const QRectF& geometry, Position position)
    : Element(Kind::Line, band, name, geometry), m_position(position)
{
}

Shape::Shape(Band* band, const QString& name, const QRectF& geometry)
    : Element(Kind::Shape, band, name, geometry)
{
}

Band::Band(Kind kind, const QString& name, Group* group)
    : m_kind(kind), m_name(name), m_group(group)
{
}

template <class T> T* Band::add(std::unique_ptr<T> element)
{
    // The pointer is taken before the move empties element; it stays valid while the band owns the
    // element, because the vector's growth moves the unique_ptrs but not the objects they point
    // to.
    T* raw = element.get();
    m_elements.push_back(std::move(element));
    return raw;
}

Label* Band::addLabel(const QString& name, const QRectF& mm, const QString& text,
                      const FontSpec& font, Alignment alignment)
{
    auto e = std::make_unique<Label>(this, name, mm, text);
    e->setFont(font);
    e->setAlignment(alignment);
    return add(std::move(e));
}

DataText* Band::addDataText(const QString& name, const QRectF& mm, const QString& column,
                            const FontSpec& font, Alignment alignment, const QString& format,
                            bool blankWhenZero)
{
    auto e = std::make_unique<DataText>(this, name, mm, column);
    e->setFont(font);
    e->setAlignment(alignment);
    e->setDisplayFormat(format);
    e->setBlankWhenZero(blankWhenZero);
    return add(std::move(e));
}

Sum* Band::addSum(const QString& name, const QRectF& mm, const QString& column, Group* resetGroup,
                  const FontSpec& font, Alignment alignment, const QString& format)
{
    auto e = std::make_unique<Sum>(this, name, mm, column, resetGroup);
    e->setFont(font);
    e->setAlignment(alignment);
    e->setDisplayFormat(format);
    return add(std::move(e));
}

Variable* Band::addVariable(const QString& name, const QRectF& mm, Group* resetGroup,
                            const FontSpec& font, Alignment alignment, const QString& format)
{
    auto e = std::make_unique<Variable>(this, name, mm, resetGroup);
    e->setFont(font);
    e->setAlignment(alignment);
    e->setDisplayFormat(format);
    return add(std::move(e));
}

SystemText* Band::addSystemText(const QString& name, const QRectF& mm, SystemText::Field field,
                                const FontSpec& font, Alignment alignment)
{
    auto e = std::make_unique<SystemText>(this, name, mm, field);
    e->setFont(font);
    e->setAlignment(alignment);
    return add(std::move(e));
}

Image* Band::addImage(const QString& name, const QRectF& mm)
{
    return add(std::make_unique<Image>(this, name, mm));
}

Line* Band::addLine(const QString& name, const QRectF& mm, Line::Position position,
                    double widthPoints)
{
    auto e = std::make_unique<Line>(this, name, mm, position);
    e->setWidthPoints(widthPoints);
    return add(std::move(e));
}

Shape* Band::addRect(const QString& name, const QRectF& mm, double penWidthPoints,
                     const QColor& fill)
{
    auto e = std::make_unique<Shape>(this, name, mm);
    e->setPenWidthPoints(penWidthPoints);
    e->setFillColor(fill);
    return add(std::move(e));
}

Element* Band::findElement(const QString& name) const
{
    // The first element with the name is returned, so a later duplicate in the band is never
    // found; nullptr when none matches.
    for (const auto& e : m_elements) {
        if (e->name() == name)
            return e.get();
    }
    return nullptr;
}

// Header and footer start without names and point back to this group; since the report holds
// groups by unique_ptr, that back pointer survives adding more groups.
Group::Group(const QString& name, const QString& breakColumn)
    : m_name(name), m_breakColumn(breakColumn), m_header(Band::Kind::GroupHeader, {}, this),
      m_footer(Band::Kind::GroupFooter, {}, this)
{
}

// Only the four fixed bands get names here; group bands can be found by name only after setName.
Report::Report(const QString& name)
    : m_name(name), m_pageHeader(Band::Kind::PageHeader, QStringLiteral("PageHeader")),
      m_pageFooter(Band::Kind::PageFooter, QStringLiteral("PageFooter")),
      m_detail(Band::Kind::Detail, QStringLiteral("Detail")),
      m_summary(Band::Kind::Summary, QStringLiteral("Summary"))
{
}

Group& Report::addGroup(const QString& name, const QString& breakColumn)
{
    // The new group comes last, inside all earlier ones, and the returned reference stays valid
    // when more groups are added.
    m_groups.push_back(std::make_unique<Group>(name, breakColumn));
    return *m_groups.back();
}

std::vector<Band*> Report::bands()
{
    std::vector<Band*> out{&m_pageHeader};
    for (const auto& g : m_groups)
        out.push_back(&g->header());
    out.push_back(&m_detail);
    // Footers run innermost first: groups A then B give PageHeader, A header, B header, Detail, B
    // footer, A footer, Summary, PageFooter.
    for (auto it = m_groups.rbegin(); it != m_groups.rend(); ++it)
        out.push_back(&(*it)->footer());
    out.push_back(&m_summary);
    out.push_back(&m_pageFooter);
    return out;
}

Band* Report::findBand(const QString& name)
{
    // The list is rebuilt on every call, and the first band with the name in printing order wins.
    for (Band* b : bands()) {
        if (b->name() == name)
            return b;
    }
    return nullptr;
}

Element* Report::findElement(const QString& name)
{
    // Bands are searched in printing order, so a name used in several bands finds the element in
    // the earliest one.
    for (Band* b : bands()) {
        if (Element* e = b->findElement(name))
            return e;
    }
    return nullptr;
}

} // namespace norva::engine
