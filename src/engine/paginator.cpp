/*
 * Turns a report and its data source into pages, one step at a time. run() drives step() through
 * the phases: headers, detail rows, footers, summary. Each band is compiled once, laid out into a
 * BandLayout, fitted to the open page and placed. Groups that keep together, and headers that keep
 * with their rows, rely on snapshots taken before a header or before a row's block; when a band
 * does not fit, restore() puts the page, row, sums and variables back to a snapshot and the run
 * goes on from there. Pages stay in m_pages until no snapshot can return to them, and only then go
 * to the sink.
 */
#include "paginator.h"

#include <algorithm>
#include <stdexcept>

namespace norva::engine {

// An element with what layout needs, read once from the report: its box in page units, its font,
// its format and pen, and for DataText the source column index.
struct Paginator::CompiledElement
{
    Element* element = nullptr;
    Element::Kind kind = Element::Kind::Label;
    Box box; // x from the paper's left edge, y from the band's top
    quint16 font = 0;
    FontFace* face = nullptr;
    Alignment alignment = Alignment::Left;
    WrapMode wrap = WrapMode::None;
    // -1 unless the element is a DataText.
    int column = -1;
    NumberFormat format;
    bool blankWhenZero = false;
    bool dateOnly = false;
    QString continuedSuffix;
    // Index in the band of the element this one shifts with, or -1. compileBand() requires that
    // element to come earlier, so its growth is known first.
    int shiftIndex = -1;
    qint32 penWidth = 0;
    QRgb penColor = 0;
    QRgb fillColor = 0;
    Line::Position linePosition = Line::Position::Top;
};

// A band with its height in units and its elements compiled in the band's own order; layoutBand()
// relies on that order for shifting.
struct Paginator::CompiledBand
{
    Band* band = nullptr;
    int height = 0;
    std::vector<CompiledElement> elements;
};

// A band laid out from its own top (y 0), before it is placed on a page.
struct Paginator::BandLayout
{
    int height = 0;
    std::vector<TextRun> texts;
    std::vector<LineRun> lines;
    std::vector<RectRun> rects;
    std::vector<ImageRun> images;
    // One flag per entry of `lines` and `rects`, in the same order, telling whether that run
    // stretches with the band; place() and placeSplit() cut a stretching run instead of keeping it
    // whole.
    std::vector<char> lineStretch;
    std::vector<char> rectStretch;

    void clear()
    {
        height = 0;
        texts.clear();
        lines.clear();
        rects.clear();
        images.clear();
        lineStretch.clear();
        rectStretch.clear();
    }
    bool isEmpty() const
    {
        return texts.empty() && lines.empty() && rects.empty() && images.empty();
    }
};

// A page still being filled or held back, with its body limits in units from the paper's top:
// bodyTop lies below the page header and bodyBottom above the page footer.
struct Paginator::OpenPage
{
    Page page;
    int bodyTop = 0;
    int contentTop = 0; // below the reprinted headers of continued groups
    int bodyBottom = 0;
};

// A place the run can go back to: before the header of group `level` for
// row `row`, with every value as it was there.
struct Paginator::Snapshot
{
    qint64 row = 0;
    int pageNumber = 0;
    // How many runs of each kind the snapshot's page had, so that restore() can drop what came
    // after by truncating.
    size_t texts = 0;
    size_t lines = 0;
    size_t rects = 0;
    size_t images = 0;
    int y = 0;
    int level = 0;
    int headersDone = 0;
    bool atTop = false; // nothing of the body above it on its page
    std::vector<double> sums;
    std::vector<double> variables;
    // Keep modes of the groups from `level` up to the group that took the
    // snapshot, to be given back when the run returns here.
    std::vector<Keep> modes;
};

// The keep state of one group level. Off and Flow stay where they are. Tracking may move, with
// `snap` as the place it goes back to. Retrying has moved once and may still move.
struct Paginator::KeepState
{
    Keep mode = Keep::Off;
    Snapshot snap;
};

// How the run goes on after going back: where the block restarts, whether a
// page break comes first, and the keep modes its groups take again.
struct Paginator::Resume
{
    int level = 0;
    bool pageBreakFirst = false;
    std::vector<Keep> modes; // of the levels from `level` up to `owner`
    int owner = -1;          // the group that moved; -1 for a moved block
    KeepState ownerState;    // Retrying (with its first place) or Flow
};

namespace {

// Pen width from points (1/72 inch) to units. Zero and negative widths give 0, so nothing is
// drawn. Any positive width gives at least one unit: 0.01 pt is under a hundredth of a millimetre,
// yet becomes 1.
qint32 pointsToUnits(double points)
{
    if (points <= 0)
        return 0;
    return std::max(1, toUnits(points * 25.4 / 72.0));
}

// An invalid colour becomes 0, a colour with alpha 0; for a fill that means not filled.
QRgb rgbaOf(const QColor& c)
{
    return c.isValid() ? c.rgba() : 0;
}

} // namespace

// The snapshot and the two band layouts are made once and reused for every band. m_pageLayout is
// kept apart from m_layout, so a page break in the middle of placing a band can lay out page
// headers and footers without overwriting that band.
Paginator::Paginator(Report& report, PageSink& sink, const FormatSettings& settings)
    : m_report(report), m_source(report.dataSource()), m_sink(sink), m_formatter(settings),
      m_resources(std::make_shared<PageResources>()), m_anchor(std::make_unique<Snapshot>()),
      m_layout(std::make_unique<BandLayout>()), m_pageLayout(std::make_unique<BandLayout>())
{
    if (!m_source)
        throw std::logic_error("O relatório não tem origem de dados.");
}

Paginator::~Paginator() = default;

// Steps until `pages` more pages (at least one) have gone to the sink, or the run is done, and
// returns whether it is done. The target is clamped so the sum cannot overflow: with m_sent 10 and
// pages 0 the target is 11, and with pages at INT_MAX it is INT_MAX, which runs to the end.
bool Paginator::run(int pages)
{
    if (m_phase == Phase::Failed)
        throw std::logic_error("A geração do relatório foi interrompida por um erro.");
    const int target = pages >= std::numeric_limits<int>::max() - m_sent
                           ? std::numeric_limits<int>::max()
                           : m_sent + std::max(pages, 1);
    // Any exception leaves the run Failed, so a later call throws instead of going on from a
    // half-placed band.
    try {
        while (m_phase != Phase::Done && m_sent < target)
            step();
    } catch (...) {
        m_phase = Phase::Failed;
        throw;
    }
    return m_phase == Phase::Done;
}

// The page being filled is the last one open. start() opens the first, and restore() keeps at
// least one, so m_pages is not empty while the run goes.
Paginator::OpenPage& Paginator::page()
{
    return m_pages.back();
}

// Row -1 when the source has no rows.
Row Paginator::currentRow() const
{
    return Row(m_source, m_hasRows ? m_row : -1);
}

// One unit of work: a header, a detail row, a footer, the summary or the close. When a band cannot
// be placed, the step returns with the state restore() left, so the next step repeats work from
// the snapshot.
void Paginator::step()
{
    const int groupCount = int(m_report.groups().size());
    switch (m_phase) {
    case Phase::Start:
        start();
        return;

    case Phase::Headers: {
        if (m_blockStart) {
            // A row's block starts here; back from a move it may start on
            // the next page.
            m_blockStart = false;
            if (m_resume && m_resume->pageBreakFirst) {
                m_resume->pageBreakFirst = false;
                pageBreak();
            }
            // The anchor is the block's start. A row's headers and detail go back to it when a
            // band that keeps with them does not fit.
            takeAnchor();
            // A moved block's resume is used up once its page break is done. A moved group's
            // resume lasts until its own level is reached.
            if (m_resume && m_resume->owner < 0)
                m_resume.reset();
        }
        if (m_level >= groupCount) {
            m_phase = Phase::Detail;
            return;
        }
        const int level = m_level;
        KeepState& keep = m_keep[size_t(level)];
        if (m_resume && level == m_resume->owner) {
            // The group that had to break: now at the top of the next page
            // (Retrying) or flowing from where it was (Flow).
            keep = std::move(m_resume->ownerState);
            m_resume.reset();
        } else if (m_resume && level >= m_resume->level && level < m_resume->owner) {
            keep.mode = m_resume->modes[size_t(level - m_resume->level)];
            keep.snap = Snapshot();
        } else {
            // A fresh group is Off, or Tracking when it keeps together and moving it could help
            // (see mayTrack()).
            keep.mode = Keep::Off;
            if (mayTrack(level)) {
                keep.mode = Keep::Tracking;
                trackFrom(level, keep.snap);
            }
        }
        // The group counts as open before its header prints, so a header that does not fit can
        // move its own group.
        m_openLevels = level + 1;
        if (!printBand(*m_groupHeaders[size_t(level)], m_keptSinceAnchor))
            return;
        // From here on, the block's bands keep with the anchor. A later band that does not fit
        // then moves the whole block, header included.
        if (m_placed && m_keepWithRows[size_t(level)])
            m_keptSinceAnchor = true;
        m_headersDone = level + 1;
        ++m_level;
        return;
    }

    case Phase::Detail: {
        // Sums take in the row before it prints, so the detail shows totals that include it; a
        // rollback gives back the values from its snapshot.
        accumulate();
        if (!printBand(*m_detail, m_keptSinceAnchor))
            return;
        // One row ahead: which groups end with this row?
        m_hasNext = m_source->seek(m_row + 1);
        // m_endLevel becomes the outermost group whose key changes on the next row, groupCount
        // when none changes, or 0 at the last row, so that every footer prints.
        m_endLevel = 0;
        if (m_hasNext) {
            readKeys(m_nextKeys);
            m_endLevel = groupCount;
            for (int i = 0; i < groupCount; ++i) {
                if (!(m_nextKeys[size_t(i)] == m_keys[size_t(i)])) {
                    m_endLevel = i;
                    break;
                }
            }
        }
        // The next row has the same groups: a new block starts at the detail level, with no
        // headers and no footers.
        if (m_hasNext && m_endLevel >= groupCount) {
            ++m_row;
            m_anchorValid = false;
            releaseRows();
            std::swap(m_keys, m_nextKeys);
            m_level = groupCount;
            m_blockStart = true;
            m_phase = Phase::Headers;
            return;
        }
        // Footers print against the group's last row.
        m_source->seek(m_row);
        m_level = groupCount - 1;
        m_phase = Phase::Footers;
        return;
    }

    case Phase::Footers: {
        // Footers print from the innermost level out to m_endLevel, one per step.
        if (m_level >= m_endLevel) {
            const int level = m_level;
            if (!printBand(*m_groupFooters[size_t(level)], m_keepWithRows[size_t(level)] != 0))
                return;
            // Sums and variables that reset at this group are cleared after its footer has shown
            // them.
            resetValues(level);
            m_keep[size_t(level)].mode = Keep::Off;
            m_openLevels = level;
            m_headersDone = std::min(m_headersDone, level);
            --m_level;
            // A closed group can no longer move, so pages it held back may go now.
            sendPages(false);
            return;
        }
        // The next row opens headers from the first group whose key changed.
        if (m_hasNext) {
            ++m_row;
            m_anchorValid = false;
            m_source->seek(m_row);
            releaseRows();
            std::swap(m_keys, m_nextKeys);
            m_level = m_endLevel;
            m_blockStart = true;
            m_phase = Phase::Headers;
        } else {
            m_phase = Phase::Summary;
        }
        return;
    }

    case Phase::Summary:
        // With the anchor dropped, no block can move back from the summary.
        m_anchorValid = false;
        printBand(*m_summary);
        m_phase = Phase::Finish;
        return;

    case Phase::Finish:
        // The last page gets its footer, and every page still held goes to the sink.
        closePage();
        sendPages(true);
        m_phase = Phase::Done;
        return;

    case Phase::Done:
    case Phase::Failed:
        return;
    }
}

// Fixes the print time once for the whole run, so every page shows the same one.
void Paginator::start()
{
    m_printedAt = m_report.printDateTime().isValid() ? m_report.printDateTime()
                                                     : QDateTime::currentDateTime();
    m_hasRows = m_source->seek(0);
    m_row = 0;
    // The report's handler runs before compile(), so whatever it changes in the report is part of
    // the compiled bands.
    if (m_report.beforePrint())
        m_report.beforePrint()(currentRow());
    compile();
    for (auto& [sum, column] : m_sums)
        sum->m_value = 0;
    for (Variable* v : m_variables)
        v->setValue(0);
    const size_t groupCount = m_report.groups().size();
    m_keep.assign(groupCount, KeepState());
    if (m_hasRows) {
        // Row 0 is sought again, after the handler has run, before the first keys are read.
        m_source->seek(0);
        readKeys(m_keys);
    }
    m_headersDone = 0;
    openPage();
    m_level = 0;
    m_blockStart = true;
    // Without rows the run goes straight to the summary, with no headers, detail or footers.
    m_phase = m_hasRows ? Phase::Headers : Phase::Summary;
}

// Reads once from the report everything the run needs: page limits in units, group settings and
// break columns, each band compiled, and the sums and variables with the group level that resets
// them.
void Paginator::compile()
{
    const PageSetup& setup = m_report.pageSetup();
    m_resources->pageSetup = setup;
    const QSizeF paper = setup.paperSize();
    m_paper = QSize(toUnits(paper.width()), toUnits(paper.height()));
    m_left = toUnits(setup.marginLeft);
    m_top = toUnits(setup.marginTop);
    // m_bottom is the bottom margin's line, in units from the paper's top; page footers end on it.
    m_bottom = m_paper.height() - toUnits(setup.marginBottom);

    const auto& groups = m_report.groups();
    m_breakColumns.clear();
    m_keepWithRows.clear();
    m_reprint.clear();
    m_anyKeepWithRows = false;
    for (const auto& g : groups) {
        m_keepWithRows.push_back(g->keepWithRows());
        m_anyKeepWithRows = m_anyKeepWithRows || g->keepWithRows();
        m_reprint.push_back(g->reprintHeader());
        const int column = m_source->columnIndex(g->breakColumn());
        if (column < 0)
            throw std::runtime_error(QStringLiteral("O grupo %1 quebra pela coluna %2, que os "
                                                    "dados do relatório não têm.")
                                         .arg(g->name(), g->breakColumn())
                                         .toStdString());
        m_breakColumns.push_back(column);
    }

    auto compiled = [this](Band& band) {
        auto cb = std::make_unique<CompiledBand>();
        compileBand(band, *cb);
        return cb;
    };
    m_pageHeader = compiled(m_report.pageHeader());
    m_pageFooter = compiled(m_report.pageFooter());
    m_detail = compiled(m_report.detail());
    m_summary = compiled(m_report.summary());
    m_groupHeaders.clear();
    m_groupFooters.clear();
    for (const auto& g : groups) {
        m_groupHeaders.push_back(compiled(g->header()));
        m_groupFooters.push_back(compiled(g->footer()));
    }

    // The level of a group in the report, or -1 for none. -1 never matches a level in
    // resetValues(), so such sums and variables run over the whole report.
    auto levelOf = [&groups](const Group* g) {
        for (size_t i = 0; i < groups.size(); ++i) {
            if (groups[i].get() == g)
                return int(i);
        }
        return -1;
    };
    m_sums.clear();
    m_sumReset.clear();
    m_variables.clear();
    m_variableReset.clear();
    for (Band* band : m_report.bands()) {
        for (const auto& e : band->elements()) {
            if (auto* s = dynamic_cast<Sum*>(e.get())) {
                const int column = m_source->columnIndex(s->column());
                if (column < 0)
                    throw std::runtime_error(QStringLiteral("A soma %1 é da coluna %2, que os "
                                                            "dados do relatório não têm.")
                                                 .arg(s->name(), s->column())
                                                 .toStdString());
                m_sums.emplace_back(s, column);
                m_sumReset.push_back(levelOf(s->resetGroup()));
            } else if (auto* v = dynamic_cast<Variable*>(e.get())) {
                m_variables.push_back(v);
                m_variableReset.push_back(levelOf(v->resetGroup()));
            }
        }
    }
}

// Fills `out` with one compiled element per element, in the band's order. The box's x is made
// relative to the paper by adding the left margin; y stays relative to the band's top.
void Paginator::compileBand(Band& band, CompiledBand& out)
{
    out.band = &band;
    out.height = toUnits(band.height());
    const auto& elements = band.elements();
    out.elements.resize(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        Element* e = elements[i].get();
        CompiledElement& ce = out.elements[i];
        ce.element = e;
        ce.kind = e->kind();
        const QRectF g = e->geometry();
        ce.box =
            Box{m_left + toUnits(g.x()), toUnits(g.y()), toUnits(g.width()), toUnits(g.height())};
        if (auto* t = dynamic_cast<TextElement*>(e)) {
            ce.font = m_resources->fontIndex(t->font());
            ce.face = &m_fonts.face(t->font());
            ce.alignment = t->alignment();
            ce.wrap = t->wrap();
            ce.continuedSuffix = t->continuedSuffix();
        }
        if (auto* n = dynamic_cast<NumericText*>(e)) {
            ce.format = NumberFormat(n->displayFormat());
            ce.blankWhenZero = n->blankWhenZero();
        }
        if (auto* d = dynamic_cast<DataText*>(e)) {
            ce.dateOnly = d->dateOnly();
            ce.column = m_source->columnIndex(d->column());
            if (ce.column < 0)
                throw std::runtime_error(QStringLiteral("O texto %1 mostra a coluna %2, que os "
                                                        "dados do relatório não têm.")
                                             .arg(d->name(), d->column())
                                             .toStdString());
        } else if (auto* l = dynamic_cast<Line*>(e)) {
            ce.penWidth = pointsToUnits(l->widthPoints());
            ce.penColor = rgbaOf(l->color());
            ce.linePosition = l->position();
        } else if (auto* s = dynamic_cast<Shape*>(e)) {
            ce.penWidth = pointsToUnits(s->penWidthPoints());
            ce.penColor = rgbaOf(s->penColor());
            ce.fillColor = rgbaOf(s->fillColor());
        }
        // Only an earlier element may be followed, so that layoutBand() knows its growth and shift
        // first; anything else rejects the band.
        if (Element* other = e->shiftRelativeTo()) {
            for (size_t j = 0; j < i; ++j) {
                if (elements[j].get() == other)
                    ce.shiftIndex = int(j);
            }
            if (ce.shiftIndex < 0)
                throw std::logic_error(QStringLiteral("%1 se desloca com %2, que deve vir antes "
                                                      "dele na mesma faixa.")
                                           .arg(e->name(), other->name())
                                           .toStdString());
        }
    }
}

// The text an element shows now, taken from the current row, the running values, or the run's page
// number and print time.
QString Paginator::textOf(const CompiledElement& ce)
{
    // In a reprinted header the suffix follows the element's own text. The flag is cleared for the
    // inner call so the suffix is added once, then set again for the band's other elements. An
    // element whose own text is empty still shows the suffix.
    if (m_continued && !ce.continuedSuffix.isEmpty()) {
        m_continued = false;
        QString text = textOf(ce) + ce.continuedSuffix;
        m_continued = true;
        return text;
    }
    switch (ce.kind) {
    case Element::Kind::Label:
        return static_cast<const Label*>(ce.element)->text();
    case Element::Kind::DataText:
        if (!m_hasRows)
            return {};
        // A date-and-time value shows its date alone; any other value is formatted as usual.
        if (ce.dateOnly) {
            const QVariant v = m_source->value(ce.column);
            if (v.typeId() == QMetaType::QDateTime)
                return m_formatter.date(v.toDateTime().date());
            return m_formatter.display(v, ce.format, ce.blankWhenZero);
        }
        return m_formatter.display(m_source->value(ce.column), ce.format, ce.blankWhenZero);
    case Element::Kind::Sum:
        return m_formatter.number(static_cast<const Sum*>(ce.element)->value(), ce.format,
                                  ce.blankWhenZero);
    case Element::Kind::Variable:
        return m_formatter.number(static_cast<const Variable*>(ce.element)->value(), ce.format,
                                  ce.blankWhenZero);
    case Element::Kind::SystemText:
        switch (static_cast<const SystemText*>(ce.element)->field()) {
        case SystemText::Field::PageNumber:
            // The page number is read at layout time, which is why printBand() lays a band out
            // again after it moved to a new page.
            return QString::number(m_pageNumber);
        case SystemText::Field::PrintDate:
            return m_formatter.date(m_printedAt.date());
        case SystemText::Field::PrintTime:
            return m_formatter.time(m_printedAt.time());
        case SystemText::Field::PrintDateTime:
            return m_formatter.date(m_printedAt.date()) + u' ' +
                   m_formatter.time(m_printedAt.time());
        }
        return {};
    default:
        return {};
    }
}

// Lays a band out from y 0, in two passes. In the first, texts and images move down by the growth
// plus shift of the element they follow. If A wraps to 3 lines of 400 units in a box 500 high, A
// grows 700; B, which follows A, moves 700; C, which follows B, moves 700 too. The band grows by
// the largest shift plus growth, and lines and shapes come in the second pass so they can stretch
// to it.
void Paginator::layoutBand(CompiledBand& cb, BandLayout& out)
{
    out.clear();
    const size_t n = cb.elements.size();
    m_growth.assign(n, 0);
    m_shift.assign(n, 0);
    int maxGrowth = 0;
    for (size_t i = 0; i < n; ++i) {
        CompiledElement& ce = cb.elements[i];
        // A hidden element keeps shift and growth 0, so the elements that follow it do not move.
        if (!ce.element->isVisible())
            continue;
        const int shift = ce.shiftIndex >= 0
                              ? m_growth[size_t(ce.shiftIndex)] + m_shift[size_t(ce.shiftIndex)]
                              : 0;
        m_shift[i] = shift;
        const int y = ce.box.y + shift;
        switch (ce.kind) {
        case Element::Kind::Line:
        case Element::Kind::Shape:
            break;
        case Element::Kind::Image: {
            const QImage& image = static_cast<const Image*>(ce.element)->image();
            if (!image.isNull())
                out.images.push_back({Box{ce.box.x, y, ce.box.width, ce.box.height},
                                      m_resources->imageIndex(image)});
            break;
        }
        default: {
            QString text = textOf(ce);
            // An empty text adds no run and does not grow its element.
            if (text.isEmpty())
                break;
            if (ce.wrap == WrapMode::None) {
                out.texts.push_back({Box{ce.box.x, y, ce.box.width, ce.box.height}, std::move(text),
                                     ce.font, ce.alignment});
                break;
            }
            const QStringList lines = breakLines(text, ce.box.width, ce.wrap, *ce.face);
            const int lh = ce.face->lineHeight();
            for (qsizetype k = 0; k < lines.size(); ++k) {
                // An empty line adds no run but keeps its place, so the lines after it stay where
                // they were.
                if (lines[k].isEmpty())
                    continue;
                out.texts.push_back({Box{ce.box.x, y + int(k) * lh, ce.box.width, lh}, lines[k],
                                     ce.font, ce.alignment});
            }
            m_growth[i] = std::max(0, int(lines.size()) * lh - ce.box.height);
            break;
        }
        }
        maxGrowth = std::max(maxGrowth, shift + m_growth[i]);
    }
    out.height = cb.height + maxGrowth;

    // Lines and shapes, now that the band's growth is known.
    for (size_t i = 0; i < n; ++i) {
        const CompiledElement& ce = cb.elements[i];
        if (!ce.element->isVisible() ||
            (ce.kind != Element::Kind::Line && ce.kind != Element::Kind::Shape))
            continue;
        const bool stretch = ce.element->stretchesWithBand();
        Box b{ce.box.x, ce.box.y + m_shift[i], ce.box.width, ce.box.height};
        // A stretching element grows down to the band's new bottom, less what it was itself
        // shifted by.
        if (stretch)
            b.height += std::max(0, maxGrowth - m_shift[i]);
        if (ce.kind == Element::Kind::Shape) {
            if (ce.penWidth <= 0 && qAlpha(ce.fillColor) == 0)
                continue;
            out.rects.push_back({b, ce.penWidth, ce.penColor, ce.fillColor});
            out.rectStretch.push_back(stretch);
            continue;
        }
        if (ce.penWidth <= 0)
            continue;
        // The stroke is centred half a pen inside the box's edge, so it stays within the box: a
        // 35-unit pen on top sits at y + 17.
        const int half = ce.penWidth / 2;
        LineRun line;
        line.width = ce.penWidth;
        line.color = ce.penColor;
        switch (ce.linePosition) {
        case Line::Position::Top:
            line.from = QPoint(b.x, b.y + half);
            line.to = QPoint(b.right(), b.y + half);
            break;
        case Line::Position::Bottom:
            line.from = QPoint(b.x, b.bottom() - half);
            line.to = QPoint(b.right(), b.bottom() - half);
            break;
        case Line::Position::Left:
            line.from = QPoint(b.x + half, b.y);
            line.to = QPoint(b.x + half, b.bottom());
            break;
        case Line::Position::Right:
            line.from = QPoint(b.right() - half, b.y);
            line.to = QPoint(b.right() - half, b.bottom());
            break;
        }
        out.lines.push_back(line);
        // Only vertical lines are cut when a band splits; a horizontal line moves as a whole.
        out.lineStretch.push_back(stretch && line.from.y() != line.to.y());
    }
}

void Paginator::callHandler(const Band& band)
{
    if (band.beforePrint())
        band.beforePrint()(currentRow());
}

// Lays a band out and places it on the open page. It may first move to a new page, split the band
// across pages, or roll back to a snapshot; false means it rolled back and the step must return.
// m_placed tells the caller whether the band went on a page.
bool Paginator::printBand(CompiledBand& cb, bool keepWithAnchor)
{
    m_placed = false;
    Band& band = *cb.band;
    // A hidden band counts as printed. The handler can hide it, so visibility is checked again
    // after the handler runs.
    if (!band.isVisible())
        return true;
    callHandler(band);
    if (!band.isVisible())
        return true;
    BandLayout& layout = *m_layout;
    layoutBand(cb, layout);
    // A band with no height and no runs takes no room and cannot cause a break.
    if (layout.height <= 0 && layout.isEmpty())
        return true;
    const int pageBefore = m_pageNumber;
    if (!fitOrBreak(layout.height, keepWithAnchor))
        return false;
    if (m_pageNumber != pageBefore)
        layoutBand(cb, layout); // page numbers
    m_placed = true;
    if (m_y + layout.height > page().bodyBottom)
        return placeSplit(layout);
    place(layout, m_y, 0, layout.height, true);
    m_y += layout.height;
    return true;
}

// A band that does not fit in what is left of the page: a group kept
// together moves, or the row's block moves when the band keeps with it
// (a header or row after a header that keeps with its rows, a footer that
// does), or the page breaks here. At the top of a page the band stays.
bool Paginator::fitOrBreak(int height, bool keepWithAnchor)
{
    // The top here is contentTop, below any reprinted headers. A band that starts there and is too
    // tall for the page is split by printBand().
    if (m_y + height <= page().bodyBottom || m_y <= page().contentTop)
        return true;
    // The outermost group that may move goes back first, since its snapshot lies no later than any
    // inner one.
    const int level = outermostMovable();
    if (level >= 0) {
        rollback(level);
        return false;
    }
    if (keepWithAnchor && anchorCanMove()) {
        rollbackToAnchor();
        return false;
    }
    pageBreak();
    return true;
}

// The lowest open level that is Tracking or Retrying, or -1.
int Paginator::outermostMovable() const
{
    for (int level = 0; level < m_openLevels; ++level) {
        const Keep mode = m_keep[size_t(level)].mode;
        if (mode == Keep::Tracking || mode == Keep::Retrying)
            return level;
    }
    return -1;
}

// Places the part of a band from `from` (band units) on: what starts before
// `to`, or everything when `last`. Lines and shapes that stretch with the
// band are cut to the part.
void Paginator::place(const BandLayout& layout, int top, int from, int to, bool last)
{
    Page& p = page().page;
    // `dy` turns band y into page y: with top 12000 and from 3000, a text at band y 3200 lands at
    // 12200.
    const int dy = top - from;
    auto inPart = [&](int y) { return y >= from && (last || y < to); };
    for (const TextRun& t : layout.texts) {
        // Runs above the band's top (negative y) go with the first part.
        if (!inPart(t.box.y) && !(from == 0 && t.box.y < 0))
            continue;
        TextRun r = t;
        r.box.y += dy;
        p.texts.push_back(std::move(r));
    }
    for (const ImageRun& i : layout.images) {
        if (!inPart(i.box.y) && !(from == 0 && i.box.y < 0))
            continue;
        ImageRun r = i;
        r.box.y += dy;
        p.images.push_back(r);
    }
    for (size_t k = 0; k < layout.rects.size(); ++k) {
        RectRun r = layout.rects[k];
        if (layout.rectStretch[k]) {
            const int y0 = std::max(r.box.y, from);
            const int y1 = last ? r.box.bottom() : std::min(r.box.bottom(), to);
            // A stretching rect with nothing in this part is dropped, unless it has zero height
            // and lies in the part.
            if (y1 <= y0 && !(y0 == y1 && r.box.height == 0))
                continue;
            r.box.y = y0;
            r.box.height = y1 - y0;
        } else if (!inPart(r.box.y) && !(from == 0 && r.box.y < 0)) {
            continue;
        }
        r.box.y += dy;
        p.rects.push_back(r);
    }
    for (size_t k = 0; k < layout.lines.size(); ++k) {
        LineRun l = layout.lines[k];
        const int y0 = std::min(l.from.y(), l.to.y());
        if (layout.lineStretch[k]) {
            const int y1 = std::max(l.from.y(), l.to.y());
            const int c0 = std::max(y0, from);
            const int c1 = last ? y1 : std::min(y1, to);
            if (c1 <= c0)
                continue;
            l.from.setY(c0);
            l.to.setY(c1);
        } else if (!inPart(y0) && !(from == 0 && y0 < 0)) {
            continue;
        }
        l.from.ry() += dy;
        l.to.ry() += dy;
        p.lines.push_back(l);
    }
}

// A band taller than what a page holds: printed in parts, cut between the
// lines of its texts.
bool Paginator::placeSplit(BandLayout& layout)
{
    int offset = 0;
    while (true) {
        const int avail = page().bodyBottom - m_y;
        // The rest fits, or the page has no room left; either way the rest goes here.
        if (layout.height - offset <= avail || avail <= 0) {
            place(layout, m_y, offset, layout.height, true);
            m_y += layout.height - offset;
            return true;
        }
        // The cut moves up to the top of the highest run that would cross it, so no run is sliced.
        // With 2000 units left at offset 0 and a text from 1800 to 2200, this part ends at 1800
        // and the text starts the next page.
        const int cut = offset + avail;
        int next = cut;
        auto consider = [&](int top, int bottom) {
            if (top >= offset && top < next && bottom > cut)
                next = top;
        };
        for (const TextRun& t : layout.texts)
            consider(t.box.y, t.box.bottom());
        for (const ImageRun& i : layout.images)
            consider(i.box.y, i.box.bottom());
        // Stretching rects and lines are cut by place() and never move the cut.
        for (size_t k = 0; k < layout.rects.size(); ++k) {
            if (!layout.rectStretch[k])
                consider(layout.rects[k].box.y, layout.rects[k].box.bottom());
        }
        for (size_t k = 0; k < layout.lines.size(); ++k) {
            const LineRun& l = layout.lines[k];
            if (!layout.lineStretch[k])
                consider(std::min(l.from.y(), l.to.y()), std::max(l.from.y(), l.to.y()));
        }
        // Something taller than a whole page stays where it starts.
        if (next <= offset)
            next = cut;
        place(layout, m_y, offset, next, false);
        m_y += next - offset;
        // A group that may move goes back, instead of being split across the page.
        const int level = outermostMovable();
        if (level >= 0) {
            rollback(level);
            return false;
        }
        pageBreak();
        offset = next;
    }
}

// Opens the next page: the page header starts at the top margin, then the open groups' headers are
// reprinted. The body ends above the page footer's compiled height, and that footer's handler runs
// only in closePage().
void Paginator::openPage()
{
    OpenPage op;
    op.page.number = ++m_pageNumber;
    op.page.size = m_paper;
    m_pages.push_back(std::move(op));
    m_y = m_top;
    Band& header = *m_pageHeader->band;
    if (header.isVisible()) {
        callHandler(header);
        if (header.isVisible()) {
            // Laid out in m_pageLayout, so a band in m_layout that is being split across pages
            // stays intact.
            layoutBand(*m_pageHeader, *m_pageLayout);
            place(*m_pageLayout, m_y, 0, m_pageLayout->height, true);
            m_y += m_pageLayout->height;
        }
    }
    page().bodyTop = m_y;
    Band& footer = *m_pageFooter->band;
    page().bodyBottom = m_bottom - (footer.isVisible() ? m_pageFooter->height : 0);
    reprintHeaders();
    page().contentTop = m_y;
}

// The headers of the open groups that reprint them, marked as continued,
// as long as they leave at least half of the body for the rows.
void Paginator::reprintHeaders()
{
    // Half the body: with bodyTop 2500 and bodyBottom 27000 the limit is 14750. The first header
    // that would pass it ends the reprinting, so every header after it is left out too.
    const int limit = page().bodyTop + (page().bodyBottom - page().bodyTop) / 2;
    // Only groups whose headers have printed since they opened are reprinted.
    for (int level = 0; level < m_headersDone; ++level) {
        if (!m_reprint[size_t(level)])
            continue;
        CompiledBand& cb = *m_groupHeaders[size_t(level)];
        Band& band = *cb.band;
        if (!band.isVisible())
            continue;
        callHandler(band);
        if (!band.isVisible())
            continue;
        m_continued = true;
        layoutBand(cb, *m_pageLayout);
        m_continued = false;
        if (m_y + m_pageLayout->height > limit)
            break;
        place(*m_pageLayout, m_y, 0, m_pageLayout->height, true);
        m_y += m_pageLayout->height;
    }
}

void Paginator::closePage()
{
    Band& footer = *m_pageFooter->band;
    if (!footer.isVisible())
        return;
    callHandler(footer);
    if (!footer.isVisible())
        return;
    layoutBand(*m_pageFooter, *m_pageLayout);
    // The footer hangs from m_bottom by its compiled height, matching the room openPage() kept for
    // it.
    const int top = m_bottom - m_pageFooter->height;
    place(*m_pageLayout, top, 0, m_pageLayout->height, true);
}

// The old page gets its footer before the new page takes its number, and pages are offered to the
// sink only once the new page is open, since sendPages() keeps the last page.
void Paginator::pageBreak()
{
    closePage();
    openPage();
    sendPages(false);
}

// Hands on, in order, every page before the first page a snapshot could return to. Such a snapshot
// belongs to a tracked or retrying group, a group about to retry, or an anchor that holds. With
// pages 3, 4 and 5 open and a tracked group's snapshot on page 4, only page 3 goes. Unless `all`,
// the page being filled always stays.
void Paginator::sendPages(bool all)
{
    int limit = std::numeric_limits<int>::max();
    if (!all) {
        for (int level = 0; level < m_openLevels; ++level) {
            const KeepState& k = m_keep[size_t(level)];
            if (k.mode == Keep::Tracking || k.mode == Keep::Retrying)
                limit = std::min(limit, k.snap.pageNumber);
        }
        if (m_resume && m_resume->owner >= 0 && m_resume->ownerState.mode == Keep::Retrying)
            limit = std::min(limit, m_resume->ownerState.snap.pageNumber);
        if (anchorHolds())
            limit = std::min(limit, m_anchor->pageNumber);
    }
    while (!m_pages.empty() && (all || m_pages.size() > 1) && m_pages.front().page.number < limit) {
        m_sink.addPage(std::move(m_pages.front().page), m_resources);
        m_pages.pop_front();
        ++m_sent;
    }
}

// Records the current place and values. `modes` stays empty here; trackFrom() fills it when the
// snapshot belongs to a group inside a block.
void Paginator::fillSnapshot(Snapshot& s) const
{
    const OpenPage& op = m_pages.back();
    const Page& p = op.page;
    s.row = m_row;
    s.pageNumber = p.number;
    s.texts = p.texts.size();
    s.lines = p.lines.size();
    s.rects = p.rects.size();
    s.images = p.images.size();
    s.y = m_y;
    s.level = m_level;
    s.headersDone = m_headersDone;
    // At the top when nothing of the body lies above it, below any reprinted headers.
    s.atTop = m_y <= op.contentTop;
    s.sums.clear();
    for (const auto& [sum, column] : m_sums)
        s.sums.push_back(sum->value());
    s.variables.clear();
    for (const Variable* v : m_variables)
        s.variables.push_back(v->value());
    s.modes.clear();
}

// Whether the group whose header is about to print may move to the next
// page. Not at the top of a page: after a header that keeps with its rows,
// the group would move with the block, so the block's start counts, and a
// group of the block that flows from where it starts keeps it there.
bool Paginator::mayTrack(int level) const
{
    if (!m_report.groups()[size_t(level)]->keepTogether())
        return false;
    // A group that starts at the top of the content would only move to an equally full page.
    if (!m_keptSinceAnchor)
        return m_y > m_pages.back().contentTop;
    if (m_anchor->atTop)
        return false;
    for (int l = m_anchor->level; l < level; ++l) {
        if (m_keep[size_t(l)].mode == Keep::Flow)
            return false;
    }
    return true;
}

// Where a tracked group goes back to: its own header, or the block's start
// when a header that keeps with its rows came before it in the block.
void Paginator::trackFrom(int level, Snapshot& snap) const
{
    // With no keeping header in the block, the group goes back to its own header, snapshotted now.
    if (!m_keptSinceAnchor) {
        fillSnapshot(snap);
        return;
    }
    // The block's snapshot, plus the modes of the levels between the block's start and this group,
    // which rollback() hands back to them.
    snap = *m_anchor;
    for (int l = m_anchor->level; l < level; ++l)
        snap.modes.push_back(m_keep[size_t(l)].mode);
}

void Paginator::takeAnchor()
{
    fillSnapshot(*m_anchor);
    m_anchorValid = true;
    m_keptSinceAnchor = false;
}

// Only a block that can move keeps its page and rows from being handed on:
// one of a report with groups that keep with their rows, not at the top of
// its page.
bool Paginator::anchorHolds() const
{
    return m_anchorValid && m_anyKeepWithRows && !m_anchor->atTop;
}

// The block can move when it does not start at the top of its page and
// something of it has been placed.
bool Paginator::anchorCanMove() const
{
    return anchorHolds() && (m_pageNumber > m_anchor->pageNumber || m_y > m_anchor->y);
}

// Puts the run back to where `s` was taken. Pages opened after it are dropped, its page is cut
// back to the runs it had, and values, row and keys come back. Groups from the snapshot's level on
// are reset, and the next step starts a new block at that level. The snapshot's page is still
// open, because sendPages() held it back.
void Paginator::restore(const Snapshot& s)
{
    // At least one page always stays open.
    while (m_pages.size() > 1 && m_pages.back().page.number > s.pageNumber)
        m_pages.pop_back();
    Page& p = m_pages.back().page;
    p.texts.resize(s.texts);
    p.lines.resize(s.lines);
    p.rects.resize(s.rects);
    p.images.resize(s.images);
    m_pageNumber = s.pageNumber;
    m_y = s.y;
    for (size_t i = 0; i < m_sums.size(); ++i)
        m_sums[i].first->m_value = s.sums[i];
    for (size_t i = 0; i < m_variables.size(); ++i)
        m_variables[i]->setValue(s.variables[i]);

    m_row = s.row;
    m_source->seek(m_row);
    readKeys(m_keys);
    for (size_t l = size_t(s.level); l < m_keep.size(); ++l)
        m_keep[l] = KeepState();
    m_openLevels = s.level;
    m_level = s.level;
    m_headersDone = s.headersDone;
    m_anchorValid = false;
    m_keptSinceAnchor = false;
    m_blockStart = true;
    m_phase = Phase::Headers;
}

// Moves a tracked group to the next page, or lets a group that moved once
// flow from its first place.
void Paginator::rollback(int level)
{
    // A Tracking group becomes Retrying and starts again after a page break. A Retrying group,
    // already moved once, becomes Flow and starts again at its first place, from where it may run
    // across pages.
    KeepState& keep = m_keep[size_t(level)];
    auto resume = std::make_unique<Resume>();
    resume->owner = level;
    const Keep mode = keep.mode == Keep::Tracking ? Keep::Retrying : Keep::Flow;
    resume->ownerState.mode = mode;
    resume->ownerState.snap = std::move(keep.snap);
    const Snapshot& s = resume->ownerState.snap;
    resume->level = s.level;
    resume->modes = s.modes;
    resume->pageBreakFirst = mode == Keep::Retrying;
    restore(s);
    // A flowing group will not go back again, so its snapshot no longer holds pages or rows.
    if (mode == Keep::Flow)
        resume->ownerState.snap = Snapshot();
    m_resume = std::move(resume);
}

// Moves the current row's block to the next page.
void Paginator::rollbackToAnchor()
{
    // No owner: the resume ends once the page break is taken, and the block's groups are tracked
    // afresh.
    auto resume = std::make_unique<Resume>();
    resume->level = m_anchor->level;
    resume->pageBreakFirst = true;
    restore(*m_anchor);
    m_resume = std::move(resume);
}

// Rows before the current one, and before the start of every group that may
// still be moved, will not be read again.
void Paginator::releaseRows()
{
    // The earliest row a snapshot could read again: the current row, a tracked or retrying group's
    // start, a group about to retry, or an anchor that holds. The source is told only when that
    // row moves forward, so each row is released once.
    qint64 first = m_row;
    for (int level = 0; level < m_openLevels; ++level) {
        const KeepState& k = m_keep[size_t(level)];
        if (k.mode == Keep::Tracking || k.mode == Keep::Retrying)
            first = std::min(first, k.snap.row);
    }
    if (m_resume && m_resume->owner >= 0 && m_resume->ownerState.mode != Keep::Flow)
        first = std::min(first, m_resume->ownerState.snap.row);
    if (anchorHolds())
        first = std::min(first, m_anchor->row);
    if (first > m_released) {
        m_released = first;
        m_source->release(first);
    }
}

void Paginator::readKeys(std::vector<QVariant>& keys)
{
    // One key per group, in group order, taken from the source's current row.
    keys.resize(m_breakColumns.size());
    for (size_t i = 0; i < m_breakColumns.size(); ++i)
        keys[i] = m_source->value(m_breakColumns[i]);
}

void Paginator::accumulate()
{
    for (auto& [sum, column] : m_sums)
        sum->m_value += m_source->value(column).toDouble();
}

void Paginator::resetValues(int level)
{
    // Only sums and variables whose reset group is this level are cleared; those with -1 never
    // reset.
    for (size_t i = 0; i < m_sums.size(); ++i) {
        if (m_sumReset[i] == level)
            m_sums[i].first->m_value = 0;
    }
    for (size_t i = 0; i < m_variables.size(); ++i) {
        if (m_variableReset[i] == level)
            m_variables[i]->setValue(0);
    }
}

} // namespace norva::engine
