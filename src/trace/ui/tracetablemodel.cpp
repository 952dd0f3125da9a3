#include "tracetablemodel.h"

#include "value.h"

namespace norva::trace {

TraceTableModel::TraceTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void TraceTableModel::setTable(TraceTable table)
{
    beginResetModel();
    m_table = std::move(table);
    endResetModel();
}

void TraceTableModel::setTitles(const QStringList& titles)
{
    m_titles = titles;
    if (columnCount() > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int TraceTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_table.rows.size());
}

int TraceTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_table.columns.size());
}

QVariant TraceTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_table.rows.size())
        return {};
    const QVariant& v = m_table.rows[index.row()].value(index.column());
    const bool isNumber = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong;
    switch (role) {
    case Qt::DisplayRole:
        if (v.typeId() == QMetaType::Double) {
            const QString name = m_table.columns.value(index.column());
            if (name.startsWith(u"PESO"))
                return QString::number(v.toDouble(), 'f', 3);
        }
        return db::displayText(v);
    case Qt::EditRole:
        return v;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(isNumber ? Qt::AlignRight | Qt::AlignVCenter
                                            : Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::UserRole:
        return m_table.columns.value(index.column());
    default:
        return {};
    }
}

QVariant TraceTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section < m_titles.size() ? m_titles[section] : m_table.columns.value(section);
}

} // namespace norva::trace
