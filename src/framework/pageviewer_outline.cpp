/*
 * Presents one row per page laid out in a PageStore, labelled with the page number, and follows
 * the store only when sync() is called.
 */
#include "pageviewer_outline.h"

#include "messagedlg.h"
#include "pagemodel.h"

namespace norva {

PageOutlineModel::PageOutlineModel(const engine::PageStore& store, QObject* parent)
    : QAbstractListModel(parent), m_store(store)
{
}

void PageOutlineModel::sync()
{
    const int n = m_store.pageCount();
    // Fewer pages means a new run: the rows drop to 0, then every current page is inserted.
    if (n < m_count)
        clear();
    if (n > m_count) {
        beginInsertRows({}, m_count, n - 1);
        m_count = n;
        endInsertRows();
    }
}

void PageOutlineModel::clear()
{
    beginResetModel();
    m_count = 0;
    endResetModel();
}

int PageOutlineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count;
}

QString PageOutlineModel::pageText(int page, int language)
{
    static const char16_t* const texts[] = {u"Página %1", u"Página %1", u"Page %1"};
    // Languages 1 to 3 pick their entry; any other value falls back to the first.
    return QString::fromUtf16(texts[language >= 1 && language <= 3 ? language - 1 : 0]).arg(page);
}

QVariant PageOutlineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_count)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return pageText(index.row() + 1, msgDlgLanguage());
    return {};
}

} // namespace norva
