/*
 * Encodes report pages into a compact byte form and keeps them in a PageStore. Each page is
 * written with variable-length integers and delta-coded coordinates. Pages are appended to blocks
 * of kPagesPerBlock, and a block is compressed once it fills. Reading a page decompresses its
 * block into a one-block cache, slices the page out by its recorded end offset and decodes it.
 * Fonts and images live in PageResources, and text and image runs store indexes into them.
 */
#include "pagemodel.h"

#include <cmath>
#include <stdexcept>

namespace norva::engine {

int toUnits(double mm)
{
    // lround rounds halfway values away from zero.
    return int(std::lround(mm * kUnitsPerMm));
}

QString Page::plainText() const
{
    QString out;
    for (const TextRun& t : texts) {
        out += t.text;
        out += u'\n';
    }
    return out;
}

quint16 PageResources::fontIndex(const FontSpec& font)
{
    // An equal font reuses its index and a new one is appended, so an index, once handed out,
    // keeps meaning the same font.
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (fonts[i] == font)
            return quint16(i);
    }
    fonts.push_back(font);
    return quint16(fonts.size() - 1);
}

quint32 PageResources::imageIndex(const QImage& image)
{
    for (size_t i = 0; i < images.size(); ++i) {
        // Comparing cacheKey finds the same image, or a copy sharing its data, without comparing
        // pixels.
        if (images[i].cacheKey() == image.cacheKey())
            return quint32(i);
    }
    // A handler that loads the same picture again for every page must not
    // make the run hold one copy a page.
    for (size_t i = 0; i < images.size(); ++i) {
        if (images[i].size() == image.size() && images[i] == image)
            return quint32(i);
    }
    images.push_back(image);
    return quint32(images.size() - 1);
}

PageSink::~PageSink() = default;

namespace {

// Pages are written as variable-length integers; coordinates as differences
// from the previous primitive of the same kind, which are small in a report.
class Writer
{
public:
    explicit Writer(QByteArray& out) : m_out(out) {}
    void u(quint64 v)
    {
        // Seven bits go in each byte, low bits first, with the high bit set on every byte but the
        // last: 300 is written as 0xAC 0x02.
        while (v >= 0x80) {
            m_out.append(char(v | 0x80));
            v >>= 7;
        }
        m_out.append(char(v));
    }
    // Zigzag mapping keeps small negative differences short: 0, -1, 1, -2 become 0, 1, 2, 3.
    void s(qint64 v) { u((quint64(v) << 1) ^ quint64(v >> 63)); }
    void text(const QString& t)
    {
        const QByteArray utf8 = t.toUtf8();
        u(quint64(utf8.size()));
        m_out.append(utf8);
    }

private:
    QByteArray& m_out;
};

class Reader
{
public:
    explicit Reader(QByteArrayView in) : m_p(in.data()), m_end(in.data() + in.size()) {}
    quint64 u()
    {
        quint64 v = 0;
        int shift = 0;
        while (true) {
            // Data that ends in the middle of a number, or a number longer than ten bytes, raises
            // an error rather than being read past the end.
            if (m_p >= m_end || shift > 63)
                throw std::runtime_error("Página do relatório corrompida.");
            const quint8 b = quint8(*m_p++);
            v |= quint64(b & 0x7f) << shift;
            if (!(b & 0x80))
                return v;
            shift += 7;
        }
    }
    qint64 s()
    {
        const quint64 v = u();
        // Undoes the zigzag mapping: 3 gives 1 ^ -1 = -2.
        return qint64(v >> 1) ^ -qint64(v & 1);
    }
    QString text()
    {
        const quint64 n = u();
        // The text's length must fit in the bytes that remain.
        if (n > quint64(m_end - m_p))
            throw std::runtime_error("Página do relatório corrompida.");
        const QString t = QString::fromUtf8(m_p, qsizetype(n));
        m_p += n;
        return t;
    }

private:
    const char* m_p;
    const char* m_end;
};

void writeBox(Writer& w, const Box& b, Box& prev)
{
    // Each box is stored as its difference from the previous box of the same kind, so a field
    // equal to the previous one costs one byte.
    w.s(b.x - prev.x);
    w.s(b.y - prev.y);
    w.s(b.width - prev.width);
    w.s(b.height - prev.height);
    prev = b;
}

Box readBox(Reader& r, Box& prev)
{
    Box b;
    b.x = qint32(prev.x + r.s());
    b.y = qint32(prev.y + r.s());
    b.width = qint32(prev.width + r.s());
    b.height = qint32(prev.height + r.s());
    prev = b;
    return b;
}

} // namespace

QByteArray PageStore::encode(const Page& page)
{
    QByteArray out;
    out.reserve(qsizetype(16 + page.texts.size() * 16 + page.rects.size() * 8));
    Writer w(out);
    w.u(quint64(page.number));
    w.u(quint64(page.size.width()));
    w.u(quint64(page.size.height()));
    // The four counts come before all runs so that decode can size its vectors first. The order of
    // the sections here must match decode.
    w.u(page.texts.size());
    w.u(page.lines.size());
    w.u(page.rects.size());
    w.u(page.images.size());
    Box prev;
    for (const TextRun& t : page.texts) {
        writeBox(w, t.box, prev);
        // The alignment takes the two low bits and the font index the rest; decode splits them
        // again with >> 2 and & 3.
        w.u(quint64(t.font) << 2 | quint64(t.alignment));
        w.text(t.text);
    }
    QPoint p;
    for (const LineRun& l : page.lines) {
        // A line's start is relative to the previous line's start, and its end is relative to its
        // own start.
        w.s(l.from.x() - p.x());
        w.s(l.from.y() - p.y());
        w.s(l.to.x() - l.from.x());
        w.s(l.to.y() - l.from.y());
        p = l.from;
        w.u(quint64(l.width));
        w.u(l.color);
    }
    // Each kind of run restarts its differences from an empty box, exactly as decode does.
    prev = Box();
    for (const RectRun& r : page.rects) {
        writeBox(w, r.box, prev);
        w.u(quint64(r.penWidth));
        w.u(r.penColor);
        w.u(r.fillColor);
    }
    prev = Box();
    for (const ImageRun& i : page.images) {
        writeBox(w, i.box, prev);
        w.u(i.image);
    }
    return out;
}

Page PageStore::decode(QByteArrayView data)
{
    Reader r(data);
    Page page;
    page.number = int(r.u());
    const int w = int(r.u());
    page.size = QSize(w, int(r.u()));
    page.texts.resize(size_t(r.u()));
    page.lines.resize(size_t(r.u()));
    page.rects.resize(size_t(r.u()));
    page.images.resize(size_t(r.u()));
    Box prev;
    for (TextRun& t : page.texts) {
        t.box = readBox(r, prev);
        const quint64 fa = r.u();
        t.font = quint16(fa >> 2);
        t.alignment = Alignment(fa & 3);
        t.text = r.text();
    }
    QPoint p;
    for (LineRun& l : page.lines) {
        l.from = QPoint(int(p.x() + r.s()), 0);
        l.from.setY(int(p.y() + r.s()));
        const int dx = int(r.s());
        l.to = QPoint(l.from.x() + dx, l.from.y() + int(r.s()));
        p = l.from;
        l.width = qint32(r.u());
        l.color = QRgb(r.u());
    }
    prev = Box();
    for (RectRun& rr : page.rects) {
        rr.box = readBox(r, prev);
        rr.penWidth = qint32(r.u());
        rr.penColor = QRgb(r.u());
        rr.fillColor = QRgb(r.u());
    }
    prev = Box();
    for (ImageRun& i : page.images) {
        i.box = readBox(r, prev);
        i.image = quint32(r.u());
    }
    return page;
}

PageStore::PageStore() = default;

PageStore::~PageStore() = default;

void PageStore::addPage(Page&& page, const std::shared_ptr<const PageResources>& resources)
{
    // Only the latest resources are kept, and the pages' font and image indexes refer to them.
    m_resources = resources;
    // A new block starts when there is none yet or the last one already holds kPagesPerBlock
    // pages.
    if (m_blocks.empty() || int(m_blocks.back().ends.size()) == kPagesPerBlock)
        m_blocks.emplace_back();
    Block& b = m_blocks.back();
    b.data += encode(page);
    // ends records where each page stops within the uncompressed data of its block.
    b.ends.push_back(qint32(b.data.size()));
    ++m_count;
    if (int(b.ends.size()) == kPagesPerBlock) {
        // A full block is compressed at the fastest level and never appended to again; squeeze
        // drops its spare capacity.
        b.data = qCompress(b.data, 1);
        b.data.squeeze();
    }
}

const QByteArray& PageStore::blockData(int block) const
{
    const Block& b = m_blocks[size_t(block)];
    if (int(b.ends.size()) < kPagesPerBlock)
        return b.data; // the last block, not compressed yet
    // Only one decompressed block is cached, so reading pages in order decompresses each block
    // once. The returned reference changes when another block is read.
    if (m_cachedBlock != block) {
        m_cache = qUncompress(b.data);
        // The decompressed size must equal the end offset of the block's last page.
        if (m_cache.size() != b.ends.back())
            throw std::runtime_error("Página do relatório corrompida.");
        m_cachedBlock = block;
    }
    return m_cache;
}

Page PageStore::page(int index) const
{
    if (index < 0 || index >= m_count)
        throw std::out_of_range("Página inexistente no relatório.");
    const int block = index / kPagesPerBlock;
    const int within = index % kPagesPerBlock;
    const QByteArray& data = blockData(block);
    const std::vector<qint32>& ends = m_blocks[size_t(block)].ends;
    // The first page of a block starts at 0; any other starts where the previous page ended.
    const qint32 begin = within == 0 ? 0 : ends[size_t(within - 1)];
    return decode(QByteArrayView(data).sliced(begin, ends[size_t(within)] - begin));
}

qint64 PageStore::storedSize() const
{
    qint64 bytes = 0;
    for (const Block& b : m_blocks)
        bytes += b.data.size() + qint64(b.ends.size() * sizeof(qint32));
    return bytes;
}

void PageStore::clear()
{
    m_blocks.clear();
    m_count = 0;
    m_resources.reset();
    // Resetting the cached index keeps a later block 0 from being served from the old cache.
    m_cachedBlock = -1;
    m_cache.clear();
}

} // namespace norva::engine
