#include "pagerenderer.h"

#include "outputfile.h"
#include "paginator.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <cmath>
#include <stdexcept>

namespace norva::engine {

PageRenderer::PageRenderer(std::shared_ptr<const PageResources> resources)
    : m_resources(std::move(resources))
{
}

void PageRenderer::setResources(std::shared_ptr<const PageResources> resources)
{
    if (resources == m_resources)
        return;
    m_resources = std::move(resources);
    m_faces.clear();
}

FontFace& PageRenderer::face(quint16 index)
{
    if (index >= m_faces.size())
        m_faces.resize(size_t(index) + 1, nullptr);
    FontFace*& f = m_faces[index];
    if (!f) {
        const FontSpec fontSpec = m_resources && index < m_resources->fonts.size()
                                      ? m_resources->fonts[index]
                                      : FontSpec();
        f = &m_fonts.face(fontSpec);
    }
    return *f;
}

double PageRenderer::textWidth(const TextRun& run)
{
    return face(run.font).width(run.text);
}

namespace {

template <class Key, class Item> struct Batch
{
    Key key;
    std::vector<Item> items;
};

template <class Key, class Item>
std::vector<Item>& batchFor(std::vector<Batch<Key, Item>>& batches, const Key& key)
{
    for (auto& b : batches) {
        if (b.key == key)
            return b.items;
    }
    batches.push_back({key, {}});
    return batches.back().items;
}

struct PenKey
{
    qint32 width;
    QRgb color;
    bool operator==(const PenKey&) const = default;
};

} // namespace

void PageRenderer::paint(QPainter& painter, const Page& page, double pixelsPerMm)
{
    painter.save();
    const double scale = pixelsPerMm / kUnitsPerMm;
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

    for (const ImageRun& i : page.images) {
        if (m_resources && i.image < m_resources->images.size())
            painter.drawImage(QRectF(i.box.x, i.box.y, i.box.width, i.box.height),
                              m_resources->images[i.image]);
    }

    std::vector<Batch<QRgb, QRectF>> fills;
    std::vector<Batch<PenKey, QRectF>> outlines;
    for (const RectRun& r : page.rects) {
        const QRectF rect(r.box.x, r.box.y, r.box.width, r.box.height);
        if (qAlpha(r.fillColor) != 0)
            batchFor(fills, r.fillColor).push_back(rect);
        if (r.penWidth > 0)
            batchFor(outlines, PenKey{r.penWidth, r.penColor}).push_back(rect);
    }
    painter.setPen(Qt::NoPen);
    for (const auto& b : fills) {
        painter.setBrush(QColor::fromRgba(b.key));
        painter.drawRects(b.items.data(), int(b.items.size()));
    }
    painter.setBrush(Qt::NoBrush);
    for (const auto& b : outlines) {
        painter.setPen(QPen(QColor::fromRgba(b.key.color), b.key.width, Qt::SolidLine,
                            Qt::SquareCap, Qt::MiterJoin));
        painter.drawRects(b.items.data(), int(b.items.size()));
    }
    std::vector<Batch<PenKey, QLineF>> lines;
    for (const LineRun& l : page.lines)
        batchFor(lines, PenKey{l.width, l.color}).push_back(QLineF(l.from, l.to));
    for (const auto& b : lines) {
        painter.setPen(QPen(QColor::fromRgba(b.key.color), b.key.width, Qt::SolidLine, Qt::FlatCap,
                            Qt::MiterJoin));
        painter.drawLines(b.items.data(), int(b.items.size()));
    }

    // Texts: one glyph run per font, glyphs at whole units.
    struct TextBatch
    {
        quint16 font;
        QVector<quint32> glyphs;
        QVector<QPointF> positions;
    };
    std::vector<TextBatch> texts;
    QVector<quint32> glyphs;
    QVector<double> advances;
    for (const TextRun& t : page.texts) {
        FontFace& f = face(t.font);
        glyphs.clear();
        advances.clear();
        f.glyphs(t.text, glyphs, advances);
        if (glyphs.isEmpty())
            continue;
        double width = 0;
        for (double a : advances)
            width += a;
        double x = t.box.x;
        if (t.alignment == Alignment::Right)
            x = t.box.right() - width;
        else if (t.alignment == Alignment::Center)
            x = t.box.x + (t.box.width - width) / 2;
        const double y = std::round(t.box.y + f.ascent());
        TextBatch* batch = nullptr;
        for (auto& b : texts) {
            if (b.font == t.font)
                batch = &b;
        }
        if (!batch) {
            texts.push_back({t.font, {}, {}});
            batch = &texts.back();
        }
        for (qsizetype g = 0; g < glyphs.size(); ++g) {
            batch->glyphs.append(glyphs[g]);
            batch->positions.append(QPointF(std::round(x), y));
            x += advances[g];
        }
    }
    for (const TextBatch& b : texts) {
        const QColor color = m_resources && b.font < m_resources->fonts.size()
                                 ? m_resources->fonts[b.font].color
                                 : QColor(Qt::black);
        painter.setPen(color);
        QGlyphRun run;
        run.setRawFont(face(b.font).rawFont());
        run.setGlyphIndexes(b.glyphs);
        run.setPositions(b.positions);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    painter.restore();
}

void preparePrinter(QPrinter& printer, const PageSetup& setup)
{
    printer.setFullPage(true);
    printer.setPageLayout(setup.pageLayout());
}

void printPages(const PageStore& pages, QPrinter& printer, int first, int last)
{
    const int count = pages.pageCount();
    if (last <= 0 || last > count)
        last = count;
    first = std::max(first, 1);
    if (first > last)
        return;
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("Não foi possível iniciar a impressão.");
    PageRenderer renderer(pages.resources());
    const double pixelsPerMm = printer.resolution() / 25.4;
    for (int n = first; n <= last; ++n) {
        if (n > first)
            printer.newPage();
        renderer.paint(painter, pages.page(n - 1), pixelsPerMm);
    }
    painter.end();
}

PdfPageSink::PdfPageSink(const QString& fileName, const QString& title)
    : m_out(std::make_unique<OutputFile>(fileName)),
      m_writer(std::make_unique<QPdfWriter>(&m_out->device())), m_target(fileName)
{
    setUp(title);
}

PdfPageSink::PdfPageSink(QIODevice* device, const QString& title)
    : m_writer(std::make_unique<QPdfWriter>(device)), m_target(QStringLiteral("PDF"))
{
    setUp(title);
}

PdfPageSink::~PdfPageSink() = default;

void PdfPageSink::setUp(const QString& title)
{
    m_painter = std::make_unique<QPainter>();
    m_writer->setResolution(1200);
    m_writer->setTitle(title);
    m_writer->setCreator(QStringLiteral("Norva"));
}

void PdfPageSink::addPage(Page&& page, const std::shared_ptr<const PageResources>& resources)
{
    m_renderer.setResources(resources);
    if (!m_painter->isActive()) {
        m_writer->setPageLayout(resources->pageSetup.pageLayout());
        if (!m_painter->begin(m_writer.get()))
            throw std::runtime_error(QStringLiteral("Não foi possível gravar o arquivo %1.")
                                         .arg(m_target)
                                         .toStdString());
    } else {
        m_writer->newPage();
    }
    m_renderer.paint(*m_painter, page, m_writer->resolution() / 25.4);
    ++m_pages;
}

int PdfPageSink::finish()
{
    if (m_painter->isActive()) {
        m_painter->end();
        if (m_out)
            m_out->commit();
    }
    return m_pages;
}

void writePdf(const PageStore& pages, const QString& fileName, const QString& title)
{
    PdfPageSink sink(fileName, title);
    for (int i = 0; i < pages.pageCount(); ++i)
        sink.addPage(pages.page(i), pages.resources());
    sink.finish();
}

int exportPdf(Report& report, const QString& fileName, const FormatSettings& settings)
{
    PdfPageSink sink(fileName, report.name());
    Paginator paginator(report, sink, settings);
    paginator.run();
    return sink.finish();
}

} // namespace norva::engine
