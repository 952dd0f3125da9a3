/*
 * Exposes the cached rows of a db::Query as a table. Model columns are the query's fields minus
 * the hidden ones, mapped through m_columns, and one field may be shown as a check box stored as 1
 * or 0. The query's opened and aboutToClose signals reset the model. Views grow m_rows through
 * canFetchMore() and fetchMore(), which read a new batch from the query only after every row it
 * has already cached is shown. An inactive or unidirectional query shows nothing.
 */
#include "querygridmodel.h"

#include "moduleapplication.h"
#include "query.h"
#include "value.h"

namespace norva {

QueryGridModel::QueryGridModel(QObject* parent) : QAbstractTableModel(parent) {}

QueryGridModel::~QueryGridModel() = default;

void QueryGridModel::setQuery(db::Query* query)
{
    if (m_query == query)
        return;
    beginResetModel();
    // The old query's connections are dropped, so its signals no longer reset this model.
    if (m_query)
        disconnect(m_query, nullptr, this, nullptr);
    m_query = query;
    if (query) {
        connect(query, &db::Query::opened, this, &QueryGridModel::queryOpened);
        connect(query, &db::Query::aboutToClose, this, &QueryGridModel::queryClosing);
        // A query destroyed without closing first (never open) needs nothing;
        // an open one has emitted aboutToClose already.
    }
    rebuildColumns();
    // At set time, the rows shown are the ones the query has already cached.
    m_rows = usable() ? query->cachedRowCount() : 0;
    endResetModel();
}

void QueryGridModel::setFetchBatchSize(int rows)
{
    m_batch = qMax(1, rows);
}

bool QueryGridModel::usable() const
{
    // A unidirectional query is refused because the model reads rows from the cache by index, in
    // any order.
    return m_query && m_query->isActive() && !m_query->isUniDirectional();
}

void QueryGridModel::queryOpened()
{
    beginResetModel();
    // Reopening clears an earlier fetch failure, so fetching can resume.
    m_fetchFailed = false;
    rebuildColumns();
    m_rows = usable() ? m_query->cachedRowCount() : 0;
    endResetModel();
}

void QueryGridModel::queryClosing()
{
    // The rows are still readable here; the views forget them before they go.
    beginResetModel();
    m_rows = 0;
    m_columns.clear();
    m_names.clear();
    m_checkQueryColumn = -1;
    endResetModel();
}

void QueryGridModel::rebuildColumns()
{
    m_columns.clear();
    m_names.clear();
    m_checkQueryColumn = -1;
    if (!m_query || !m_query->isActive())
        return;
    for (int i = 0; i < m_query->fieldCount(); ++i) {
        const QString name = m_query->field(i).name();
        // The check field is looked up before the hidden test, so a hidden check field still backs
        // isChecked() and setChecked() while checkModelColumn() gives -1. The first
        // case-insensitive match wins.
        if (!m_checkName.isEmpty() && m_checkQueryColumn < 0 &&
            name.compare(m_checkName, Qt::CaseInsensitive) == 0)
            m_checkQueryColumn = i;
        if (m_hidden.contains(name, Qt::CaseInsensitive))
            continue;
        m_columns.append(i);
        m_names.append(name);
    }
}

void QueryGridModel::setHiddenColumns(const QStringList& fieldNames)
{
    beginResetModel();
    m_hidden = fieldNames;
    rebuildColumns();
    endResetModel();
}

void QueryGridModel::setColumnTitle(const QString& fieldName, const QString& title)
{
    // Titles are keyed in upper case, matching the lookup in headerData(), so the case of the
    // field name does not matter; an empty title brings back the field name.
    const QString key = fieldName.toUpper();
    if (title.isEmpty())
        m_titles.remove(key);
    else
        m_titles.insert(key, title);
    // Every header section is refreshed, since the titled field may sit in any column.
    if (!m_columns.isEmpty())
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

void QueryGridModel::setCheckColumn(const QString& fieldName)
{
    beginResetModel();
    m_checkName = fieldName;
    rebuildColumns();
    endResetModel();
}

int QueryGridModel::checkModelColumn() const
{
    return m_checkQueryColumn < 0 ? -1 : modelColumn(m_checkQueryColumn);
}

bool QueryGridModel::isChecked(int row) const
{
    if (!usable() || m_checkQueryColumn < 0 || row < 0 || row >= m_rows)
        return false;
    const QVariant v = m_query->cachedValue(row, m_checkQueryColumn);
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Only a value that converts to exactly 1.0 counts as checked; 2, text or null read as
    // unchecked.
    return ok && d == 1.0;
}

void QueryGridModel::setChecked(int row, bool checked)
{
    if (!usable() || m_checkQueryColumn < 0 || row < 0 || row >= m_rows)
        return;
    // The value is written into the query's cached row.
    m_query->setCachedValue(row, m_checkQueryColumn, QVariant(qlonglong(checked ? 1 : 0)));
    const int col = checkModelColumn();
    // No signal is emitted when the check field is hidden.
    if (col >= 0)
        Q_EMIT dataChanged(index(row, col), index(row, col));
}

int QueryGridModel::queryColumn(int modelColumn) const
{
    return modelColumn >= 0 && modelColumn < m_columns.size() ? m_columns[modelColumn] : -1;
}

int QueryGridModel::modelColumn(int queryColumn) const
{
    // Gives -1 for a hidden or unknown query column.
    return int(m_columns.indexOf(queryColumn));
}

QString QueryGridModel::fieldName(int modelColumn) const
{
    return modelColumn >= 0 && modelColumn < m_names.size() ? m_names[modelColumn] : QString();
}

void QueryGridModel::syncRows()
{
    if (!usable())
        return;
    const int have = m_query->cachedRowCount();
    // Rows only grow here; shrinking happens through a model reset.
    if (have > m_rows) {
        beginInsertRows({}, m_rows, have - 1);
        m_rows = have;
        endInsertRows();
    }
}

void QueryGridModel::rowChanged(int row)
{
    if (row >= 0 && row < m_rows && !m_columns.isEmpty())
        Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

int QueryGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int QueryGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant QueryGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !usable() || index.row() >= m_rows ||
        index.column() >= m_columns.size())
        return {};
    const int qc = m_columns[index.column()];
    const bool check = qc == m_checkQueryColumn;
    switch (role) {
    case Qt::DisplayRole:
        // The check column shows only its box, with no text.
        if (check)
            return {};
        return db::displayText(m_query->cachedValue(index.row(), qc));
    case Qt::EditRole:
        return m_query->cachedValue(index.row(), qc);
    case Qt::CheckStateRole:
        if (!check)
            return {};
        return isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole: {
        if (check)
            return int(Qt::AlignCenter);
        const db::FieldType t = db::fieldTypeOf(m_query->cachedValue(index.row(), qc));
        // Numbers are right-aligned and everything else left-aligned, judged by the type of this
        // cell's value.
        return int(Qt::AlignVCenter |
                   (t == db::FieldType::Number ? Qt::AlignRight : Qt::AlignLeft));
    }
    case Qt::UserRole:
        return m_names[index.column()];
    default:
        return {};
    }
}

bool QueryGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the check column accepts edits.
    if (!index.isValid() || !usable() || index.row() >= m_rows ||
        index.column() >= m_columns.size() || m_columns[index.column()] != m_checkQueryColumn)
        return false;
    if (role == Qt::CheckStateRole) {
        setChecked(index.row(), value.toInt() == Qt::Checked);
        return true;
    }
    if (role == Qt::EditRole) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        // EditRole reads a number the same way isChecked() does: only 1.0 checks the box.
        setChecked(index.row(), ok && d == 1.0);
        return true;
    }
    return false;
}

Qt::ItemFlags QueryGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() < m_columns.size() &&
        m_columns[index.column()] == m_checkQueryColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant QueryGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0 || section >= m_names.size())
        return {};
    if (role == Qt::DisplayRole) {
        const QString& name = m_names[section];
        return m_titles.value(name.toUpper(), name);
    }
    if (role == Qt::UserRole)
        return m_names[section];
    return {};
}

bool QueryGridModel::canFetchMore(const QModelIndex& parent) const
{
    if (parent.isValid() || !usable())
        return false;
    // There is more to show if the query has cached rows beyond m_rows, or if it can read more and
    // no fetch has failed since it was last opened.
    return m_query->cachedRowCount() > m_rows || (!m_query->isExhausted() && !m_fetchFailed);
}

void QueryGridModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !usable())
        return;
    // Rows read elsewhere come first; the batch is read only when none are.
    // The views call this from the event loop: a failure goes to the module's
    // error handling once, and no further rows are asked for until the query
    // opens again.
    ModuleApplication::guard(m_query, [this] {
        // The query is asked for a new batch only when every cached row is already shown.
        if (m_query->cachedRowCount() == m_rows) {
            try {
                m_query->fetchMoreRows(m_batch);
            } catch (...) {
                // The failure flag is set before rethrowing, so canFetchMore() turns false and the
                // rows read before the error are still added.
                m_fetchFailed = true;
                syncRows();
                throw;
            }
        }
        syncRows();
    });
}

} // namespace norva
