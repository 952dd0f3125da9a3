/*
 * Presents each laid-out page as a row whose icon is a 96 px wide drawing of that page. The
 * drawing is made only when a view asks for it and is kept in a QCache of 300 entries, each
 * inserted at cost 1. sync() grows or resets the rows to match the store.
 */
#include "pageviewer_thumbnails.h"

#include "pagerenderer.h"

#include <QImage>
#include <QPainter>

namespace norva {

PageThumbnailModel::PageThumbnailModel(const engine::PageStore& store,
                                       engine::PageRenderer& renderer, QObject* parent)
    : QAbstractListModel(parent), m_store(store), m_renderer(renderer), m_cache(300)
{
}

void PageThumbnailModel::sync()
{
    const int n = m_store.pageCount();
    if (n < m_count) {
        clear();
    }
    if (n > m_count) {
        beginInsertRows({}, m_count, n - 1);
        m_count = n;
        endInsertRows();
    }
}

void PageThumbnailModel::clear()
{
    beginResetModel();
    m_count = 0;
    m_cache.clear();
    endResetModel();
}

int PageThumbnailModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count;
}

QVariant PageThumbnailModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_count)
        return {};
    const int row = index.row();
    if (role == Qt::DisplayRole)
        return QString::number(row + 1);
    if (role == Qt::ToolTipRole)
        return tr("Página %1").arg(row + 1);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignHCenter | Qt::AlignTop);
    if (role != Qt::DecorationRole)
        return {};
    if (QPixmap* cached = m_cache.object(row))
        return *cached;
    const engine::Page page = m_store.page(row);
    // The height keeps the page's proportions: a 210 × 297 mm page scales by 96 / 210 ≈ 0.457
    // px/mm to 135 px.
    const double pixelsPerMm = kWidth / engine::toMm(page.size.width());
    QImage image(kWidth, qMax(1, int(engine::toMm(page.size.height()) * pixelsPerMm)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The renderer is shared with the viewer, so resources are set from the store before every
        // drawing.
        m_renderer.setResources(m_store.resources());
        m_renderer.paint(p, page, pixelsPerMm);
        p.setPen(Qt::darkGray);
        p.drawRect(image.rect().adjusted(0, 0, -1, -1));
    }
    auto* pixmap = new QPixmap(QPixmap::fromImage(image));
    // Copied before the insert, because the cache takes ownership of the pixmap and may delete it
    // at once.
    const QPixmap result = *pixmap;
    m_cache.insert(row, pixmap);
    return result;
}

} // namespace norva
