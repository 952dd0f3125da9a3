#include "movementrows.h"

#include "movementengine.h"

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
    const int first = int(C::QTDE_PRODUCAO);
    int block;
    int index;
    if (column >= int(C::QTDE_SAIDA)) {
        block = 2;
        index = column - int(C::QTDE_SAIDA);
    } else {
        block = (column - first) / 4;
        index = (column - first) % 4;
    }
    const int kindBlock =
        movementcolumns::isOutput(r.kind) ? 2 : (movementcolumns::isEntry(r.kind) ? 1 : 0);
    return block == kindBlock ? r.figures[index] : 0.0;
}

bool isFigure(int column)
{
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
    const bool formatted = r.kind == MovementKind::Production || isShipment(r.kind);
    return formatted ? it.rastreabFormatada : it.rastreabilidade;
}

QString dateText(const QString& form, PackedDate p)
{
    const db::DateTimeParts d = unpackDate(p);
    QString out = form;
    auto put = [&](QLatin1String token, int value, int width) {
        const qsizetype at = out.indexOf(token);
        if (at >= 0)
            out.replace(at, token.size(),
                        QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')));
    };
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
    default:
        return column >= 0 && column < kMovementColumnCount ? db::FieldType::Number
                                                            : db::FieldType::Unknown;
    }
}

MovementRows::MovementRows() = default;
MovementRows::MovementRows(std::shared_ptr<const MovementResult> result)
    : m_result(std::move(result))
{
}
MovementRows::~MovementRows() = default;
MovementRows::MovementRows(const MovementRows&) = default;
MovementRows& MovementRows::operator=(const MovementRows&) = default;

QString MovementRows::columnName(int column) const
{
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

qint64 MovementRows::rowCount() const
{
    return m_result ? qint64(m_result->rowCount()) : 0;
}

bool MovementRows::hasRow() const
{
    return m_row >= 0 && m_row < rowCount();
}

void MovementRows::rewind()
{
    m_row = -1;
}

bool MovementRows::next()
{
    if (m_row + 1 >= rowCount()) {
        m_row = rowCount();
        return false;
    }
    ++m_row;
    const Row& r = m_result->row(size_t(m_row));
    if (r.partitionStart)
        m_balance[0] = m_balance[1] = m_balance[2] = m_balance[3] = 0;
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
    if (row < 0 || row >= rowCount()) {
        m_row = row < 0 ? -1 : rowCount();
        return false;
    }
    if (row == m_row)
        return true;
    if (row == m_row + 1)
        return next();
    // Sum again from the first row of the row's balance partition.
    qint64 start = row;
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
    if (isFigure(column) || column >= int(C::SDF_PESO_LIQUIDO) || column == int(C::ORDEM))
        return false;
    return !value(column).isValid();
}

double MovementRows::number(int column) const
{
    if (!hasRow())
        return 0;
    const Row& r = m_result->row(size_t(m_row));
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
    if (!hasRow() || column < 0 || column >= kMovementColumnCount)
        return {};
    const MovementResult& res = *m_result;
    const Row& r = res.row(size_t(m_row));
    const MovementItem& it = res.items[r.item];
    const TextTable& t = res.texts;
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
        return r.kind == MovementKind::Consumption ? num(r.documento) : QVariant();
    case C::SEQUENCIAL_ROMANEIO:
        return isShipment(r.kind) && r.documento != kNullNumber
                   ? QVariant(QString::number(r.documento))
                   : QVariant();
    case C::GRUPO_DATA_PRODUCAO:
    case C::DATA_PRODUCAO:
    case C::DATA_IMPRESSA:
        return date(column);
    case C::DOCUMENTO_ENTRADA: {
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
    case C::QUEBRA_RASTREAB_PRODUCAO: {
        const std::uint32_t code = rastreabilidade(res, r);
        QString s;
        if (code != kNoText)
            s += t.cut(code);
        if (r.certificado != kNoText)
            s += t.cut(r.certificado);
        if (r.data != kNullDate)
            s += dateText(res.dateForm, r.data);
        if (s.isEmpty())
            return {};
        return s.size() > 250 ? QVariant(s.left(250)) : QVariant(s);
    }
    case C::SDF_PESO_LIQUIDO:
    case C::SDF_PESO_BRUTO:
    case C::SDF_QUANTIDADE:
    case C::SDF_QUANTIDADE_PECAS:
        return m_balance[column - int(C::SDF_PESO_LIQUIDO)];
    default:
        return figure(r, column);
    }
}

std::int64_t MovementRows::packedDate(int column) const
{
    if (!hasRow())
        return kNullDate;
    const Row& r = m_result->row(size_t(m_row));
    switch (C(column)) {
    case C::DATA_ABATE:
        return m_result->items[r.item].dataAbate;
    case C::GRUPO_DATA_PRODUCAO:
    case C::DATA_PRODUCAO:
    case C::DATA_IMPRESSA:
        return r.data;
    case C::DATA_MOVIMENTACAO:
        return r.kind == MovementKind::Production ? r.data : r.data2;
    case C::DATA_RECEPCAO:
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
    if (!hasRow())
        return false;
    const MovementResult& res = *m_result;
    const Row& r = res.row(size_t(m_row));
    const MovementItem& it = res.items[r.item];
    std::uint32_t i = kNoText;
    bool cut = false;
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
    const std::string& b = res.texts.bytes(i);
    out = QByteArrayView(b.data(), qsizetype(b.size()));
    return true;
}

} // namespace norva::report
