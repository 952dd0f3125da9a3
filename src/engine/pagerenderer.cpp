#include "pagerenderer.h"

#include "outputfile.h"
#include "paginator.h"
#include "pdfappend.h"

#include <QDir>
#include <QFileInfo>
#include <QGlyphRun>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryFile>
#include <array>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace {

// The zlib level of the deflate streams begun on this thread at zlib's
// default level.
thread_local int t_defaultDeflateLevel = Z_DEFAULT_COMPRESSION;

// Qt's PDF writer compresses each page at zlib's default level and offers no
// choice; at that level compressing takes as long as all the rest of
// painting a page of figures. While a thread writes a PDF, its pages are
// compressed at zlib's fastest level instead: the file is about a third
// larger, the content the same.
class ScopedPdfCompression
{
public:
    ScopedPdfCompression() { t_defaultDeflateLevel = Z_BEST_SPEED; }
    ~ScopedPdfCompression() { t_defaultDeflateLevel = Z_DEFAULT_COMPRESSION; }
    ScopedPdfCompression(const ScopedPdfCompression&) = delete;
    ScopedPdfCompression& operator=(const ScopedPdfCompression&) = delete;
};

} // namespace

// zlib's deflateInit() (a macro for this function), taking the level of the
// thread when called with the default level. Defined in the program, it is
// the one Qt calls; elsewhere (a library that keeps its symbols private) Qt
// keeps zlib's own and the output is only larger and slower, never different.
extern "C" int deflateInit_(z_streamp stream, int level, const char* version, int streamSize)
{
    if (level == Z_DEFAULT_COMPRESSION)
        level = t_defaultDeflateLevel;
    // zlib's own defaults for the rest: a 32 KB window, memory level 8.
    return deflateInit2_(stream, level, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY, version,
                         streamSize);
}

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

    // Texts: one glyph run per font, glyphs at whole units, the fonts in the
    // order they first print. The batches keep their room from page to page.
    for (TextBatch& b : m_texts) {
        b.glyphs.clear();
        b.positions.clear();
    }
    size_t batches = 0;
    for (const TextRun& t : page.texts) {
        FontFace& f = face(t.font);
        double x = t.box.x;
        if (t.alignment == Alignment::Right)
            x = t.box.right() - f.width(t.text);
        else if (t.alignment == Alignment::Center)
            x = t.box.x + (t.box.width - f.width(t.text)) / 2;
        const double y = std::round(t.box.y + f.ascent());
        TextBatch* batch = nullptr;
        for (size_t i = 0; i < batches; ++i) {
            if (m_texts[i].font == t.font)
                batch = &m_texts[i];
        }
        const bool added = !batch;
        if (added) {
            if (batches == m_texts.size())
                m_texts.emplace_back();
            batch = &m_texts[batches];
            batch->font = t.font;
        }
        f.appendGlyphs(t.text, x, y, batch->glyphs, batch->positions);
        if (added && !batch->glyphs.isEmpty())
            ++batches;
    }
    for (size_t i = 0; i < batches; ++i) {
        const TextBatch& b = m_texts[i];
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

// The thread that paints and compresses the pages of one document, in the
// order they come. QPdfWriter and QPainter are made, used and destroyed on
// it, and so are the fonts the painting uses.
class PdfPageSink::Writer
{
public:
    // `ending` runs on the thread before the document is ended.
    Writer(QIODevice* device, const QString& title, const QString& target,
           std::function<void()> ending = {})
        : m_device(device), m_title(title), m_target(target), m_ending(std::move(ending))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~Writer() { stop(true); }

    // Waits for room; false when the document failed (see rethrow()).
    bool add(Page&& page, const std::shared_ptr<const PageResources>& resources)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.size() < kQueued || m_error; });
        if (m_error)
            return false;
        m_queue.push_back({std::move(page), resources});
        // The thread waits only for a first page.
        if (m_queue.size() == 1)
            m_changed.notify_all();
        return true;
    }

    // Ends the document after the pages waiting (or abandons it) and waits
    // for the thread.
    void stop(bool abandon)
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            (abandon ? m_abandon : m_closing) = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void rethrow()
    {
        std::lock_guard lock(m_mutex);
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    // Pages laid out and waiting to be painted: enough to keep both threads
    // busy, few enough to hold no memory to speak of.
    static constexpr size_t kQueued = 4;

    struct Item
    {
        Page page;
        std::shared_ptr<const PageResources> resources;
    };

    void run()
    {
        const ScopedPdfCompression fast;
        try {
            QPdfWriter writer(m_device);
            writer.setResolution(1200);
            writer.setTitle(m_title);
            writer.setCreator(QStringLiteral("Norva"));
            QPainter painter;
            PageRenderer renderer;
            while (true) {
                std::optional<Item> item;
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock,
                                   [this] { return !m_queue.empty() || m_closing || m_abandon; });
                    if (m_abandon)
                        return;
                    if (m_queue.empty())
                        break;
                    item.emplace(std::move(m_queue.front()));
                    m_queue.pop_front();
                    // The caller waits only while the queue is full.
                    if (m_queue.size() + 1 == kQueued)
                        m_changed.notify_all();
                }
                renderer.setResources(item->resources);
                if (!painter.isActive()) {
                    writer.setPageLayout(item->resources->pageSetup.pageLayout());
                    if (!painter.begin(&writer))
                        throw std::runtime_error(
                            QStringLiteral("Não foi possível gravar o arquivo %1.")
                                .arg(m_target)
                                .toStdString());
                } else {
                    writer.newPage();
                }
                renderer.paint(painter, item->page, writer.resolution() / 25.4);
            }
            if (painter.isActive()) {
                if (m_ending)
                    m_ending();
                painter.end();
            }
        } catch (...) {
            std::lock_guard lock(m_mutex);
            m_error = std::current_exception();
            m_queue.clear();
        }
        m_changed.notify_all();
    }

    QIODevice* m_device;
    const QString m_title;
    const QString m_target;
    const std::function<void()> m_ending;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_queue;
    bool m_closing = false;
    bool m_abandon = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};

// Passes what is written on to a device, and keeps what is written from
// record() on.
class PdfPageSink::TailTap : public QIODevice
{
public:
    explicit TailTap(QIODevice& target) : m_target(target)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    void record() { m_recording = true; }
    qint64 written() const { return m_written; }
    const QByteArray& tail() const { return m_tail; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        const qint64 n = m_target.write(data, size);
        if (n > 0) {
            m_written += n;
            if (m_recording)
                m_tail.append(data, n);
        }
        return n;
    }

private:
    QIODevice& m_target;
    bool m_recording = false;
    qint64 m_written = 0;
    QByteArray m_tail;
};

PdfPageSink::PdfPageSink(const QString& fileName, const QString& title)
    : m_out(std::make_unique<OutputFile>(fileName)), m_device(&m_out->device()), m_title(title),
      m_target(fileName),
      m_scratchFolder(m_out->isDirect() ? QDir::tempPath() : QFileInfo(fileName).absolutePath())
{
}

PdfPageSink::PdfPageSink(QIODevice* device, const QString& title, const QString& scratchFolder)
    : m_device(device), m_title(title), m_target(QStringLiteral("PDF")),
      m_scratchFolder(scratchFolder.isEmpty() ? QDir::tempPath() : scratchFolder)
{
}

PdfPageSink::~PdfPageSink()
{
    // An unfinished document is abandoned before the files it writes to go.
    for (auto& w : m_writers)
        w.reset();
}

void PdfPageSink::failOutput(const QString& reason) const
{
    throw OutputError(
        (m_out ? QStringLiteral("%1: %2").arg(m_target, reason) : reason).toStdString());
}

void PdfPageSink::addPage(Page&& page, const std::shared_ptr<const PageResources>& resources)
{
    // Pages go to the two writers in turn.
    const size_t k = size_t(m_pages % 2);
    if (!m_writers[k]) {
        if (k == 0) {
            m_tap = std::make_unique<TailTap>(*m_device);
            m_writers[0] = std::make_unique<Writer>(m_tap.get(), m_title, m_target,
                                                    [tap = m_tap.get()] { tap->record(); });
        } else {
            m_scratch = std::make_unique<QTemporaryFile>(m_scratchFolder +
                                                         QStringLiteral("/.norva-pdf-XXXXXX"));
            if (!m_scratch->open())
                failOutput(QStringLiteral("%1: %2").arg(m_scratchFolder, m_scratch->errorString()));
            // Nothing is left behind however the process ends.
            ::unlink(QFile::encodeName(m_scratch->fileName()).constData());
            m_scratch->setAutoRemove(false);
            m_writers[1] = std::make_unique<Writer>(m_scratch.get(), m_title, m_target);
        }
    }
    if (!m_writers[k]->add(std::move(page), resources))
        m_writers[k]->rethrow();
    m_fromSecond.push_back(k == 1);
    ++m_pages;
}

int PdfPageSink::finish()
{
    if (!m_writers[0])
        return m_pages;
    for (auto& w : m_writers) {
        if (w)
            w->stop(false);
    }
    for (auto& w : m_writers) {
        if (w)
            w->rethrow();
    }
    if (m_writers[1]) {
        errno = 0;
        if (!m_scratch->flush() || m_scratch->error() != QFileDevice::NoError)
            failOutput(writeFailureReason(*m_scratch));
        try {
            appendPdfDocument(*m_device, m_tap->written(), m_tap->tail(), *m_scratch, m_fromSecond);
        } catch (const OutputError& e) {
            failOutput(QString::fromUtf8(e.what()));
        }
    }
    for (auto& w : m_writers)
        w.reset();
    m_scratch.reset();
    m_tap.reset();
    if (m_out)
        m_out->commit();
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
