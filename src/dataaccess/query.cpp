/*
 * Implements a parameterised dataset over a named database connection. Param holds one bound
 * value, Field reads and edits one column of the current row, and Query owns the SQL text, the
 * parameter list rebuilt from it, an open cursor and a cache of fetched rows. open and execSql
 * both require a value for every parameter, rewrite the text for the connection's dialect, and
 * pass values in the order each rewritten statement names them. An open query stays registered
 * with its Database, and close resets the cursor, cache, position and edit buffer. In
 * unidirectional mode only the last fetched row is kept, so going back or counting rows is
 * refused.
 */
#include "query.h"

#include "backend.h"
#include "database.h"
#include "errors.h"
#include "sqldialect.h"
#include "sqltokens.h"

namespace norva::db {

// ---------------------------------------------------------------- Param

void Param::clear()
{
    // Unbound differs from NULL: valuesFor refuses an unbound parameter but sends NULL for a bound
    // one.
    m_value = QVariant();
    m_bound = false;
}

void Param::setNull()
{
    m_value = QVariant();
    m_bound = true;
}

void Param::setInteger(qlonglong v)
{
    m_value = QVariant::fromValue(v);
    m_bound = true;
}

void Param::setFloat(double v)
{
    m_value = QVariant::fromValue(v);
    m_bound = true;
}

void Param::setText(const QString& v)
{
    // Oracle makes no difference between an empty text and NULL.
    m_value = v.isEmpty() ? QVariant() : QVariant(v);
    m_bound = true;
}

void Param::setDate(const QDate& v)
{
    // An invalid date binds NULL rather than leaving the parameter unbound.
    m_value = v.isValid() ? QVariant(v) : QVariant();
    m_bound = true;
}

void Param::setDateTime(const QDateTime& v)
{
    m_value = v.isValid() ? QVariant(v) : QVariant();
    m_bound = true;
}

void Param::setBlob(const QByteArray& v)
{
    m_value = QVariant(v);
    m_bound = true;
}

void Param::setValue(const QVariant& v)
{
    // Invalid or null variants bind NULL. The others are routed by type, so integers of every
    // width become qlonglong and bools become 1 or 0.
    if (!v.isValid() || v.isNull()) {
        setNull();
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        setInteger(v.toLongLong());
        return;
    case QMetaType::Bool:
        setInteger(v.toBool() ? 1 : 0);
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        setFloat(v.toDouble());
        return;
    case QMetaType::QDate:
        setDate(v.toDate());
        return;
    case QMetaType::QDateTime:
        setDateTime(v.toDateTime());
        return;
    case QMetaType::QByteArray:
        setBlob(v.toByteArray());
        return;
    // Anything else, QString included, is bound as text, so empty text becomes NULL.
    default:
        setText(v.toString());
    }
}

// ---------------------------------------------------------------- Field

QString Field::name() const
{
    // A Field holds the query and a column index, so it always reads the query's current row, not
    // the row it was made on.
    return m_query->m_columns.at(m_index).name;
}

FieldType Field::type() const
{
    // A column whose type the cursor did not report takes the type of the current value.
    const FieldType declared = m_query->m_columns.at(m_index).type;
    if (declared != FieldType::Unknown)
        return declared;
    return fieldTypeOf(value());
}

bool Field::isNull() const
{
    // Reads through cell, so during an edit it sees the edit buffer.
    const QVariant& v = m_query->cell(m_index);
    return !v.isValid() || v.isNull();
}

QVariant Field::value() const
{
    return m_query->cell(m_index);
}

QString Field::asString() const
{
    return displayText(value());
}

double Field::asFloat() const
{
    const QVariant v = value();
    // NULL reads as 0.0; a value that does not convert raises NVDB-CONVERT.
    if (!v.isValid() || v.isNull())
        return 0.0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw DatabaseError(
            QStringLiteral("'%1' não é um valor numérico válido.").arg(v.toString()),
            QStringLiteral("NVDB-CONVERT"));
    return d;
}

qlonglong Field::asInteger() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0;
    // A double is truncated toward zero, e.g. 2.9 gives 2 and -2.9 gives -2.
    if (v.typeId() == QMetaType::Double)
        return qlonglong(v.toDouble());
    bool ok = false;
    const qlonglong i = v.toLongLong(&ok);
    if (!ok)
        throw DatabaseError(QStringLiteral("'%1' não é um valor inteiro válido.").arg(v.toString()),
                            QStringLiteral("NVDB-CONVERT"));
    return i;
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    // A date becomes midnight of that day and text is parsed as ISO; any other type, NULL
    // included, gives an invalid QDateTime.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QString)
        return parseIsoDateTime(v.toString());
    return {};
}

QByteArray Field::asBytes() const
{
    return value().toByteArray();
}

void Field::setValue(const QVariant& v)
{
    // Field holds a const Query, hence the cast. The value goes only into the edit buffer until
    // post copies it into the cache.
    auto* q = const_cast<Query*>(m_query);
    if (!q->m_editing)
        throw DatabaseError(QStringLiteral("O conjunto de dados não está em modo de edição."),
                            QStringLiteral("NVDB-EDIT"));
    q->m_editRow[m_index] = v;
}

// ---------------------------------------------------------------- Query

Query::Query(QObject* parent) : QObject(parent) {}

Query::Query(Database* db, QObject* parent) : QObject(parent)
{
    setDatabase(db);
}

Query::~Query()
{
    // Closing also unregisters from the database the query was opened on.
    close();
}

void Query::setDatabaseName(const QString& name)
{
    // Closes first so no cursor stays open on the old database; clearing the pointer makes
    // resolveDatabase look the name up.
    close();
    m_databaseName = name;
    m_db = nullptr;
}

void Query::setDatabase(Database* db)
{
    close();
    m_db = db;
    // The name is kept as well, and resolveDatabase falls back to it when m_db holds no object.
    if (db)
        m_databaseName = db->databaseName();
}

void Query::setSql(const QStringList& lines)
{
    m_sql = lines;
    textChanged();
}

void Query::setSqlText(const QString& text)
{
    m_sql = text.split(u'\n');
    textChanged();
}

void Query::addSql(const QString& line)
{
    m_sql.append(line);
    textChanged();
}

void Query::clearSql()
{
    m_sql.clear();
    textChanged();
}

void Query::textChanged()
{
    // Any change to the text closes an open dataset.
    close();
    // The list is rebuilt from the text; values of names that remain are kept.
    std::vector<Param> fresh;
    // The order parameterNames returns is the index order of param(index). A name that was bound
    // keeps its value, e.g. adding a line with :b to text with a bound :a keeps :a.
    for (const QString& name : dialect::parameterNames(sqlText())) {
        Param p(name);
        // findParam still searches the old list here, because m_params is replaced only after the
        // loop.
        if (Param* old = findParam(name); old && old->isBound())
            p.setValue(old->value());
        fresh.push_back(std::move(p));
    }
    m_params = std::move(fresh);
}

Param& Query::param(int index)
{
    // The returned reference lasts only until the text changes and the list is rebuilt.
    if (index < 0 || index >= paramCount())
        throw ParameterError(QStringLiteral("Índice de parâmetro fora da faixa: %1.").arg(index),
                             QStringLiteral("NVDB-PARAM"), sqlText());
    return m_params[size_t(index)];
}

Param* Query::findParam(const QString& name)
{
    // Names match ignoring case; the first match wins.
    for (Param& p : m_params)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

Param& Query::paramByName(const QString& name)
{
    if (Param* p = findParam(name))
        return *p;
    throw ParameterError(QStringLiteral("Parâmetro '%1' não encontrado.").arg(name),
                         QStringLiteral("NVDB-PARAM"), dialect::redact(sqlText()));
}

QStringList Query::paramNames() const
{
    QStringList names;
    for (const Param& p : m_params)
        names.append(p.name());
    return names;
}

namespace {

// The statement for the connection's backend; a text that the rewriting
// refuses is a statement error like any other.
dialect::Rewritten rewriteFor(const QString& text, const Connection& conn, const QString& display)
{
    // Turns the dialect's RewriteError into a StatementError with code NVDB-NESTING and the
    // redacted text.
    try {
        return dialect::rewrite(text, conn.dialect(), conn.schema());
    } catch (const dialect::RewriteError& e) {
        throw StatementError(e.message(), QStringLiteral("NVDB-NESTING"), display);
    }
}

} // namespace

BackendKind Query::backendKind()
{
    return resolveDatabase()->connection().kind();
}

Database* Query::resolveDatabase()
{
    // An attached Database object is used before the name is looked up.
    Database* db = m_db ? m_db.data() : Database::find(m_databaseName);
    if (!db)
        throw ConnectionError(QStringLiteral("Conexão \"%1\" não encontrada.").arg(m_databaseName),
                              QStringLiteral("NVDB-NODB"));
    return db;
}

QVector<QVariant> Query::valuesFor(const QStringList& names,
                                   const QHash<QString, QString>& literals) const
{
    // One value per name, in the given order, which may repeat names. A literal supplied by the
    // rewrite is used before any parameter, with empty text as NULL.
    QVector<QVariant> values;
    values.reserve(names.size());
    for (const QString& name : names) {
        if (const auto lit = literals.constFind(name); lit != literals.constEnd()) {
            values.append(lit->isEmpty() ? QVariant() : QVariant(*lit));
            continue;
        }
        const Param* found = nullptr;
        // Unlike findParam, the last match wins when two parameters differ only in case.
        for (const Param& p : m_params)
            if (p.name().compare(name, Qt::CaseInsensitive) == 0)
                found = &p;
        // An unknown name and an unbound parameter both raise NVDB-UNBOUND.
        if (!found || !found->isBound())
            throw ParameterError(QStringLiteral("Parâmetro '%1' sem valor.").arg(name),
                                 QStringLiteral("NVDB-UNBOUND"), dialect::redact(sqlText()));
        QVariant v = found->value();
        // Empty text is sent as NULL, the same as in setText.
        if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
            v = QVariant();
        values.append(v);
    }
    return values;
}

void Query::open()
{
    // Opening an active query does nothing, so its cursor and position are kept.
    if (m_active)
        return;
    Database* db = resolveDatabase();
    const QString text = sqlText();
    const QString display = dialect::redact(text);
    // Every parameter must have a value before anything is sent.
    valuesFor(paramNames());
    Connection& conn = db->connection();
    // The rewrite must yield exactly one statement; any other count raises NVDB-NOROWS.
    const dialect::Rewritten rw = rewriteFor(text, conn, display);
    if (rw.statements.size() != 1)
        throw StatementError(QStringLiteral("A instrução não devolve linhas."),
                             QStringLiteral("NVDB-NOROWS"), display);
    const dialect::Statement& st = rw.statements.front();
    // Values are bound in the order the rewritten statement lists its parameters.
    auto cursor = conn.open(st, valuesFor(st.params, st.literals), display);
    // Column names and types come from the cursor before any row is read.
    m_columns.clear();
    for (int i = 0; i < cursor->columnCount(); ++i) {
        const ColumnInfo ci = cursor->column(i);
        m_columns.append(Column{ci.name, ci.type});
    }
    m_cursor = std::move(cursor);
    m_rows.clear();
    m_exhausted = false;
    m_active = true;
    // close unregisters from this database, the one the query was opened on.
    m_openOn = db;
    db->registerQuery(this);
    // The first row is fetched at once, so the dataset opens positioned on it, with eof set for an
    // empty result. A fetch error closes and unregisters before rethrowing, so opened is emitted
    // only on success.
    try {
        const bool any = fetchOne();
        m_pos = any ? 0 : -1;
        m_rowNumber = any ? 1 : 0;
        m_eof = !any;
    } catch (...) {
        close();
        throw;
    }
    Q_EMIT opened();
}

void Query::setPlannerSetting(const QByteArray& name, const QByteArray& value)
{
    // Setting a name again replaces its value in place and keeps the first-set order. These
    // settings go only to the stream.
    for (auto& [n, v] : m_planner)
        if (n == name) {
            v = value;
            return;
        }
    m_planner.emplace_back(name, value);
}

std::unique_ptr<RowStream> Query::openStream()
{
    // Closes the dataset first; the stream belongs to the caller, and the query does not track it.
    close();
    return openStream(resolveDatabase()->connection());
}

Connection& Query::connection()
{
    return resolveDatabase()->connection();
}

std::unique_ptr<RowStream> Query::openStream(Connection& conn)
{
    close();
    const QString text = sqlText();
    const QString display = dialect::redact(text);
    valuesFor(paramNames());
    // Rewritten with the connection's dialect only, without its schema.
    const dialect::Rewritten rw = dialect::rewrite(text, conn.dialect());
    if (rw.statements.size() != 1)
        throw StatementError(QStringLiteral("A instrução não devolve linhas."),
                             QStringLiteral("NVDB-NOROWS"), display);
    const dialect::Statement& st = rw.statements.front();
    return conn.stream(st, valuesFor(st.params, st.literals), display, m_planner);
}

void Query::execSql()
{
    close();
    Database* db = resolveDatabase();
    const QString text = sqlText();
    const QString display = dialect::redact(text);
    valuesFor(paramNames());
    Connection& conn = db->connection();
    const dialect::Rewritten rw = rewriteFor(text, conn, display);
    // Several statements run as one transaction only when none is open. Inside a caller's
    // transaction they join it, and a single statement runs on its own.
    const bool unit = rw.statements.size() > 1 && !conn.inTransaction();
    if (unit)
        conn.begin();
    try {
        qint64 affected = 0;
        // The row count is the sum over all statements and is stored only when every one succeeds.
        for (const dialect::Statement& st : rw.statements)
            affected += conn.execute(st, valuesFor(st.params, st.literals), display);
        if (unit)
            conn.commit();
        m_rowsAffected = affected;
    } catch (...) {
        // Only a transaction begun here is rolled back; a caller's transaction is left to the
        // caller.
        if (unit) {
            try {
                conn.rollback();
            } catch (...) {
                // The statement's own error is the one to report.
            }
        }
        throw;
    }
}

void Query::close()
{
    // aboutToClose is signalled only for an open dataset, and before the cursor is released.
    if (m_active)
        Q_EMIT aboutToClose();
    m_cursor.reset();
    m_active = false;
    m_columns.clear();
    m_rows.clear();
    m_pos = -1;
    m_eof = true;
    // With this set, fetchOne returns false until the next open.
    m_exhausted = true;
    m_editing = false;
    m_editRow.clear();
    if (m_openOn) {
        m_openOn->unregisterQuery(this);
        m_openOn = nullptr;
    }
}

void Query::detachFromDatabase()
{
    // The cursor is dropped and m_openOn cleared before close, so close does not call
    // unregisterQuery and aboutToClose listeners find no cursor.
    m_cursor.reset();
    m_openOn = nullptr;
    close();
}

void Query::checkActive(const char* what) const
{
    if (!m_active)
        throw DatabaseError(QStringLiteral("Operação %1 com o conjunto de dados fechado.")
                                .arg(QString::fromLatin1(what)),
                            QStringLiteral("NVDB-CLOSED"));
}

bool Query::fetchOne()
{
    // Returns false without touching the cursor once it has reported the end, or when there is
    // none. Unidirectional mode drops the previous row, so the cache holds at most one row and
    // position 0 is the current one.
    if (m_exhausted || !m_cursor)
        return false;
    QVector<QVariant> row;
    if (!m_cursor->fetch(row)) {
        m_exhausted = true;
        return false;
    }
    if (m_uniDirectional)
        m_rows.clear();
    m_rows.append(std::move(row));
    return true;
}

void Query::first()
{
    checkActive("First");
    // Pending edits are posted before any move.
    if (m_editing)
        post();
    // A unidirectional query can go to the first row only while it is still on it.
    if (m_uniDirectional && m_rowNumber > 1)
        throw DatabaseError(QStringLiteral("Operação não permitida em um conjunto de dados "
                                           "unidirecional."),
                            QStringLiteral("NVDB-UNIDIRECTIONAL"));
    // Moves to cached row 0 without fetching again.
    m_pos = m_rows.isEmpty() ? -1 : 0;
    m_rowNumber = m_rows.isEmpty() ? 0 : 1;
    m_eof = m_rows.isEmpty();
}

void Query::next()
{
    checkActive("Next");
    if (m_editing)
        post();
    // The cache holds only the new row, so the position stays 0 while the row number counts up. At
    // the end eof is set and the last row stays current.
    if (m_uniDirectional) {
        if (fetchOne()) {
            m_pos = 0;
            ++m_rowNumber;
            m_eof = false;
        } else {
            m_eof = true;
        }
        return;
    }
    // Reads from the cache when the next row is already there, e.g. after first(), and fetches
    // only past its end.
    if (m_pos + 1 < m_rows.size() || fetchOne()) {
        ++m_pos;
        ++m_rowNumber;
        m_eof = false;
    } else {
        m_eof = true;
    }
}

bool Query::isEmpty() const
{
    // Counts fetched rows only. open fetches the first row, so an open query with any result is
    // not empty.
    return m_rows.isEmpty();
}

int Query::recordCount()
{
    checkActive("RecordCount");
    if (m_uniDirectional)
        throw DatabaseError(QStringLiteral("Operação não permitida em um conjunto de dados "
                                           "unidirecional."),
                            QStringLiteral("NVDB-UNIDIRECTIONAL"));
    // Fetches every remaining row into the cache to count them.
    while (fetchOne()) {
    }
    return int(m_rows.size());
}

void Query::checkBidirectional(const char* what) const
{
    if (m_uniDirectional)
        throw DatabaseError(QStringLiteral("Operação %1 não permitida em um conjunto de dados "
                                           "unidirecional.")
                                .arg(QString::fromLatin1(what)),
                            QStringLiteral("NVDB-UNIDIRECTIONAL"));
}

int Query::fetchMoreRows(int count)
{
    checkActive("FetchMore");
    checkBidirectional("FetchMore");
    // The cursor reads no further ahead than the rows asked for.
    if (m_cursor)
        m_cursor->setRowsWanted(count);
    int got = 0;
    try {
        while (got < count && fetchOne())
            ++got;
    } catch (...) {
        if (m_cursor)
            m_cursor->setRowsWanted(0);
        throw;
    }
    // The wanted count returns to 0 afterwards, on error too. got is less than count when the
    // result ends first.
    if (m_cursor)
        m_cursor->setRowsWanted(0);
    return got;
}

QVariant Query::cachedValue(int row, int column) const
{
    // Out-of-range positions give an invalid variant instead of throwing; the row being edited is
    // read from the edit buffer.
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    if (m_editing && row == m_pos)
        return m_editRow.at(column);
    return m_rows[row].at(column);
}

void Query::setCachedValue(int row, int column, const QVariant& value)
{
    checkActive("SetValue");
    checkBidirectional("SetValue");
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        throw DatabaseError(
            QStringLiteral("Registro %1, campo %2 fora da faixa.").arg(row + 1).arg(column + 1),
            QStringLiteral("NVDB-FIELD"));
    // Writes straight into the cache, and also into the edit buffer for the row being edited, so
    // post does not overwrite it.
    m_rows[row][column] = value;
    if (m_editing && row == m_pos)
        m_editRow[column] = value;
}

void Query::moveTo(int row)
{
    checkActive("MoveTo");
    checkBidirectional("MoveTo");
    if (m_editing)
        post();
    // A negative row becomes 0. Rows past the cache are fetched until the row is reached or the
    // result ends.
    if (row < 0)
        row = 0;
    while (row >= m_rows.size() && fetchOne()) {
    }
    if (m_rows.isEmpty()) {
        m_pos = -1;
        m_rowNumber = 0;
        m_eof = true;
        return;
    }
    // Past the end the last row becomes current and eof is set, e.g. moveTo(10) on 4 rows leaves
    // position 3 and row number 4.
    m_eof = row >= m_rows.size();
    m_pos = m_eof ? int(m_rows.size()) - 1 : row;
    m_rowNumber = m_pos + 1;
}

qint64 Query::fetchedRows() const
{
    // The cursor's server-side count, or 0 when closed.
    return m_cursor ? m_cursor->fetchedFromServer() : 0;
}

Field Query::field(int index) const
{
    checkActive("Field");
    if (index < 0 || index >= fieldCount())
        throw DatabaseError(QStringLiteral("Índice de campo fora da faixa: %1.").arg(index),
                            QStringLiteral("NVDB-FIELD"));
    return Field(this, index);
}

int Query::fieldIndex(const QString& name) const
{
    // Names match ignoring case; the first match wins.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Field Query::fieldByName(const QString& name) const
{
    checkActive("FieldByName");
    const int i = fieldIndex(name);
    if (i < 0)
        throw DatabaseError(QStringLiteral("Campo '%1' não encontrado.").arg(name),
                            QStringLiteral("NVDB-FIELD"));
    return Field(this, i);
}

const QVariant& Query::cell(int index) const
{
    // The static null gives something to return by reference when there is no current row. While
    // editing, the buffer is read whatever the position.
    static const QVariant null;
    if (m_editing)
        return m_editRow.at(index);
    if (m_pos < 0 || m_pos >= m_rows.size())
        return null;
    return m_rows[m_pos].at(index);
}

void Query::edit()
{
    checkActive("Edit");
    // There must be a current row. Calling edit again keeps the buffer, so changes not yet posted
    // survive.
    if (m_pos < 0)
        throw DatabaseError(QStringLiteral("Não há registro para editar."),
                            QStringLiteral("NVDB-EDIT"));
    if (!m_editing) {
        m_editRow = m_rows[m_pos];
        m_editing = true;
    }
}

void Query::post()
{
    if (!m_editing)
        return;
    // Copies the buffer back into the cache only; nothing is sent to the database.
    m_rows[m_pos] = m_editRow;
    m_editing = false;
    m_editRow.clear();
}

void Query::cancel()
{
    // Drops the buffered changes; the cached row keeps what it had.
    m_editing = false;
    m_editRow.clear();
}

} // namespace norva::db
