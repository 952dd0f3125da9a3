/*
 * Gives forward, row-by-row access to a finished MovementResult, which MovementRows shares through
 * a shared pointer, so cursors and the run can drop it in any order. next() or seek() places the
 * cursor on a row and keeps the four running balances (the SDF columns), which restart at each row
 * marked partitionStart. value() builds any column as a QVariant from the row, its item and the
 * shared text table; number(), text(), dateTime(), dateParts() and textBytes() are cheaper or
 * narrower reads of the same values. cells() fills every column in one call, pointing at the
 * table's UTF-8 bytes where they can be output as they are and building the other texts in a
 * scratch buffer owned by the cursor.
 */
#include "movementrows.h"

#include "movementengine.h"
#include "outputtext.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace norva::report {

namespace {

using C = MovementColumn;
using Row = MovementResult::Row;

QDateTime toDateTime(PackedDate p)
{
    const db::DateTimeParts d = unpackDate(p);
    return QDateTime(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second));
}

// The group's value of a figure: its kind's sum, 0 in the other kinds' columns.
double figure(const Row& r, int column)
{
    // Figure columns come in blocks of four: quantity, pieces, net weight, gross weight, matching
    // r.figures[0..3].
    const int first = int(C::QTDE_PRODUCAO);
    int block;
    int index;
    // DATA_SAIDA sits between the reception and output blocks, so output columns count from
    // QTDE_SAIDA; (QTDE_SAIDA - QTDE_PRODUCAO) / 4 would give block 2 but index 1.
    if (column >= int(C::QTDE_SAIDA)) {
        block = 2;
        index = column - int(C::QTDE_SAIDA);
    } else {
        block = (column - first) / 4;
        index = (column - first) % 4;
    }
    // Output kinds fill the output block, entry kinds the reception block, and every other kind
    // the production block.
    const int kindBlock =
        movementcolumns::isOutput(r.kind) ? 2 : (movementcolumns::isEntry(r.kind) ? 1 : 0);
    // E.g. PESO_LIQ_RECEPCAO is block 1, index 2: a reception row gives figures[2], a production
    // row gives 0.
    return block == kindBlock ? r.figures[index] : 0.0;
}

bool isFigure(int column)
{
    // The eight quantity and weight columns; DATA_SAIDA, between the two ranges, is left out.
    return (column >= int(C::QTDE_PRODUCAO) && column <= int(C::PESO_BRUTO_RECEPCAO)) ||
           (column >= int(C::QTDE_SAIDA) && column <= int(C::PESO_BRUTO_SAIDA));
}

bool isShipment(MovementKind k)
{
    return k == MovementKind::Shipment || k == MovementKind::ReturnShipment;
}

std::uint32_t rastreabilidade(const MovementResult& res, const Row& r)
{
    const MovementItem& it = res.items[r.item];
    // Production and shipment rows show the item's formatted code, all other kinds its plain one;
    // both are indices into the result's text table.
    const bool formatted = r.kind == MovementKind::Production || isShipment(r.kind);
    return formatted ? it.rastreabFormatada : it.rastreabilidade;
}

QString dateText(const QString& form, PackedDate p)
{
    const db::DateTimeParts d = unpackDate(p);
    QString out = form;
    // Only the first occurrence of each token is replaced, zero-padded to the width: a month of 3
    // becomes 03.
    auto put = [&](QLatin1String token, int value, int width) {
        const qsizetype at = out.indexOf(token);
        if (at >= 0)
            out.replace(at, token.size(),
                        QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')));
    };
    // The order matters: once a token becomes digits, a later token can never be found inside
    // them.
    put(QLatin1String("YYYY"), d.year, 4);
    put(QLatin1String("MM"), d.month, 2);
    put(QLatin1String("DD"), d.day, 2);
    put(QLatin1String("HH"), d.hour, 2);
    put(QLatin1String("MI"), d.minute, 2);
    put(QLatin1String("SS"), d.second, 2);
    return out;
}

} // namespace

const QStringList& movementColumnNames()
{
    // Each name's position is its column index: columnName() and columnIndex() index this list,
    // and the same index is cast to MovementColumn.
    static const QStringList names = {
        QStringLiteral("ORDEM"),
        QStringLiteral("CODIGO_FAMILIA"),
        QStringLiteral("DESCRICAO"),
        QStringLiteral("DATA_ABATE"),
        QStringLiteral("CODIGO_PRODUTO"),
        QStringLiteral("DESCRICAO_PRODUTO"),
        QStringLiteral("RASTREABILIDADE"),
        QStringLiteral("CERTIFICADO_SANITARIO"),
        QStringLiteral("SIGLA"),
        QStringLiteral("DESCRICAO_CAMARA"),
        QStringLiteral("ORDEM_PRODUCAO_SAIDA_REP"),
        QStringLiteral("SEQUENCIAL_ROMANEIO"),
        QStringLiteral("GRUPO_DATA_PRODUCAO"),
        QStringLiteral("DATA_PRODUCAO"),
        QStringLiteral("DATA_IMPRESSA"),
        QStringLiteral("DOCUMENTO_ENTRADA"),
        QStringLiteral("DATA_MOVIMENTACAO"),
        QStringLiteral("PROCESSO_SAIDA"),
        QStringLiteral("DOCUMENTO_SAIDA"),
        QStringLiteral("DATA_RECEPCAO"),
        QStringLiteral("QTDE_PRODUCAO"),
        QStringLiteral("QTDE_PECAS_PRODUCAO"),
        QStringLiteral("PESO_LIQ_PRODUCAO"),
        QStringLiteral("PESO_BRUTO_PRODUCAO"),
        QStringLiteral("QTDE_RECEPCAO"),
        QStringLiteral("QTDE_PECAS_RECEPCAO"),
        QStringLiteral("PESO_LIQ_RECEPCAO"),
        QStringLiteral("PESO_BRUTO_RECEPCAO"),
        QStringLiteral("DATA_SAIDA"),
        QStringLiteral("QTDE_SAIDA"),
        QStringLiteral("QTDE_PECAS_SAIDA"),
        QStringLiteral("PESO_LIQ_SAIDA"),
        QStringLiteral("PESO_BRUTO_SAIDA"),
        QStringLiteral("QUEBRA_RASTREAB_PRODUCAO"),
        QStringLiteral("SDF_PESO_LIQUIDO"),
        QStringLiteral("SDF_PESO_BRUTO"),
        QStringLiteral("SDF_QUANTIDADE"),
        QStringLiteral("SDF_QUANTIDADE_PECAS"),
    };
    return names;
}

db::FieldType movementColumnType(int column)
{
    switch (C(column)) {
    case C::DESCRICAO:
    case C::CODIGO_PRODUTO:
    case C::DESCRICAO_PRODUTO:
    case C::RASTREABILIDADE:
    case C::CERTIFICADO_SANITARIO:
    case C::SIGLA:
    case C::DESCRICAO_CAMARA:
    case C::SEQUENCIAL_ROMANEIO:
    case C::DOCUMENTO_ENTRADA:
    case C::PROCESSO_SAIDA:
    case C::QUEBRA_RASTREAB_PRODUCAO:
        return db::FieldType::Text;
    case C::DATA_ABATE:
    case C::GRUPO_DATA_PRODUCAO:
    case C::DATA_PRODUCAO:
    case C::DATA_IMPRESSA:
    case C::DATA_MOVIMENTACAO:
    case C::DATA_RECEPCAO:
    case C::DATA_SAIDA:
        return db::FieldType::Date;
    // Codes, figures, document numbers and balances are numbers; an index outside the columns is
    // Unknown.
    default:
        return column >= 0 && column < kMovementColumnCount ? db::FieldType::Number
                                                            : db::FieldType::Unknown;
    }
}

MovementRows::MovementRows() = default;
// The row count is cached; a null result gives a cursor with no rows.
MovementRows::MovementRows(std::shared_ptr<const MovementResult> result)
    : m_result(std::move(result)), m_count(m_result ? qint64(m_result->rowCount()) : 0)
{
}
MovementRows::~MovementRows() = default;
// A copy shares the result and takes over the position and balances, but starts without a scratch;
// its own is made on its first cells() call.
MovementRows::MovementRows(const MovementRows& other)
    : m_result(other.m_result), m_row(other.m_row), m_count(other.m_count),
      m_current(other.m_current)
{
    std::copy(std::begin(other.m_balance), std::end(other.m_balance), m_balance);
}
MovementRows& MovementRows::operator=(const MovementRows& other)
{
    if (this != &other) {
        m_result = other.m_result;
        m_row = other.m_row;
        m_count = other.m_count;
        m_current = other.m_current;
        std::copy(std::begin(other.m_balance), std::end(other.m_balance), m_balance);
        // The scratch holds a date pattern compiled from the old result's form and the bytes of
        // earlier cells() views, so it is dropped and rebuilt lazily.
        m_scratch.reset();
    }
    return *this;
}

QString MovementRows::columnName(int column) const
{
    // Out of range gives an empty name.
    return column >= 0 && column < kMovementColumnCount ? movementColumnNames()[column] : QString();
}

int MovementRows::columnIndex(const QString& name) const
{
    const QStringList& names = movementColumnNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void MovementRows::rewind()
{
    // Balances are not cleared here; next() clears them at a row marked partitionStart.
    m_row = -1;
    m_current = nullptr;
}

bool MovementRows::next()
{
    // Past the last row the cursor rests at m_count with no current row, so further calls keep
    // returning false.
    if (m_row + 1 >= m_count) {
        m_row = m_count;
        m_current = nullptr;
        return false;
    }
    ++m_row;
    const Row& r = m_result->row(size_t(m_row));
    m_current = &r;
    // A partition's first row restarts all four running balances.
    if (r.partitionStart)
        m_balance[0] = m_balance[1] = m_balance[2] = m_balance[3] = 0;
    // Outputs subtract, every other kind adds.
    const double sign = movementcolumns::isOutput(r.kind) ? -1.0 : 1.0;
    // SDF_PESO_LIQUIDO, SDF_PESO_BRUTO, SDF_QUANTIDADE, SDF_QUANTIDADE_PECAS.
    m_balance[0] += sign * r.figures[2];
    m_balance[1] += sign * r.figures[3];
    m_balance[2] += sign * r.figures[0];
    m_balance[3] += sign * r.figures[1];
    return true;
}

bool MovementRows::seek(qint64 row)
{
    // Out of range, the cursor rests before the first row or after the last, as next() and
    // rewind() leave it.
    if (row < 0 || row >= rowCount()) {
        m_row = row < 0 ? -1 : rowCount();
        m_current = nullptr;
        return false;
    }
    // Already there: the balances are already right.
    if (row == m_row)
        return true;
    // The following row keeps the balances incremental at the cost of one step.
    if (row == m_row + 1)
        return next();
    // Sum again from the first row of the row's balance partition.
    qint64 start = row;
    // The balances hold only sums since the partition's start, so the walk back stops there, or at
    // row 0, and next() replays up to the row. E.g. seek(7) with a partition starting at 5 sets
    // m_row to 4 and steps three times.
    while (start > 0 && !m_result->row(size_t(start)).partitionStart)
        --start;
    m_row = start - 1;
    while (m_row < row)
        next();
    return true;
}

bool MovementRows::isNull(int column) const
{
    if (!hasRow())
        return true;
    // Figures, balances and ORDEM always have a number on a row.
    if (isFigure(column) || column >= int(C::SDF_PESO_LIQUIDO) || column == int(C::ORDEM))
        return false;
    return !value(column).isValid();
}

double MovementRows::number(int column) const
{
    if (!hasRow())
        return 0;
    const Row& r = *m_current;
    // Figures, balances and ORDEM are computed without a QVariant; all other columns go through
    // value(), where a null or non-numeric value gives 0.
    if (isFigure(column))
        return figure(r, column);
    if (column >= int(C::SDF_PESO_LIQUIDO) && column < kMovementColumnCount)
        return m_balance[column - int(C::SDF_PESO_LIQUIDO)];
    if (column == int(C::ORDEM))
        return movementcolumns::ordem(r.kind);
    return value(column).toDouble();
}

QString MovementRows::text(int column) const
{
    return value(column).toString();
}

QDateTime MovementRows::dateTime(int column) const
{
    return value(column).toDateTime();
}

QVariant MovementRows::value(int column) const
{
    // No row or an unknown column gives an invalid QVariant, which callers treat as null.
    if (!hasRow() || column < 0 || column >= kMovementColumnCount)
        return {};
    const MovementResult& res = *m_result;
    const Row& r = *m_current;
    const MovementItem& it = res.items[r.item];
    const TextTable& t = res.texts;
    // kNoText marks a missing text; cut gives the text as the report shows it, which may be
    // shorter than the stored one.
    auto text = [&](std::uint32_t i, bool cut) -> QVariant {
        if (i == kNoText)
            return {};
        return cut ? t.cut(i) : t.text(i);
    };
    auto date = [&](int c) -> QVariant {
        const PackedDate p = packedDate(c);
        return p == kNullDate ? QVariant() : QVariant(toDateTime(p));
    };
    auto num = [](std::int64_t v) -> QVariant {
        return v == kNullNumber ? QVariant() : QVariant(double(v));
    };
    const bool output = movementcolumns::isOutput(r.kind);
    switch (C(column)) {
    case C::ORDEM:
        return double(movementcolumns::ordem(r.kind));
    case C::CODIGO_FAMILIA:
        return double(it.familiaQuebra);
    case C::DESCRICAO:
        return text(it.descricaoFamilia, false);
    case C::DATA_ABATE:
        return date(column);
    case C::CODIGO_PRODUTO:
        return text(it.codigoProduto, false);
    case C::DESCRICAO_PRODUTO:
        return text(it.descricaoProduto, true);
    case C::RASTREABILIDADE:
        return text(rastreabilidade(res, r), true);
    case C::CERTIFICADO_SANITARIO:
        return text(r.certificado, true);
    case C::SIGLA:
        return text(r.sigla, false);
    case C::DESCRICAO_CAMARA:
        return text(r.camara, false);
    case C::ORDEM_PRODUCAO_SAIDA_REP:
        // Only consumption rows carry a production order here; the same documento is the
        // shipping-list number on shipments and the output document on outputs.
        return r.kind == MovementKind::Consumption ? num(r.documento) : QVariant();
    case C::SEQUENCIAL_ROMANEIO:
        // The shipping-list number is given as text, and only for shipments that have one.
        return isShipment(r.kind) && r.documento != kNullNumber
                   ? QVariant(QString::number(r.documento))
                   : QVariant();
    case C::GRUPO_DATA_PRODUCAO:
    case C::DATA_PRODUCAO:
    case C::DATA_IMPRESSA:
        return date(column);
    case C::DOCUMENTO_ENTRADA: {
        // The prefix marks the entry's kind and stays even without a document number, e.g. "NF "
        // alone.
        const char* prefix = r.kind == MovementKind::ReprocessEntry ? "OP "
                             : r.kind == MovementKind::Reception    ? "NF "
                             : r.kind == MovementKind::Return       ? "BO "
                                                                    : nullptr;
        if (!prefix)
            return {};
        QString s = QLatin1String(prefix);
        if (r.documento != kNullNumber)
            s += QString::number(r.documento);
        return s;
    }
    case C::DATA_MOVIMENTACAO:
        return date(column);
    case C::PROCESSO_SAIDA:
        switch (r.kind) {
        case MovementKind::WriteOff:
            return QStringLiteral("Inventário");
        case MovementKind::Consumption:
            return QStringLiteral("Ordem Produção");
        case MovementKind::Shipment:
        case MovementKind::ReturnShipment:
            return QStringLiteral("Romaneio");
        default:
            return {};
        }
    case C::DOCUMENTO_SAIDA:
        return output ? num(r.documento) : QVariant();
    case C::DATA_RECEPCAO:
    case C::DATA_SAIDA:
        return date(column);
    // The cut code, the cut certificate and the print date in the result's date form, joined with
    // no separator.
    case C::QUEBRA_RASTREAB_PRODUCAO: {
        const std::uint32_t code = rastreabilidade(res, r);
        QString s;
        if (code != kNoText)
            s += t.cut(code);
        if (r.certificado != kNoText)
            s += t.cut(r.certificado);
        if (r.data != kNullDate)
            s += dateText(res.dateForm, r.data);
        // An empty join is null, not an empty text.
        if (s.isEmpty())
            return {};
        // The limit counts QString units, which cells() matches by counting UTF-16 units.
        return s.size() > 250 ? QVariant(s.left(250)) : QVariant(s);
    }
    case C::SDF_PESO_LIQUIDO:
    case C::SDF_PESO_BRUTO:
    case C::SDF_QUANTIDADE:
    case C::SDF_QUANTIDADE_PECAS:
        return m_balance[column - int(C::SDF_PESO_LIQUIDO)];
    default:
        // Only the figure columns reach this branch.
        return figure(r, column);
    }
}

std::int64_t MovementRows::packedDate(int column) const
{
    if (!hasRow())
        return kNullDate;
    const Row& r = *m_current;
    // Maps each date column to the packed date behind it; value(), dateParts() and cells() all
    // read dates through here.
    switch (C(column)) {
    case C::DATA_ABATE:
        return m_result->items[r.item].dataAbate;
    case C::GRUPO_DATA_PRODUCAO:
    case C::DATA_PRODUCAO:
    case C::DATA_IMPRESSA:
        return r.data;
    case C::DATA_MOVIMENTACAO:
        // Production rows move on their production date; other kinds on their second date.
        return r.kind == MovementKind::Production ? r.data : r.data2;
    case C::DATA_RECEPCAO:
        // The second date counts as reception only for entries and as output date only for
        // outputs, so each row fills at most one of them.
        return movementcolumns::isEntry(r.kind) ? r.data2 : kNullDate;
    case C::DATA_SAIDA:
        return movementcolumns::isOutput(r.kind) ? r.data2 : kNullDate;
    default:
        return kNullDate;
    }
}

bool MovementRows::dateParts(int column, db::DateTimeParts& out) const
{
    const PackedDate p = packedDate(column);
    if (p == kNullDate)
        return false;
    out = unpackDate(p);
    return true;
}

bool MovementRows::textBytes(int column, QByteArrayView& out) const
{
    // Gives the stored UTF-8 bytes of a text column without making a QString; false means the
    // caller must use value(). Null gives true with an empty view.
    if (!hasRow())
        return false;
    const MovementResult& res = *m_result;
    const Row& r = *m_current;
    const MovementItem& it = res.items[r.item];
    std::uint32_t i = kNoText;
    bool cut = false;
    // Only texts kept whole in the table qualify; texts assembled per row, such as
    // DOCUMENTO_ENTRADA or QUEBRA_RASTREAB_PRODUCAO, give false.
    switch (C(column)) {
    case C::DESCRICAO:
        i = it.descricaoFamilia;
        break;
    case C::CODIGO_PRODUTO:
        i = it.codigoProduto;
        break;
    case C::DESCRICAO_PRODUTO:
        i = it.descricaoProduto;
        cut = true;
        break;
    case C::RASTREABILIDADE:
        i = rastreabilidade(res, r);
        cut = true;
        break;
    case C::CERTIFICADO_SANITARIO:
        i = r.certificado;
        cut = true;
        break;
    case C::SIGLA:
        i = r.sigla;
        break;
    case C::DESCRICAO_CAMARA:
        i = r.camara;
        break;
    default:
        return false;
    }
    if (i == kNoText) {
        out = QByteArrayView();
        return true;
    }
    // A text longer than the report's cut is shown cut: value() gives it.
    if (cut && res.texts.cut(i).size() != res.texts.text(i).size())
        return false;
    // The view points into the shared result, which this cursor keeps alive.
    const std::string& b = res.texts.bytes(i);
    out = QByteArrayView(b.data(), qsizetype(b.size()));
    return true;
}

} // namespace norva::report

namespace norva::report {

namespace {

// What a text's UTF-8 bytes hold, found in one pass: false when they need
// repair for an output (outputText), which the slow path then makes.
bool scanText(QByteArrayView b, MovementCell& cell)
{
    // Finds, in one pass, whether the bytes can be output as they are, whether a CSV cell needs
    // quotes, and how many UTF-16 units they make.
    bool ascii = true;
    bool quotes = false;
    for (const char ch : b) {
        const auto u = static_cast<unsigned char>(ch);
        // Control characters other than tab, LF and CR need repair.
        if (u < 0x20) {
            if (ch != '\t' && ch != '\n' && ch != '\r')
                return false;
            // LF and CR make a cell need quotes; tab does not.
            quotes = quotes || ch != '\t';
        } else if (ch == ',' || ch == '"') {
            quotes = true;
        } else if (u >= 0x80) {
            ascii = false;
        }
    }
    // For ASCII each byte is one unit.
    qsizetype units = b.size();
    if (!ascii) {
        QByteArray repaired;
        // When repairOutputUtf8 reports a repair, the bytes must go through the slow path.
        if (repairOutputUtf8(b, repaired))
            return false;
        // Valid UTF-8: one unit per character, two for one beyond the BMP.
        units = 0;
        // E.g. "Câmara" is 7 bytes: â takes two, its continuation byte counts nothing, giving 6
        // units.
        for (const char ch : b) {
            const auto u = static_cast<unsigned char>(ch);
            units += (u & 0xC0) != 0x80 ? 1 : 0;
            units += u >= 0xF0 ? 1 : 0;
        }
    }
    cell.kind = MovementCell::Text;
    cell.needsQuotes = quotes;
    // The cell only views the bytes: they must outlive its use.
    cell.text = b;
    cell.textLength = units;
    return true;
}

} // namespace

// The date pattern of QUEBRA_RASTREAB_PRODUCAO compiled once: literal UTF-8
// pieces and the slots of the year, month, day, hour, minute and second, as
// dateText() fills them.
struct DatePattern
{
    struct Piece
    {
        std::string literal; // when slot < 0
        int slot = -1;       // 0 year ... 5 second
        int width = 0;
    };
    std::vector<Piece> pieces;
    bool usable = false; // false: the pattern is left to dateText()
    // The date's text is ASCII without a comma, quote or control character:
    // one unit per byte, and it never makes a CSV cell need quotes.
    bool plain = true;

    explicit DatePattern(const QString& form)
    {
        // Each token is replaced where dateText() finds it, by a run of a
        // private character standing for its digits: digits and these
        // characters are alike in that a token is never found inside them.
        static const struct
        {
            const char* token;
            int width;
        } tokens[] = {{"YYYY", 4}, {"MM", 2}, {"DD", 2}, {"HH", 2}, {"MI", 2}, {"SS", 2}};
        // Six private-use characters, one per token, mark the digit slots.
        const char16_t base = 0xE000;
        // A form already holding a marker character would be misread, so the pattern stays
        // unusable and pieces stay empty.
        for (const QChar c : form)
            if (c.unicode() >= base && c.unicode() < base + 6)
                return;
        // Tokens are replaced in dateText()'s order and at their first occurrence only, so the
        // slots land where dateText() puts its digits; e.g. "MMM" becomes a month slot followed by
        // a literal M in both.
        QString marked = form;
        for (int k = 0; k < 6; ++k) {
            const QLatin1String token(tokens[k].token);
            const qsizetype at = marked.indexOf(token);
            if (at >= 0)
                marked.replace(at, token.size(), QString(tokens[k].width, QChar(base + k)));
        }
        QString literal;
        // Closes the pending literal; a literal that outputText() would change leaves the pattern
        // unusable, as its bytes could not be appended as they are.
        const auto endLiteral = [&] {
            if (literal.isEmpty())
                return true;
            if (outputText(literal) != literal)
                return false;
            pieces.push_back({literal.toStdString(), -1, 0});
            // One character outside printable ASCII, or a comma or quote, makes the whole pattern
            // not plain.
            for (const QChar ch : literal)
                plain = plain && ch.unicode() >= 0x20 && ch.unicode() < 0x7F && ch != u',' &&
                        ch != u'"';
            literal.clear();
            return true;
        };
        // E.g. "DD/MM/YYYY" becomes day (2), "/", month (2), "/", year (4).
        for (qsizetype i = 0; i < marked.size();) {
            const char16_t c = marked[i].unicode();
            if (c >= base && c < base + 6) {
                if (!endLiteral())
                    return;
                const int k = c - base;
                pieces.push_back({{}, k, tokens[k].width});
                // A marker always stands as a run of its token's width, so the whole run is
                // skipped at once.
                i += tokens[k].width;
            } else {
                literal += marked[i++];
            }
        }
        // The trailing literal decides usability as well.
        usable = endLiteral();
    }

    // Appends the date's text; false when a part does not fit its slot.
    bool append(const db::DateTimeParts& d, std::string& out) const
    {
        const int parts[6] = {d.year, d.month, d.day, d.hour, d.minute, d.second};
        for (const Piece& p : pieces) {
            if (p.slot < 0) {
                out += p.literal;
                continue;
            }
            int v = parts[p.slot];
            // A value too large for its width, or negative, gives false so the caller falls back
            // to dateText(), which does not cut a number to its width.
            if (v < 0 || v >= (p.width == 4 ? 10000 : 100))
                return false;
            char digits[4];
            // Digits are written right to left, so month 3 at width 2 gives "03".
            for (int i = p.width - 1; i >= 0; --i, v /= 10)
                digits[i] = char('0' + v % 10);
            out.append(digits, size_t(p.width));
        }
        return true;
    }
};

// Per-cursor working memory of cells(): a buffer for the texts built for a row, where each one
// starts, and a cache of scans by text index.
struct MovementRows::CellScratch
{
    explicit CellScratch(const QString& dateForm) : datePattern(dateForm) { texts.reserve(4096); }
    DatePattern datePattern;
    // Cleared at the start of each cells() call, so views into it last only until the next call on
    // the same cursor.
    std::string texts; // the row's texts built by cells()
    struct Built
    {
        int column;
        // Where the column's bytes begin in texts; they run to the next entry's offset or to the
        // end.
        size_t offset;
        bool scanned = false; // the cell is set but for its view of the bytes
    };
    std::vector<Built> built;
    // What scanText() found in each text of the table, kept because the
    // same texts (products, chambers, codes) come back row after row.
    struct Scan
    {
        std::uint32_t units = 0;
        enum : std::uint8_t
        {
            Unknown,
            Slow,
            Clean,
            Quoted
        } state = Unknown;
    };
    // Indexed by text-table index, sized to the table on first need.
    std::vector<Scan> scans;
};

MovementRows::CellScratch& MovementRows::scratch() const
{
    // Built on first use from the result's date form; cells() calls this only with a current row,
    // so m_result is set.
    if (!m_scratch)
        m_scratch = std::make_unique<CellScratch>(m_result->dateForm);
    return *m_scratch;
}

// Fills kMovementColumnCount cells for the current row. Stored texts that are whole and need no
// repair are viewed in the shared table; the rest are built in the scratch, through value() and
// outputText() where cutting or repair is needed.
void MovementRows::cells(MovementCell* out) const
{
    // No row: every cell is Null.
    if (!hasRow()) {
        std::fill(out, out + kMovementColumnCount, MovementCell());
        return;
    }
    CellScratch& sc = scratch();
    // Resets the row's built texts; views handed out by the previous call into this buffer end
    // here.
    sc.texts.clear();
    sc.built.clear();
    const MovementResult& res = *m_result;
    const Row& r = *m_current;
    const MovementItem& it = res.items[r.item];
    const TextTable& t = res.texts;
    const bool output = movementcolumns::isOutput(r.kind);
    const bool entry = movementcolumns::isEntry(r.kind);

    const auto setNull = [&](C c) { out[int(c)] = MovementCell(); };
    const auto setNumber = [&](C c, double v) {
        MovementCell& cell = out[int(c)];
        cell = MovementCell();
        cell.kind = MovementCell::Number;
        cell.number = v;
    };
    // A document number only when the kind uses it and one is present.
    const auto setDocument = [&](C c, bool has) {
        if (has && r.documento != kNullNumber)
            setNumber(c, double(r.documento));
        else
            setNull(c);
    };
    // A null packed date gives a Null cell.
    const auto setDate = [&](C c, PackedDate p) {
        MovementCell& cell = out[int(c)];
        cell = MovementCell();
        if (p != kNullDate) {
            cell.kind = MovementCell::Date;
            cell.date = unpackDate(p);
        }
    };
    // A text built here: its bytes go to the scratch and its view is set
    // once the row is complete (the scratch may grow meanwhile).
    const auto beginBuilt = [&](C c) {
        out[int(c)] = MovementCell();
        // Whatever is appended to texts after this, until the next beginBuilt, belongs to column
        // c, so a built text must be appended right after its call.
        sc.built.push_back({int(c), sc.texts.size()});
    };
    // The value as value() gives it, made an output text.
    const auto setFromValue = [&](C c) {
        // value() cuts the text and outputText() repairs it, which is why this path takes cut and
        // slow texts.
        const QVariant v = value(int(c));
        if (!v.isValid()) {
            setNull(c);
            return;
        }
        beginBuilt(c);
        sc.texts += outputText(v.toString()).toStdString();
    };
    const auto scanOf = [&](std::uint32_t i) -> const CellScratch::Scan& {
        // Grows the cache to the table's size the first time an index falls outside it.
        if (i >= sc.scans.size())
            sc.scans.resize(t.size());
        CellScratch::Scan& scan = sc.scans[i];
        // Each text is scanned at most once per cursor; later rows reuse the result.
        if (scan.state == CellScratch::Scan::Unknown) {
            const std::string& b = t.bytes(i);
            MovementCell probe;
            if (!scanText(QByteArrayView(b.data(), qsizetype(b.size())), probe)) {
                scan.state = CellScratch::Scan::Slow;
            } else {
                scan.state =
                    probe.needsQuotes ? CellScratch::Scan::Quoted : CellScratch::Scan::Clean;
                scan.units = std::uint32_t(probe.textLength);
            }
        }
        return scan;
    };
    // Fast path: the cell views the table's bytes directly with the cached quotes flag and length,
    // and nothing is copied.
    const auto setText = [&](C c, std::uint32_t i, bool cut) {
        if (i == kNoText) {
            setNull(c);
            return;
        }
        // A text the report cuts must be shortened, which the bytes cannot do.
        if (cut && t.cut(i).size() != t.text(i).size()) {
            setFromValue(c);
            return;
        }
        const std::string& b = t.bytes(i);
        const QByteArrayView view(b.data(), qsizetype(b.size()));
        const CellScratch::Scan& scan = scanOf(i);
        // Bytes needing repair go through outputText().
        if (scan.state == CellScratch::Scan::Slow) {
            setFromValue(c);
            return;
        }
        MovementCell& cell = out[int(c)];
        cell = MovementCell();
        cell.kind = MovementCell::Text;
        cell.needsQuotes = scan.state == CellScratch::Scan::Quoted;
        cell.text = view;
        cell.textLength = scan.units;
    };
    const auto appendNumber = [&](std::int64_t v) {
        // 24 bytes are enough for any 64-bit integer, sign included.
        char buf[24];
        const auto res = std::to_chars(buf, buf + sizeof buf, v);
        sc.texts.append(buf, size_t(res.ptr - buf));
    };

    // Every column is set in column order, so no cell keeps a value from an earlier row.
    setNumber(C::ORDEM, movementcolumns::ordem(r.kind));
    setNumber(C::CODIGO_FAMILIA, double(it.familiaQuebra));
    setText(C::DESCRICAO, it.descricaoFamilia, false);
    setDate(C::DATA_ABATE, it.dataAbate);
    setText(C::CODIGO_PRODUTO, it.codigoProduto, false);
    setText(C::DESCRICAO_PRODUTO, it.descricaoProduto, true);
    const std::uint32_t code = rastreabilidade(res, r);
    setText(C::RASTREABILIDADE, code, true);
    setText(C::CERTIFICADO_SANITARIO, r.certificado, true);
    setText(C::SIGLA, r.sigla, false);
    setText(C::DESCRICAO_CAMARA, r.camara, false);
    setDocument(C::ORDEM_PRODUCAO_SAIDA_REP, r.kind == MovementKind::Consumption);
    // Built only for shipments that have a number, as value() gives it.
    if (isShipment(r.kind) && r.documento != kNullNumber) {
        beginBuilt(C::SEQUENCIAL_ROMANEIO);
        appendNumber(r.documento);
    } else {
        setNull(C::SEQUENCIAL_ROMANEIO);
    }
    setDate(C::GRUPO_DATA_PRODUCAO, r.data);
    setDate(C::DATA_PRODUCAO, r.data);
    setDate(C::DATA_IMPRESSA, r.data);
    {
        const char* prefix = r.kind == MovementKind::ReprocessEntry ? "OP "
                             : r.kind == MovementKind::Reception    ? "NF "
                             : r.kind == MovementKind::Return       ? "BO "
                                                                    : nullptr;
        if (prefix) {
            beginBuilt(C::DOCUMENTO_ENTRADA);
            // The prefix and the number are appended together, forming a single built text.
            sc.texts += prefix;
            if (r.documento != kNullNumber)
                appendNumber(r.documento);
        } else {
            setNull(C::DOCUMENTO_ENTRADA);
        }
    }
    setDate(C::DATA_MOVIMENTACAO, r.kind == MovementKind::Production ? r.data : r.data2);
    {
        const char* processo = r.kind == MovementKind::WriteOff      ? "Inventário"
                               : r.kind == MovementKind::Consumption ? "Ordem Produção"
                               : isShipment(r.kind)                  ? "Romaneio"
                                                                     : nullptr;
        if (processo) {
            beginBuilt(C::PROCESSO_SAIDA);
            sc.texts += processo;
        } else {
            setNull(C::PROCESSO_SAIDA);
        }
    }
    setDocument(C::DOCUMENTO_SAIDA, output);
    setDate(C::DATA_RECEPCAO, entry ? r.data2 : kNullDate);
    // Each figure column gets its kind's sum or 0, as figure() chooses.
    for (int c = int(C::QTDE_PRODUCAO); c <= int(C::PESO_BRUTO_RECEPCAO); ++c)
        setNumber(C(c), figure(r, c));
    setDate(C::DATA_SAIDA, output ? r.data2 : kNullDate);
    for (int c = int(C::QTDE_SAIDA); c <= int(C::PESO_BRUTO_SAIDA); ++c)
        setNumber(C(c), figure(r, c));
    {
        // The code, the certificate and the print date joined, as value()
        // joins them, when no part is cut and the whole stays within 250
        // characters; value() makes the rest.
        // Known parts give the cell without scanning the joined bytes: their
        // scans are kept, and a plain date adds one unit per byte.
        const size_t start = sc.texts.size();
        // known: every part's scan is cached and clean; quoted: some part needs quotes; units: the
        // running UTF-16 length.
        bool known = true, quoted = false;
        qsizetype units = 0;
        // Appends one part to the scratch; false when the part is cut, as only value() can join
        // cut parts.
        const auto part = [&](std::uint32_t i) {
            if (i == kNoText)
                return true;
            if (t.cut(i).size() != t.text(i).size())
                return false;
            const CellScratch::Scan& scan = scanOf(i);
            known = known && scan.state != CellScratch::Scan::Slow;
            quoted = quoted || scan.state == CellScratch::Scan::Quoted;
            units += qsizetype(scan.units);
            sc.texts += t.bytes(i);
            return true;
        };
        // The parts are appended tentatively from start; every failing path below resizes the
        // buffer back.
        bool fast = part(code) && part(r.certificado);
        if (fast && r.data != kNullDate) {
            const size_t before = sc.texts.size();
            // The compiled pattern writes the same text dateText() would; when it is unusable or a
            // value does not fit, value() makes the cell.
            fast = sc.datePattern.usable && sc.datePattern.append(unpackDate(r.data), sc.texts);
            known = known && sc.datePattern.plain;
            units += qsizetype(sc.texts.size() - before);
        }
        MovementCell& cell = out[int(C::QUEBRA_RASTREAB_PRODUCAO)];
        cell = MovementCell();
        // With every part known, the cell needs no scan: its length and quotes come from the
        // cached scans and the date's byte count.
        if (fast && known) {
            cell.kind = MovementCell::Text;
            cell.needsQuotes = quoted;
            cell.textLength = units;
            // Over 250 units, value() cuts the text.
            fast = units <= 250;
        } else if (fast) {
            // Some part's scan is not known clean, so the joined bytes are scanned as a whole.
            const QByteArrayView joined(sc.texts.data() + start,
                                        qsizetype(sc.texts.size() - start));
            fast = scanText(joined, cell) && cell.textLength <= 250;
        }
        // An empty join is Null, as value() gives it.
        if (fast && cell.textLength == 0) {
            sc.texts.resize(start);
            setNull(C::QUEBRA_RASTREAB_PRODUCAO);
        } else if (fast) {
            // Marked scanned: the final loop only sets the view.
            sc.built.push_back({int(C::QUEBRA_RASTREAB_PRODUCAO), start, true});
        } else {
            sc.texts.resize(start);
            // Slow path: setFromValue() begins its text at start, where the tentative bytes were
            // removed.
            setFromValue(C::QUEBRA_RASTREAB_PRODUCAO);
        }
    }
    // The balances as next() left them for this row.
    for (int k = 0; k < 4; ++k)
        setNumber(C(int(C::SDF_PESO_LIQUIDO) + k), m_balance[k]);

    // The built texts' views, now that the scratch holds them all.
    // Each begins where the one before it ends.
    for (size_t k = 0; k < sc.built.size(); ++k) {
        // Offsets are recorded in append order, so each text's end is the next one's start.
        const size_t from = sc.built[k].offset;
        const size_t to = k + 1 < sc.built.size() ? sc.built[k + 1].offset : sc.texts.size();
        MovementCell& cell = out[sc.built[k].column];
        const QByteArrayView bytes(sc.texts.data() + from, qsizetype(to - from));
        // Scanned cells already have kind, quotes and length; the others are scanned here.
        if (sc.built[k].scanned)
            cell.text = bytes;
        else if (!scanText(bytes, cell)) // texts made by outputText() are clean
            cell.kind = MovementCell::Null;
    }
}

} // namespace norva::report
