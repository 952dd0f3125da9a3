#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QPixmap>

namespace norva {

namespace engine {
class PageRenderer;
class PageStore;
} // namespace engine

// The pages laid out so far as a list of small pictures, drawn when the view
// first asks for them and kept for a while.
class PageThumbnailModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int kWidth = 96;

    PageThumbnailModel(const engine::PageStore& store, engine::PageRenderer& renderer,
                       QObject* parent);

    // Follows the store: new pages are appended, a new run starts over.
    void sync();
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const engine::PageStore& m_store;
    engine::PageRenderer& m_renderer;
    int m_count = 0;
    mutable QCache<int, QPixmap> m_cache;
};

} // namespace norva
