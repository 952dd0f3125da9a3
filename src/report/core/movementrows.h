#pragma once

// The rows of one run of the movement report: the 38 columns of Q_Relatorio
// in the report's order, held compactly (ids, ranks, dates as numbers and the
// group's figures; no value per cell) and read forward, row by row, by the
// batch front end, the CSV and spreadsheet writers and the report layouts.

#include "value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>

namespace norva::report {

// The result columns, in order. The names are the columns' names.
enum class MovementColumn : int
{
    ORDEM,
    CODIGO_FAMILIA,
    DESCRICAO,
    DATA_ABATE,
    CODIGO_PRODUTO,
    DESCRICAO_PRODUTO,
    RASTREABILIDADE,
    CERTIFICADO_SANITARIO,
    SIGLA,
    DESCRICAO_CAMARA,
    ORDEM_PRODUCAO_SAIDA_REP,
    SEQUENCIAL_ROMANEIO,
    GRUPO_DATA_PRODUCAO,
    DATA_PRODUCAO,
    DATA_IMPRESSA,
    DOCUMENTO_ENTRADA,
    DATA_MOVIMENTACAO,
    PROCESSO_SAIDA,
    DOCUMENTO_SAIDA,
    DATA_RECEPCAO,
    QTDE_PRODUCAO,
    QTDE_PECAS_PRODUCAO,
    PESO_LIQ_PRODUCAO,
    PESO_BRUTO_PRODUCAO,
    QTDE_RECEPCAO,
    QTDE_PECAS_RECEPCAO,
    PESO_LIQ_RECEPCAO,
    PESO_BRUTO_RECEPCAO,
    DATA_SAIDA,
    QTDE_SAIDA,
    QTDE_PECAS_SAIDA,
    PESO_LIQ_SAIDA,
    PESO_BRUTO_SAIDA,
    QUEBRA_RASTREAB_PRODUCAO,
    SDF_PESO_LIQUIDO,
    SDF_PESO_BRUTO,
    SDF_QUANTIDADE,
    SDF_QUANTIDADE_PECAS,
};
constexpr int kMovementColumnCount = 38;

// The 38 column names, in order.
const QStringList& movementColumnNames();
// The type of a column: Number, Text or Date.
db::FieldType movementColumnType(int column);

class MovementResult; // the compact rows a run computes (movementengine.h)
struct MovementRow;

// One value of the current row as the output writers take it, without a
// QVariant: what value() gives, with a text already as outputText() makes it.
struct MovementCell
{
    enum Kind : std::uint8_t
    {
        Null,
        Number,
        Date,
        Text,
    };
    Kind kind = Null;
    // Text: it holds a comma, a double quote or a line break (CSV quotes it).
    bool needsQuotes = false;
    double number = 0;        // Number
    db::DateTimeParts date;   // Date
    QByteArrayView text;      // Text, UTF-8; valid until cells() is called again
    qsizetype textLength = 0; // Text: its length in UTF-16 code units
};

// A forward cursor over the rows of one run. It starts before the first row;
// next() makes the following row current and returns false after the last.
// seek() makes any row current (the report engine goes back to rows it has
// already read). The values of the current row are built when asked for.
// The rows stay valid until the run that made them runs again or is
// destroyed; an empty MovementRows has no rows.
class MovementRows
{
public:
    MovementRows();
    explicit MovementRows(std::shared_ptr<const MovementResult> result);
    ~MovementRows();
    MovementRows(const MovementRows&);
    MovementRows& operator=(const MovementRows&);

    int columnCount() const { return kMovementColumnCount; }
    QString columnName(int column) const;
    // Index of a column by name, without regard to case; -1 when unknown.
    int columnIndex(const QString& name) const;
    db::FieldType columnType(int column) const { return movementColumnType(column); }

    qint64 rowCount() const { return m_count; }
    // Number of the current row from 0; -1 before the first row.
    qint64 position() const { return m_row; }
    // Back to before the first row.
    void rewind();
    bool next();
    // Makes row current; false (and no current row) when there is no such row.
    bool seek(qint64 row);
    bool hasRow() const { return m_current != nullptr; }

    // Values of the current row (NULL when there is none). Numbers are double,
    // texts QString, dates QDateTime; a NULL is an invalid QVariant.
    QVariant value(int column) const;
    QVariant value(MovementColumn column) const { return value(int(column)); }
    bool isNull(int column) const;
    double number(int column) const; // 0 for NULL
    QString text(int column) const;  // empty for NULL
    QDateTime dateTime(int column) const;
    // A date column's value as its parts, without building a QDateTime;
    // false for NULL or a column that is no date.
    bool dateParts(int column, db::DateTimeParts& out) const;
    // A text column's UTF-8 bytes when the run keeps them as they are shown
    // (valid while the result lives; an empty view without data for NULL);
    // false for texts built per row, which value() gives.
    bool textBytes(int column, QByteArrayView& out) const;
    // Every value of the current row at once, into cells[0] to
    // cells[columnCount() - 1] (all Null when there is no current row): the
    // writers' way to read tens of millions of cells without a QVariant or a
    // QString per cell.
    void cells(MovementCell* cells) const;

private:
    struct CellScratch;
    std::int64_t packedDate(int column) const;
    CellScratch& scratch() const;

    std::shared_ptr<const MovementResult> m_result;
    qint64 m_row = -1;
    qint64 m_count = 0;
    const MovementRow* m_current = nullptr; // the current row; null when none
    double m_balance[4] = {0, 0, 0, 0};     // running balances of the current row
    // What cells() keeps between rows (texts built per row, the compiled
    // date pattern); made on first use and never shared between copies.
    mutable std::unique_ptr<CellScratch> m_scratch;
};

} // namespace norva::report
