#pragma once

#include "report.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

namespace norva::engine {

// Page model coordinates are whole hundredths of a millimetre from the
// paper's top-left corner, so that layout arithmetic is exact.
constexpr int kUnitsPerMm = 100;
int toUnits(double mm);
inline double toMm(int units)
{
    return double(units) / kUnitsPerMm;
}

struct Box
{
    qint32 x = 0;
    qint32 y = 0;
    qint32 width = 0;
    qint32 height = 0;

    qint32 right() const { return x + width; }
    qint32 bottom() const { return y + height; }
    QRectF mm() const { return QRectF(toMm(x), toMm(y), toMm(width), toMm(height)); }
    bool operator==(const Box&) const = default;
};

// One line of text in its box: drawn from the box's top, aligned across it.
struct TextRun
{
    Box box;
    QString text;
    quint16 font = 0; // index into PageResources::fonts
    Alignment alignment = Alignment::Left;
};

struct LineRun
{
    QPoint from;
    QPoint to;
    qint32 width = 0; // pen width, units
    QRgb color = 0xff000000;
};

struct RectRun
{
    Box box;
    qint32 penWidth = 0; // units; 0: not outlined
    QRgb penColor = 0xff000000;
    QRgb fillColor = 0; // alpha 0: not filled
};

struct ImageRun
{
    Box box;
    quint32 image = 0; // index into PageResources::images
};

// One page: what to draw, as plain values.
struct Page
{
    int number = 0; // from 1
    QSize size;     // paper, units
    std::vector<TextRun> texts;
    std::vector<LineRun> lines;
    std::vector<RectRun> rects;
    std::vector<ImageRun> images;

    // Every text of the page, one run a line, in printing order.
    QString plainText() const;
};

// The fonts and images the pages of one run refer to.
struct PageResources
{
    PageSetup pageSetup;
    std::vector<FontSpec> fonts;
    std::vector<QImage> images;

    quint16 fontIndex(const FontSpec& font);
    // The same image (the same QImage, or the same pixels) gets the same
    // index.
    quint32 imageIndex(const QImage& image);
};

// Receives the pages of a run in order, each once it is final.
class PageSink
{
public:
    virtual ~PageSink();
    virtual void addPage(Page&& page, const std::shared_ptr<const PageResources>& resources) = 0;
};

// Keeps the pages of a run compactly and gives them back decoded, for the
// viewer and for printing after the preview. Pages are encoded as variable
// length integers (about 10 KB for a full landscape page of figures), and
// every eight pages are compressed together (about 1.2 KB a page).
class PageStore : public PageSink
{
public:
    PageStore();
    ~PageStore() override;

    void addPage(Page&& page, const std::shared_ptr<const PageResources>& resources) override;

    int pageCount() const { return m_count; }
    // Page `index` (from 0), decoded.
    Page page(int index) const;
    std::shared_ptr<const PageResources> resources() const { return m_resources; }
    // Bytes held by the stored pages.
    qint64 storedSize() const;
    void clear();

    static QByteArray encode(const Page& page);
    static Page decode(QByteArrayView data);

private:
    static constexpr int kPagesPerBlock = 8;
    struct Block
    {
        QByteArray data;          // compressed once the block is full
        std::vector<qint32> ends; // end of each page in the uncompressed data
    };
    const QByteArray& blockData(int block) const;

    std::vector<Block> m_blocks;
    int m_count = 0;
    std::shared_ptr<const PageResources> m_resources;
    mutable int m_cachedBlock = -1;
    mutable QByteArray m_cache;
};

} // namespace norva::engine
