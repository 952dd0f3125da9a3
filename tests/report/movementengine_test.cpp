// Grouping, sums, balances and order of the movement report in memory,
// without a database.

#include "csvexport.h"
#include "movementengine.h"
#include "movementrows.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace norva;
using namespace norva::report;

namespace {

PackedDate day(int d, int h = 0)
{
    db::DateTimeParts p;
    p.year = 2026;
    p.month = 3;
    p.day = d;
    p.hour = h;
    return packDate(p);
}

class Engine : public ::testing::Test
{
protected:
    MovementEngine e{MovementEngine::Options{true}};

    std::uint32_t t(const char* s) { return e.texts().intern(QString::fromUtf8(s)); }

    void item(std::int64_t id, const char* code, const char* product = "0000000100")
    {
        MovementItem it;
        it.id = id;
        it.familiaQuebra = 10;
        it.codigoFamilia = 10;
        it.familiaNull = false;
        it.dataAbate = day(1);
        it.rastreabilidade = code ? t(code) : kNoText;
        it.rastreabFormatada = it.rastreabilidade;
        it.siglaTabela = t("MI");
        it.siglaItem = t("MI");
        it.codigoProduto = t(product);
        it.descricaoProduto = t("100 - Produto");
        it.descricaoFamilia = t("Família");
        e.addItem(it);
    }

    void move(MovementKind kind, std::int64_t itemId, PackedDate data, double qty,
              PackedDate data2 = kNullDate, std::int64_t camara = kNullNumber,
              std::int64_t doc = kNullNumber)
    {
        MovementInput m;
        m.kind = kind;
        m.item = itemId;
        m.camara = camara;
        m.documento = doc;
        m.quantidade = qty;
        m.pecas = qty * 2;
        m.peso = qty * 10.25;
        m.pesoBruto = qty * 11;
        m.data = data;
        m.data2 = data2;
        e.addMovement(m);
    }

    // Column values of every row, one text per row.
    QStringList rows(std::initializer_list<MovementColumn> columns)
    {
        MovementRows r(e.finish());
        QStringList out;
        while (r.next()) {
            QStringList cells;
            for (MovementColumn c : columns) {
                const QVariant v = r.value(c);
                cells << (v.isValid() ? v.toString() : QStringLiteral("-"));
            }
            out << cells.join(u'|');
        }
        return out;
    }
};

} // namespace

TEST_F(Engine, GroupsSumsAndKeepsWhatMoved)
{
    item(1, "R1");
    move(MovementKind::Production, 1, day(10, 8), 1);
    move(MovementKind::Production, 1, day(10, 8), 1); // same group
    move(MovementKind::Production, 1, day(10, 9), 0); // nothing moved: dropped
    move(MovementKind::Shipment, 1, day(10, 8), 1, day(20), kNullNumber, 50);
    using C = MovementColumn;
    EXPECT_EQ(rows({C::ORDEM, C::QTDE_PRODUCAO, C::QTDE_PECAS_PRODUCAO, C::PESO_LIQ_PRODUCAO,
                    C::QTDE_SAIDA, C::SEQUENCIAL_ROMANEIO, C::DOCUMENTO_SAIDA, C::SDF_QUANTIDADE,
                    C::SDF_PESO_LIQUIDO}),
              (QStringList{"1|2|4|20.5|0|-|-|2|20.5", "2|0|0|0|1|50|50|1|10.25"}));
}

TEST_F(Engine, BalancesRestartPerPartitionAndSeekGivesTheSame)
{
    e.addChamber(11, t("1 - A"), t("1 - A"));
    item(1, "R1");
    item(2, "R2");
    for (int h = 8; h < 12; ++h)
        move(MovementKind::Production, 1, day(10, 8), 1 + h, kNullDate, 11);
    move(MovementKind::Production, 2, day(10, 8), 5, kNullDate, 11);
    move(MovementKind::WriteOff, 2, day(10, 8), 1, day(12, 18), 11);
    MovementRows r(e.finish());
    QList<double> forward;
    while (r.next())
        forward << r.number(int(MovementColumn::SDF_QUANTIDADE));
    EXPECT_EQ(forward, (QList<double>{42, 5, 4}));
    ASSERT_TRUE(r.seek(2));
    EXPECT_EQ(r.number(int(MovementColumn::SDF_QUANTIDADE)), 4);
    ASSERT_TRUE(r.seek(0));
    EXPECT_EQ(r.number(int(MovementColumn::SDF_QUANTIDADE)), 42);
    EXPECT_FALSE(r.seek(3));
    EXPECT_FALSE(r.hasRow());
}

TEST_F(Engine, TextsByTheirBytesNullsLast)
{
    // Chamber texts: "1 - b" < "1 - é" (0xC3) and the box without chamber
    // " - NÃO ENDEREÇADO" first (a blank); traceability codes "B" < "a" <
    // none.
    e.addChamber(11, t("1 - b"), t("1 - b"));
    e.addChamber(12, t("1 - é"), t("1 - é"));
    item(1, "a");
    item(2, "B");
    item(3, nullptr);
    move(MovementKind::Production, 1, day(10), 1, kNullDate, 12);
    move(MovementKind::Production, 1, day(10), 1, kNullDate, 11);
    move(MovementKind::Production, 3, day(10), 1, kNullDate, 11);
    move(MovementKind::Production, 2, day(10), 1, kNullDate, 11);
    move(MovementKind::Production, 1, day(10), 1);
    using C = MovementColumn;
    EXPECT_EQ(rows({C::DESCRICAO_CAMARA, C::RASTREABILIDADE}),
              (QStringList{" - NÃO ENDEREÇADO|a", "1 - b|B", "1 - b|a", "1 - b|-", "1 - é|a"}));
}

TEST_F(Engine, MovementsOfItemsNotListedAreDropped)
{
    item(1, "R1");
    move(MovementKind::Production, 1, day(10), 1);
    move(MovementKind::Production, 2, day(10), 1); // its item was filtered out
    EXPECT_EQ(rows({MovementColumn::QTDE_PRODUCAO}).size(), 1);
}

TEST_F(Engine, EntryDocumentsAndDatesOfEachKind)
{
    item(1, "R1");
    e.setDateSample(QStringLiteral("x03/02/2001 04:05:06"));
    move(MovementKind::Reception, 1, day(10, 8), 1, day(11, 15), kNullNumber, 5001);
    move(MovementKind::ReprocessEntry, 1, day(10, 8), 1, day(11, 9), kNullNumber, 7);
    move(MovementKind::Return, 1, day(10, 8), 1, day(11, 9), kNullNumber, kNullNumber);
    using C = MovementColumn;
    EXPECT_EQ(rows({C::ORDEM, C::DOCUMENTO_ENTRADA, C::DATA_RECEPCAO, C::QTDE_RECEPCAO,
                    C::QUEBRA_RASTREAB_PRODUCAO}),
              (QStringList{"1|NF 5001|2026-03-11T00:00:00.000|1|R110/03/2026 08:00:00",
                           "1|OP 7|2026-03-11T00:00:00.000|1|R110/03/2026 08:00:00",
                           "3|BO |2026-03-11T00:00:00.000|1|R110/03/2026 08:00:00"}));
}

// The CSV writer formats the cells itself (no QDateTime or QString per
// cell): every cell must read as csvValue() of the cursor's value, quoted
// the same way, for texts with separators and quotes, dates with and
// without a time, fractions, negative balances and a balance that sums to
// nearly zero.
TEST_F(Engine, CsvCellsEqualTheCursorValues)
{
    item(1, "R,1");
    item(2, "R\"2\"");
    move(MovementKind::Production, 1, day(10, 8), 0.1);
    move(MovementKind::Production, 1, day(10, 9), 0.2);
    move(MovementKind::Shipment, 1, day(10, 9), 0.3, day(20), kNullNumber, 50);
    move(MovementKind::Production, 2, day(11), 2.5);
    move(MovementKind::WriteOff, 2, day(11), 3.75, day(21, 23), 7, 9);
    const auto result = e.finish();

    MovementRows r(result);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    EXPECT_EQ(writeCsv(r, buf), 5);
    const QStringList lines = QString::fromUtf8(buf.data()).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 7); // header, five rows, the empty text after the last
    MovementRows expected(result);
    for (int line = 1; expected.next(); ++line) {
        QStringList cells;
        for (int c = 0; c < expected.columnCount(); ++c) {
            QString s = csvValue(expected.value(c));
            if (s.contains(u',') || s.contains(u'"'))
                s = u'"' + s.replace(u'"', QStringLiteral("\"\"")) + u'"';
            cells << s;
        }
        EXPECT_EQ(lines[line], cells.join(u',')) << line;
    }
    EXPECT_TRUE(buf.data().contains(",\"R,1\","));
    EXPECT_TRUE(buf.data().contains(",\"R\"\"2\"\"\","));
    EXPECT_TRUE(buf.data().contains(",2026-03-10 08:00:00,"));
    EXPECT_TRUE(buf.data().contains(",2026-03-11,"));
}

// The partition keys packed into two words order, group and split the
// balances exactly as the four-word keys: the same CSV from a mixed fixture
// with null codes, chambers, certificates and print dates, several families,
// products and kinds, and dates a year apart.
namespace {

// The CSV of a mixed fixture of `movements` movements, and its figures.
QByteArray mixedFixtureCsv(MovementEngine::Options options, int movements)
{
    {
        MovementEngine e(options);
        auto t = [&](const QString& s) { return e.texts().intern(s); };
        e.addChamber(11, t(QStringLiteral("1 - A")), t(QStringLiteral("1 - A")));
        e.addChamber(12, t(QStringLiteral("2 - é")), t(QStringLiteral("2 - é")));
        for (int i = 1; i <= 40; ++i) {
            MovementItem it;
            it.id = 1000 + i;
            it.familiaQuebra = i % 3 == 0 ? 0 : 10 + i % 3;
            it.codigoFamilia = it.familiaQuebra;
            it.familiaNull = i % 7 == 0;
            it.dataAbate = i % 5 == 0 ? kNullDate : day(1 + i % 9);
            it.rastreabilidade = i % 6 == 0 ? kNoText : t(QStringLiteral("R%1").arg(i % 13));
            it.rastreabFormatada =
                it.rastreabilidade == kNoText ? kNoText : t(QStringLiteral("F-%1").arg(i % 11));
            it.siglaTabela = t(QStringLiteral("MI"));
            it.siglaItem = t(i % 2 ? QStringLiteral("MI") : QStringLiteral("ME"));
            it.codigoProduto = t(QStringLiteral("%1").arg(100 + i % 4, 10, 10, QChar(u'0')));
            it.descricaoProduto = t(QStringLiteral("Produto %1").arg(i % 4));
            it.descricaoFamilia = t(QStringLiteral("Família %1").arg(i % 3));
            e.addItem(it);
        }
        std::uint32_t seed = 7;
        auto next = [&](std::uint32_t below) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % below;
        };
        const MovementKind kinds[] = {MovementKind::Production, MovementKind::ReprocessEntry,
                                      MovementKind::Reception,  MovementKind::Return,
                                      MovementKind::WriteOff,   MovementKind::Consumption,
                                      MovementKind::Shipment,   MovementKind::ReturnShipment};
        for (int m = 0; m < movements; ++m) {
            MovementInput in;
            in.kind = kinds[next(8)];
            in.item = 1001 + next(40);
            in.camara = next(4) == 0 ? kNullNumber : 11 + next(3); // 13: no such chamber
            in.documento = next(5) == 0 ? kNullNumber : next(6);
            in.quantidade = next(4);
            in.pecas = next(3);
            // Tenths have no exact binary form: a group's sum depends on the
            // order its weights are added in.
            in.peso = next(1000) / 10.0;
            in.pesoBruto = in.peso + 1;
            in.data = kNullDate;
            if (next(20) != 0) {
                db::DateTimeParts p;
                p.year = 2025 + int(next(2));
                p.month = 3;
                p.day = 1 + int(next(3));
                p.hour = int(next(3));
                in.data = packDate(p);
            }
            in.data2 = next(3) == 0 ? kNullDate : day(10 + next(5));
            in.certificado = next(4) == 0 ? kNoText : t(QStringLiteral("C%1").arg(next(5)));
            in.siglaConsumo = t(QStringLiteral("MI"));
            e.addMovement(in);
        }
        MovementRows r(e.finish());
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        writeCsv(r, buf);
        // And every figure to the last bit, which the CSV's six decimals hide.
        QByteArray out = buf.data();
        r.rewind();
        while (r.next())
            for (int c = int(MovementColumn::QTDE_PRODUCAO); c < r.columnCount(); ++c)
                if (r.columnType(c) == db::FieldType::Number)
                    out += QByteArray::number(r.number(c), 'g', 17) + ' ';
        return out;
    }
}

} // namespace

TEST(EngineKeys, PackedKeysGiveTheSameRowsAsTheWideOnes)
{
    const QByteArray packed = mixedFixtureCsv({true, true}, 3000);
    EXPECT_GT(packed.count('\n'), 500);
    EXPECT_EQ(packed, mixedFixtureCsv({true, false}, 3000));
}

// A read of more than one store block: the packed sort array is made ahead
// on another thread while the movements are settled.
TEST(EngineKeys, LongReadPackedKeysGiveTheSameRowsAsTheWideOnes)
{
    const int movements = int(BlockVector<MovementResult::Row>::kBlock) + 4000;
    const QByteArray packed = mixedFixtureCsv({true, true}, movements);
    EXPECT_GT(packed.count('\n'), 1000);
    EXPECT_EQ(packed, mixedFixtureCsv({true, false}, movements));
}

// Blocks are made ahead on another thread while the current one fills:
// every value stays where it was put, across blocks, after truncating and
// growing again.
TEST(EngineStore, BlocksMadeAheadKeepEveryValue)
{
    using V = BlockVector<std::uint64_t>;
    V v;
    const size_t n = 3 * V::kBlock + 5;
    for (size_t i = 0; i < n; ++i)
        v.push_back(i * 7 + 1);
    ASSERT_EQ(v.size(), n);
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(v[i], i * 7 + 1) << i;
    v.truncate(V::kBlock + 1);
    ASSERT_EQ(v.size(), V::kBlock + 1);
    for (size_t i = 0; i < V::kBlock; ++i)
        v.push_back(i);
    EXPECT_EQ(v[V::kBlock], V::kBlock * 7 + 1);
    EXPECT_EQ(v[V::kBlock + 1], 0u);
    EXPECT_EQ(v[2 * V::kBlock], V::kBlock - 1);
    V moved = std::move(v);
    EXPECT_EQ(moved.size(), 2 * V::kBlock + 1);
}
