// The movement report's CSV and workbook are written from whole rows of
// typed cells (MovementRows::cells), not from a QVariant per cell: on rows
// with awkward texts (separators, quotes, line breaks, control characters,
// bytes that are not UTF-8, characters beyond the BMP, texts longer than the
// report's cut), dates with and without a time or before 1900, and numbers
// near a rounding tie, both files must hold exactly what the cursor's
// values make.

#include "csvexport.h"
#include "exportsupport.h"
#include "movementengine.h"
#include "movementexport.h"
#include "movementrows.h"
#include "outputtext.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace norva;
using namespace norva::report;

namespace {

// Time fields default to zero, so at(2026, 3, 11) is a date at midnight with no time part.
PackedDate at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    db::DateTimeParts p;
    p.year = year;
    p.month = month;
    p.day = day;
    p.hour = hour;
    p.minute = minute;
    p.second = second;
    return packDate(p);
}

// Rows of every kind over awkward texts; `dateSample` as the server writes
// 2001-02-03 04:05:06 (empty: the ISO default).
std::shared_ptr<const MovementResult> awkwardRows(const QString& dateSample)
{
    MovementEngine e{MovementEngine::Options{true}};
    // An empty sample keeps the engine's default form; the three test parameters give one empty
    // sample and two non-empty ones.
    if (!dateSample.isEmpty())
        e.setDateSample(dateSample);
    // Fifteen texts for CSV quoting, control bytes, bytes that are not UTF-8, characters beyond
    // the BMP and lengths past the cut. The seventh is built with an explicit length so that its
    // embedded zero byte is kept.
    const QList<QByteArray> texts = {
        "PLAIN-1",
        "a,b",
        "diz \"oi\"",
        "linha\nnova",
        "cr\rfim",
        "tab\tbem",
        QByteArray("ctl\x01x\x00z", 7),
        "bad \xC3( utf8",
        "nonchar \xEF\xBF\xBF!",
        "emoji \xF0\x9F\x98\x80 carne",
        "Fam\xC3\xADlia \xC3\x87\xC3\xA3o",
        QByteArray("\xC3\x87").repeated(260), // cut at 250 characters
        QByteArray("x").repeated(400),
        "",
        "R-0001",
    };
    std::vector<std::uint32_t> ids;
    for (const QByteArray& t : texts)
        ids.push_back(e.texts().intern(QByteArrayView(t)));
    // text(k) cycles through the ids modulo 15, so any integer picks a text; for example, text(16)
    // is the id of "a,b".
    const auto text = [&](int k) { return ids[size_t(k) % ids.size()]; };
    // Four chambers use ids 3, 6, 9 and 12, the same id for both of their text fields.
    for (int c = 1; c <= 4; ++c)
        e.addChamber(c, text(c * 3), text(c * 3));
    // A date with a time, one without, one before 1900, one just past February 1900, one a second
    // before midnight, and the null date; items and movements pick from these six by index modulo
    // 6.
    const PackedDate dates[] = {at(2026, 3, 10, 8, 5, 9),    at(2026, 3, 11),
                                at(1899, 12, 31, 12),        at(1900, 3, 1),
                                at(2026, 2, 28, 23, 59, 59), kNullDate};
    // Values near rounding ties, beyond a double's integer precision, negative and tiny; they are
    // picked cyclically modulo 12 below.
    const double weights[] = {0.0078125, 10.25,   1234.5678915, -0.1, 2000000000.25,  1e20 + 0.5,
                              0.1 + 0.2, 1.0 / 3, 7.0000005,    3,    123456.7890125, 1e-9};
    const MovementKind kinds[] = {MovementKind::Production, MovementKind::ReprocessEntry,
                                  MovementKind::Reception,  MovementKind::Return,
                                  MovementKind::WriteOff,   MovementKind::Consumption,
                                  MovementKind::Shipment,   MovementKind::ReturnShipment};
    int n = 0;
    // 30 items with 8 kinds each give 240 movements; the CSV test below requires more than 200
    // rows.
    for (int i = 1; i <= 30; ++i) {
        MovementItem it;
        it.id = i;
        // familiaQuebra cycles 11, 12, 10 for i = 1, 2, 3.
        it.familiaQuebra = 10 + i % 3;
        it.codigoFamilia = it.familiaQuebra;
        it.familiaNull = false;
        it.dataAbate = dates[i % 6];
        // Every seventh item gets kNoText instead of an interned text.
        it.rastreabilidade = i % 7 == 0 ? kNoText : text(i);
        it.rastreabFormatada = text(i + 4);
        it.siglaTabela = text(i + 1);
        it.siglaItem = text(i + 2);
        it.codigoProduto = text(i + 5);
        it.descricaoProduto = text(i + 6);
        it.descricaoFamilia = text(i + 8);
        e.addItem(it);
        for (const MovementKind kind : kinds) {
            ++n;
            MovementInput m;
            m.kind = kind;
            m.item = i;
            // Nulls are mixed in by divisibility: n divisible by 5 nulls the chamber, by 6 the
            // document, and by 9 the certificate. For example, n = 7 gives chamber 4 and document
            // 1007.
            m.camara = n % 5 == 0 ? kNullNumber : n % 4 + 1;
            m.documento = n % 6 == 0 ? kNullNumber : 1000 + n;
            m.quantidade = 1 + n % 4;
            m.pecas = n % 3;
            m.peso = weights[size_t(n) % std::size(weights)];
            // Gross weight is taken five places further along the same cycle and scaled by 1.5, so
            // it does not track peso.
            m.pesoBruto = weights[size_t(n + 5) % std::size(weights)] * 1.5;
            // data never holds the null date, because a fixed timestamp replaces it; data2 can
            // still be null (when (n + 1) % 6 == 5).
            m.data = dates[size_t(n) % 6] == kNullDate ? at(2026, 1, 2, 3, 4, 5) : dates[n % 6];
            m.data2 = dates[size_t(n + 1) % 6];
            m.certificado = n % 9 == 0 ? kNoText : text(n);
            m.siglaConsumo = text(n + 2);
            e.addMovement(m);
        }
    }
    // Every MovementRows in the tests reads this one shared, const result, each through its own
    // cursor.
    return e.finish();
}

// The CSV the cursor's values make, cell by cell, as writeCsv writes a
// query's rows.
QByteArray csvFromValues(MovementRows& rows)
{
    // Quotes only texts holding a comma, a double quote, CR or LF, and doubles the inner quotes:
    // diz "oi" becomes "diz ""oi""".
    const auto quoted = [](QString s) {
        if (s.contains(u',') || s.contains(u'"') || s.contains(u'\n') || s.contains(u'\r'))
            s = u'"' + s.replace(u'"', QStringLiteral("\"\"")) + u'"';
        return s;
    };
    QStringList header;
    for (int c = 0; c < rows.columnCount(); ++c)
        header << quoted(rows.columnName(c));
    // The header and each row end in CRLF; the whole text is converted to UTF-8 only at the end.
    QString out = header.join(u',') + QStringLiteral("\r\n");
    while (rows.next()) {
        QStringList cells;
        for (int c = 0; c < rows.columnCount(); ++c)
            cells << quoted(csvValue(rows.value(c)));
        out += cells.join(u',') + QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

// The report's rows read through value() only, as the writer reads any
// query.
class ValueRows : public exporting::RowSource
{
public:
    // Keeps a reference, so the MovementRows must outlive it. Only the RowSource interface is
    // exposed, so a writer given this object sees value() and text() and nothing of the typed
    // cells.
    explicit ValueRows(MovementRows& rows) : m_rows(rows) {}
    int columnCount() const override { return m_rows.columnCount(); }
    QString columnName(int column) const override { return m_rows.columnName(column); }
    bool next() override { return m_rows.next(); }
    QVariant value(int column) const override { return m_rows.value(column); }
    QString text(int column) const override { return m_rows.text(column); }

private:
    MovementRows& m_rows;
};

// The parts of a zip file with their general purpose flags, read with
// Python: {name: [flags, base64 bytes]}.
QJsonObject zipParts(const QString& file)
{
    // The inline script maps each member name to [flag_bits, base64 of its bytes], so byte
    // comparisons become string comparisons in JSON.
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import base64, json, sys, zipfile\n"
                            "z = zipfile.ZipFile(sys.argv[1])\n"
                            "json.dump({i.filename: [i.flag_bits, base64.b64encode(z.read(i))"
                            ".decode()] for i in z.infolist()}, sys.stdout)\n"),
             file});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // A parse failure gives an empty object; the size check on each part in the caller then fails.
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

class MovementOutputs : public ::testing::TestWithParam<const char*>
{
protected:
    // Each instance builds its rows from the parameter, the date sample; GetParam() may be called
    // during construction of a TestWithParam.
    std::shared_ptr<const MovementResult> result = awkwardRows(QString::fromUtf8(GetParam()));
};

} // namespace

TEST_P(MovementOutputs, CsvHoldsWhatTheCursorValuesMake)
{
    // Two separate cursors over the same result: writing runs one to its end, so the reference
    // needs its own.
    MovementRows rows(result);
    ASSERT_GT(rows.rowCount(), 200);
    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    // writeCsv returns the number of rows it wrote, which must be every row.
    EXPECT_EQ(writeCsv(rows, csv), rows.rowCount());
    MovementRows values(result);
    const QByteArray expected = csvFromValues(values);
    EXPECT_EQ(csv.data(), expected);
    // The awkward cases are there: quoted texts, a line break, a replaced
    // character, a cut text and a date before 1900.
    for (const char* piece : {",\"a,b\",", "\"diz \"\"oi\"\"\"", "\"linha\nnova\"", "\xEF\xBF\xBD",
                              ",1899-12-31 12:00:00,"})
        EXPECT_TRUE(expected.contains(piece)) << piece;
}

// Formatted on two threads in short runs, from the first row and from a
// row in the middle, the text is the same as on one.
TEST_P(MovementOutputs, CsvOnTwoThreadsIsTheSameText)
{
    // -1 starts before the first row. After seek(37) the writer produces rowCount() - 38 rows, so
    // the row at position 37 counts as already read.
    for (const qint64 start : {qint64(-1), qint64(37)}) {
        SCOPED_TRACE(start);
        QByteArray texts[2];
        // 2^40 rows per run exceeds any row count, so the whole output is one run; runs of 7 split
        // it into many short runs, and the text must come out identical.
        for (const qint64 runRows : {qint64(1) << 40, qint64(7)}) {
            MovementRows rows(result);
            if (start >= 0) {
                ASSERT_TRUE(rows.seek(start));
            }
            QBuffer csv;
            csv.open(QIODevice::WriteOnly);
            qint64 reported = 0;
            EXPECT_EQ(writeCsv(
                          rows, csv, [&](qint64 n) { reported = n; }, runRows),
                      rows.rowCount() - start - 1);
            EXPECT_EQ(reported, rows.rowCount() - start - 1);
            EXPECT_FALSE(rows.next()); // past the last row
            // Slot 0 holds the single-run text, slot 1 the text written in runs of 7.
            texts[runRows == 7] = csv.data();
        }
        EXPECT_GT(texts[0].count('\n'), 100);
        EXPECT_EQ(texts[1], texts[0]);
    }
}

TEST_P(MovementOutputs, CellsHoldTheOutputTextOfEachValue)
{
    MovementRows rows(result);
    // One MovementCell per column, reused row after row; cells() overwrites all of them for the
    // current row.
    std::vector<MovementCell> cells(size_t(rows.columnCount()));
    int texts = 0;
    while (rows.next()) {
        rows.cells(cells.data());
        for (int c = 0; c < rows.columnCount(); ++c) {
            const QVariant v = rows.value(c);
            const MovementCell& cell = cells[size_t(c)];
            SCOPED_TRACE(testing::Message() << "row " << rows.position() << " column " << c);
            switch (cell.kind) {
            case MovementCell::Null:
                EXPECT_FALSE(v.isValid());
                break;
            case MovementCell::Number:
                EXPECT_EQ(v.typeId(), QMetaType::Double);
                EXPECT_EQ(v.toDouble(), cell.number);
                break;
            case MovementCell::Date: {
                const QDateTime dt = v.toDateTime();
                const db::DateTimeParts& d = cell.date;
                EXPECT_EQ(dt, QDateTime(QDate(d.year, d.month, d.day),
                                        QTime(d.hour, d.minute, d.second)));
                break;
            }
            case MovementCell::Text: {
                ++texts;
                const QString s = v.toString();
                // cell.text must equal the variant's string after outputText, encoded as UTF-8.
                // textLength is counted in UTF-16 code units, so a character beyond the BMP counts
                // as 2.
                EXPECT_EQ(cell.text, outputText(s).toUtf8());
                EXPECT_EQ(cell.textLength, s.size());
                EXPECT_EQ(cell.needsQuotes, s.contains(u',') || s.contains(u'"') ||
                                                s.contains(u'\n') || s.contains(u'\r'));
                break;
            }
            }
        }
    }
    // Ensures the text branch actually ran on many cells and was not skipped by an empty result.
    EXPECT_GT(texts, 1000);
}

TEST_P(MovementOutputs, WorkbookHoldsWhatTheCursorValuesMake)
{
    QTemporaryDir dir;
    const QString typed = dir.filePath(QStringLiteral("typed.xlsx"));
    const QString byValue = dir.filePath(QStringLiteral("values.xlsx"));
    MovementRows rows(result);
    // The typed writer on one side, and on the other the generic writer given the report style and
    // each column's number format explicitly; both must produce the same parts.
    exporting::writeMovementXlsx(rows, typed);
    MovementRows values(result);
    ValueRows source(values);
    exporting::XlsxOptions options;
    options.reportStyle = true;
    for (int c = 0; c < values.columnCount(); ++c)
        options.numberFormats << exporting::movementNumberFormat(values.columnName(c));
    exporting::writeRowsXlsx(source, byValue, options);
    // The same cells, formats, widths and frozen header: the same worksheets
    // and styles, byte for byte.
    const QJsonObject a = zipParts(typed);
    const QJsonObject b = zipParts(byValue);
    // Only these three members of the package are compared.
    for (const QString& part :
         {QStringLiteral("xl/worksheets/sheet1.xml"), QStringLiteral("xl/worksheets/sheet2.xml"),
          QStringLiteral("xl/styles.xml")}) {
        const QJsonArray got = a.value(part).toArray();
        ASSERT_EQ(got.size(), 2) << part.toStdString();
        // Guards against two empty parts passing the equality check.
        EXPECT_GT(got[1].toString().size(), 100) << part.toStdString();
        EXPECT_EQ(got[1], b.value(part).toArray().at(1)) << part.toStdString();
        // Deflated at zlib's fastest level (minizip marks it in bits 1-2).
        EXPECT_EQ(got[0].toInt() & 6, 6) << part.toStdString();
    }
}

// Three instances: the ISO default (empty), and two forms the server might write the same sample
// date in.
INSTANTIATE_TEST_SUITE_P(DateForms, MovementOutputs,
                         ::testing::Values("", "x03/02/2001 04:05:06",
                                           // the second "02" stays as the server wrote it
                                           "2001-02-03 04h05m06s, \xC3\xA7 02"));

TEST(CsvNumber, WritesEveryNumberAsCsvValueDoes)
{
    // Signed zeros, ties at the sixth decimal, values at the edge of double's integer precision,
    // huge values, NaN, infinities and values that are not exact in binary.
    std::vector<double> numbers = {0.0,
                                   -0.0,
                                   1,
                                   -1,
                                   0.5,
                                   0.0078125, // a tie at the sixth decimal
                                   -0.0078125,
                                   0.0000005,
                                   0.0000015,
                                   1e-7,
                                   -1e-7,
                                   2.675,
                                   1234.5678915,
                                   999999999.9999995,
                                   1e9 + 0.5,
                                   9.0e15,
                                   8.99e15 + 1,
                                   1e18 + 0.5,
                                   1e300,
                                   -1e300,
                                   std::nan(""),
                                   HUGE_VAL,
                                   -HUGE_VAL,
                                   0.1 + 0.2,
                                   1.0 / 3};
    // A fixed seed keeps the 600000 generated values the same on every run.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-8, 12);
    for (int i = 0; i < 200000; ++i) {
        // Magnitudes from 1e-8 to 1e12, with the sign alternating on i.
        const double magnitude = std::pow(10.0, exponent(random));
        const double v =
            magnitude * (i % 2 ? 1 : -1) * std::uniform_real_distribution<>(0, 1)(random);
        numbers.push_back(v);
        numbers.push_back(std::round(v * 1000) / 1000);       // weights to the gram
        // Gives a multiple of 0.0000005, which is an exact tie at the sixth decimal when the
        // multiple is odd; for example, v = 0.1234567 gives 246914 / 2e6 = 0.123457.
        numbers.push_back(std::round(v * 1e6 * 2 + 1) / 2e6); // near a tie
    }
    int failures = 0;
    // Every mismatch is counted, but only the first five are reported; hexfloat shows the exact
    // double that failed.
    for (const double d : numbers)
        if (csvNumber(d) != csvValue(QVariant(d)).toUtf8() && ++failures <= 5)
            ADD_FAILURE() << std::hexfloat << d << ": " << csvNumber(d).toStdString() << " vs "
                          << csvValue(QVariant(d)).toStdString();
    EXPECT_EQ(failures, 0);
}
