#pragma once

#include "query.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVector>

namespace norva {

// A table model over a db::Query, shared by every grid of the module (the
// lookup dialogs, the inconsistency window, the consult windows).
//
// Rows. The model shows the rows the query has read so far and reads more
// only when the view asks (canFetchMore / fetchMore, which a QTableView calls
// as the user scrolls towards the end): opening a grid over a long result
// reads about one screen, never the whole result. fetchBatchSize() rows are
// read per request (default 16; 1 keeps the rows read closest to the rows
// shown). Rows that other code reads through the query (next(), moveTo(),
// recordCount()) appear at the view's next request, or at once with
// syncRows(). A failure while reading on goes to the module's error handling
// (ModuleApplication) and stops further reading until the query opens again.
//
// Query life. The model follows the query: it empties itself before the query
// closes (also when its text changes or it is destroyed) and shows the new
// rows after each open(). The query is not owned and must be bidirectional;
// a unidirectional query shows no rows.
//
// Columns. One column per query column, titled with the column's name (or a
// title set with setColumnTitle), except the columns named in
// setHiddenColumns (any case; for instance "ROWID"). queryColumn() and
// modelColumn() map between the two numberings. Cells show the value's text
// (numbers in their shortest form and right-aligned, dates "dd/MM/yyyy",
// Null empty); Qt::EditRole gives the raw value, Qt::UserRole the field name.
//
// Check column. setCheckColumn names one query column (e.g. "SEL") whose
// value 1 means ticked: it shows a check box that the user can toggle, and a
// tick is written with Query::setCachedValue as 1 or 0 into the query's rows
// in memory only, never to the database. A new open() of the query starts
// again from the values the query delivers.
//
// Current row. The model does not move the query's current row; a dialog that
// reads "the current row" of the query binds the view's current index to
// Query::moveTo(row).
class QueryGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit QueryGridModel(QObject* parent = nullptr);
    ~QueryGridModel() override;

    // The query shown (null: none). Not owned.
    void setQuery(db::Query* query);
    db::Query* query() const { return m_query; }

    void setFetchBatchSize(int rows);
    int fetchBatchSize() const { return m_batch; }

    // Field names (any case) whose columns are not shown.
    void setHiddenColumns(const QStringList& fieldNames);
    QStringList hiddenColumns() const { return m_hidden; }
    // A title instead of the field name (empty: the field name again).
    void setColumnTitle(const QString& fieldName, const QString& title);

    // The column of ticks, by field name (empty: none).
    void setCheckColumn(const QString& fieldName);
    QString checkColumn() const { return m_checkName; }
    // The model column of the ticks, or -1.
    int checkModelColumn() const;
    bool isChecked(int row) const;
    // Ticks or unticks a row read so far (1 or 0 in the query's rows).
    void setChecked(int row, bool checked);

    // Query column shown in a model column, and back (-1: none / hidden).
    int queryColumn(int modelColumn) const;
    int modelColumn(int queryColumn) const;
    // Field name of a model column (empty outside the columns).
    QString fieldName(int modelColumn) const;

    // Announces the rows the query has read beyond those shown.
    void syncRows();
    // Tells the views that a row's values changed (after an edit through the
    // query's fields).
    void rowChanged(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void queryOpened();
    void queryClosing();
    void rebuildColumns();
    bool usable() const;

    QPointer<db::Query> m_query;
    int m_batch = 16;
    int m_rows = 0;           // rows announced to the views
    QVector<int> m_columns;   // query column of each model column
    QVector<QString> m_names; // field name of each model column
    QStringList m_hidden;
    QHash<QString, QString> m_titles; // upper-case field name -> title
    QString m_checkName;
    int m_checkQueryColumn = -1;
    bool m_fetchFailed = false; // reading on failed; no more until the next open
};

} // namespace norva
