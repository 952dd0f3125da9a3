#pragma once

#include <QAbstractListModel>

namespace norva {

namespace engine {
class PageStore;
}

// The viewer's outline: one node per page laid out so far ("Página 1",
// "Página 2", ... in the session's language).
class PageOutlineModel : public QAbstractListModel
{
    Q_OBJECT
public:
    PageOutlineModel(const engine::PageStore& store, QObject* parent);

    // Follows the store: new pages are appended, a new run starts over.
    void sync();
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The node text of a page (from 1) in a language (1 Portuguese,
    // 2 Spanish, 3 English; others Portuguese).
    static QString pageText(int page, int language);

private:
    const engine::PageStore& m_store;
    int m_count = 0;
};

} // namespace norva
