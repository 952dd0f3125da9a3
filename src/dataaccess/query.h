#pragma once

#include "value.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

namespace norva::db {

class Connection;
class Cursor;
class Database;
enum class BackendKind;
class RowStream;
class Query;

// One named parameter of a query. Every occurrence of the name in the text
// takes this value. An empty text is bound as NULL.
class Param
{
public:
    explicit Param(const QString& name = {}) : m_name(name) {}
    const QString& name() const { return m_name; }
    bool isBound() const { return m_bound; }
    const QVariant& value() const { return m_value; }

    void clear(); // unbinds
    void setNull();
    void setInteger(qlonglong v);
    void setFloat(double v);
    void setText(const QString& v);
    void setDate(const QDate& v);
    void setDateTime(const QDateTime& v);
    void setBlob(const QByteArray& v);
    // Binds by the variant's type (Null, integer, double, text, date,
    // date-time, bytes).
    void setValue(const QVariant& v);

private:
    QString m_name;
    QVariant m_value;
    bool m_bound = false;
};

// A field of the current row. Valid until the query closes.
class Field
{
public:
    Field(const Query* q, int index) : m_query(q), m_index(index) {}
    int index() const { return m_index; }
    QString name() const;
    FieldType type() const;
    bool isNull() const;
    QVariant value() const;
    QString asString() const;
    double asFloat() const;
    qlonglong asInteger() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;
    // Changes the value in the row being edited (see Query::edit()).
    void setValue(const QVariant& v);

private:
    const Query* m_query;
    int m_index;
};

// A statement on a named connection, in Oracle's dialect: SQL as lines,
// ":NAME" parameters ("::" is a literal colon), rows read lazily, and the
// current row editable in memory (cached updates, never written back).
class Query : public QObject
{
    Q_OBJECT
public:
    explicit Query(QObject* parent = nullptr);
    explicit Query(Database* db, QObject* parent = nullptr);
    ~Query() override;

    // Connection by name (default "Data_Base"), looked up when opening.
    void setDatabaseName(const QString& name);
    QString databaseName() const { return m_databaseName; }
    // The kind of server the query runs on; connects when needed.
    BackendKind backendKind();
    void setDatabase(Database* db);

    // --- text; any change closes the query and reparses the parameters
    QStringList sql() const { return m_sql; }
    QString sqlText() const { return m_sql.join(u'\n'); }
    void setSql(const QStringList& lines);
    void setSqlText(const QString& text);
    void addSql(const QString& line);
    void clearSql();

    // --- parameters
    int paramCount() const { return int(m_params.size()); }
    Param& param(int index);
    // Raises ParameterError for a name the text does not hold.
    Param& paramByName(const QString& name);
    Param* findParam(const QString& name);
    QStringList paramNames() const;

    // --- running
    void open();
    void execSql();
    // Runs the query for one forward read without variants (long results;
    // see RowStream in backend.h). The query itself stays closed.
    std::unique_ptr<RowStream> openStream();
    // The same on a given connection (one of the query's database's
    // siblings), with the query's text, values and planner settings.
    std::unique_ptr<RowStream> openStream(Connection& conn);
    // The connection of the query's database, opened when it is not yet.
    Connection& connection();
    void close();
    bool isActive() const { return m_active; }
    qint64 rowsAffected() const { return m_rowsAffected; }

    // Keeps only the current row in memory: for long results read once from
    // the first row to the last. first() is then allowed only before next().
    void setUniDirectional(bool on) { m_uniDirectional = on; }
    bool isUniDirectional() const { return m_uniDirectional; }

    // Planner settings for the plan of openStream()'s read (see
    // PlannerSettings in value.h); a setting named again takes the new
    // value.
    void setPlannerSetting(const QByteArray& name, const QByteArray& value);
    void clearPlannerSettings() { m_planner.clear(); }
    const PlannerSettings& plannerSettings() const { return m_planner; }

    // --- navigation
    void first();
    void next();
    bool eof() const { return m_eof; }
    bool isEmpty() const;
    // Reads on to the last row and counts the rows.
    int recordCount();
    int recNo() const { return int(m_rowNumber); }
    // Rows read from the server so far (per open; 0 when closed). A server
    // cursor may read a few rows ahead of the rows held in memory.
    qint64 fetchedRows() const;

    // --- rows held in memory, by position (0-based), for grids. Not for a
    // unidirectional query, which holds only its current row.
    // Rows read so far; more follow unless isExhausted().
    int cachedRowCount() const { return int(m_rows.size()); }
    // The last row has been read (or the query is closed).
    bool isExhausted() const { return m_exhausted; }
    // Reads up to count further rows into memory; returns how many came. The
    // current row does not move, and the server cursor reads no rows beyond
    // these.
    int fetchMoreRows(int count);
    // A value of a row read so far (the pending edit when that row is being
    // edited); Null outside the rows read.
    QVariant cachedValue(int row, int column) const;
    // Changes a value of a row read so far, in memory only (cached updates,
    // never written to the database). A pending edit of that row keeps it.
    void setCachedValue(int row, int column, const QVariant& value);
    // Makes row the current row, reading on as needed; a row past the last
    // one leaves the last row current with eof() set. Posts a pending edit.
    void moveTo(int row);

    // --- fields of the current row
    int fieldCount() const { return int(m_columns.size()); }
    Field field(int index) const;
    // Case-insensitive; raises DatabaseError for an unknown field.
    Field fieldByName(const QString& name) const;
    int fieldIndex(const QString& name) const; // -1 when unknown

    // --- cached updates of the current row
    void edit();
    void post();
    void cancel();
    bool isEditing() const { return m_editing; }

Q_SIGNALS:
    // After open() succeeds.
    void opened();
    // Before an open query closes (also from setSql and the destructor); the
    // rows are still readable.
    void aboutToClose();

private:
    friend class Field;
    friend class Database;
    struct Column
    {
        QString name;
        FieldType type;
    };

    Database* resolveDatabase();
    void textChanged();
    void checkActive(const char* what) const;
    void checkBidirectional(const char* what) const;
    bool fetchOne();
    const QVariant& cell(int index) const;
    QVector<QVariant> valuesFor(const QStringList& names,
                                const QHash<QString, QString>& literals = {}) const;
    void detachFromDatabase();

    QString m_databaseName = QStringLiteral("Data_Base");
    QPointer<Database> m_db;
    Database* m_openOn = nullptr;
    QStringList m_sql;
    std::vector<Param> m_params;

    bool m_active = false;
    std::unique_ptr<Cursor> m_cursor;
    QVector<Column> m_columns;
    QVector<QVector<QVariant>> m_rows;
    int m_pos = -1;
    bool m_eof = true;
    bool m_exhausted = true;
    qint64 m_rowsAffected = 0;
    bool m_editing = false;
    QVector<QVariant> m_editRow;
    bool m_uniDirectional = false;
    PlannerSettings m_planner;
    qint64 m_rowNumber = 0; // of the current row, counting from 1
};

} // namespace norva::db
