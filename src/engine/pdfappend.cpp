/*
 * Joins a second PDF onto the first as an incremental update by reading the byte layout Qt's
 * writer produces, without a general PDF parser. The trailers of both documents are read, and the
 * second's cross-reference table gives each object's offset; sorted by offset, each object is read
 * as the bytes up to the next one. The objects are copied with new numbers placed after the first
 * document's, and scanReferences rewrites the references in their dictionaries. After them come a
 * new page tree under the first tree's number, a two-part cross-reference table and a trailer
 * linked back by /Prev, while Appender keeps the running offsets the table needs.
 */
#include "pdfappend.h"

#include "outputfile.h"

#include <QIODevice>
#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace norva::engine {

namespace {

// Every parse failure goes through here, so callers get std::runtime_error with the message
// prefixed by "PDF: ".
[[noreturn]] void malformed(const char* what)
{
    throw std::runtime_error(std::string("PDF: ") + what);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Bytes that can continue a number or a name; a digit right after one of them is not the start of
// an object number, as in /F12.
bool isRegular(char c)
{
    return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '#' ||
           c == '-' || c == '+' || c == '_';
}

// The number after `key` (searched from `from`), -1 when there is none.
qint64 numberAfter(const QByteArray& text, const char* key, qsizetype from = 0)
{
    const qsizetype at = text.indexOf(key, from);
    if (at < 0)
        return -1;
    qsizetype i = at + qsizetype(qstrlen(key));
    // Skips the white space between key and value: "/Size 12" gives 12.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    if (i >= text.size() || !isDigit(text[i]))
        return -1;
    qint64 n = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        n = n * 10 + (text[i] - '0');
        // Values above 2^40 give -1, which keeps n far from overflow.
        if (n > (qint64(1) << 40))
            return -1;
    }
    return n;
}

// Walks `text`, calling reference(n) for each "N 0 R" and other(bytes) for
// the bytes between them, in order.
template <class Reference, class Other>
void scanReferences(QByteArrayView text, Reference reference, Other other)
{
    qsizetype i = 0;
    while (i < text.size()) {
        // A digit that continues a name or number is passed on as a plain byte, like every
        // non-digit.
        if (!isDigit(text[i]) || (i > 0 && isRegular(text[i - 1]))) {
            other(text.sliced(i++, 1));
            continue;
        }
        qsizetype j = i;
        qint64 n = 0;
        // The loop also stops at 2^40; any digits past that are handled in the next round.
        while (j < text.size() && isDigit(text[j]) && n < (qint64(1) << 40))
            n = n * 10 + (text[j++] - '0');
        // Only the number goes to reference(); the " 0 R" after it reaches other() in later
        // rounds, so renumbered() keeps it: for "5 0 R>>", reference(5) is called and " 0 R>>" is
        // copied.
        if (text.sliced(j).startsWith(" 0 R") && (j + 4 == text.size() || !isRegular(text[j + 4])))
            reference(n);
        else
            other(text.sliced(i, j - i));
        i = j;
    }
}

// The objects "N 0 R" refers to in `text`, in order.
std::vector<qint64> references(QByteArrayView text)
{
    std::vector<qint64> out;
    scanReferences(
        text, [&](qint64 n) { out.push_back(n); }, [](QByteArrayView) {});
    return out;
}

// `text` with every "N 0 R" renumbered by `map`.
template <class Map> QByteArray renumbered(QByteArrayView text, const Map& map)
{
    QByteArray out;
    out.reserve(text.size() + 64);
    scanReferences(
        text, [&](qint64 n) { out += QByteArray::number(map(n)); },
        [&](QByteArrayView bytes) { out += bytes; });
    return out;
}

// The dictionary of object `number` in `text` (which holds it whole).
QByteArray objectIn(const QByteArray& text, qint64 number)
{
    const QByteArray header = QByteArray::number(number) + " 0 obj\n";
    qsizetype at = -1;
    // A match right after a regular byte is the tail of a longer number ("15 0 obj" when looking
    // for 5), so the search goes on one byte later; at stays -1 when nothing matches.
    for (qsizetype from = 0; (at = text.indexOf(header, from)) >= 0; from = at + 1) {
        if (at == 0 || !isRegular(text[at - 1]))
            break;
    }
    if (at < 0)
        return {};
    const qsizetype end = text.indexOf("endobj", at);
    if (end < 0)
        return {};
    // Empty when the object or its endobj is missing.
    return text.mid(at + header.size(), end - at - header.size());
}

// The pages of a page tree object, in order.
std::vector<qint64> kidsOf(const QByteArray& pageTree)
{
    const qsizetype kids = pageTree.indexOf("/Kids");
    const qsizetype open = kids < 0 ? -1 : pageTree.indexOf('[', kids);
    const qsizetype close = open < 0 ? -1 : pageTree.indexOf(']', open);
    if (close < 0)
        malformed("page tree without pages");
    return references(QByteArrayView(pageTree).sliced(open + 1, close - open - 1));
}

struct Trailer
{
    qint64 size = -1;
    qint64 root = -1;
    qint64 info = -1;
    qint64 xref = -1;
};

Trailer trailerIn(const QByteArray& tail)
{
    const qsizetype at = tail.lastIndexOf("trailer");
    if (at < 0)
        malformed("no trailer");
    Trailer t;
    t.size = numberAfter(tail, "/Size", at);
    t.root = numberAfter(tail, "/Root", at);
    t.info = numberAfter(tail, "/Info", at);
    t.xref = numberAfter(tail, "startxref", at);
    // /Size must count object 0 and at least one more, and all four entries must be present.
    if (t.size < 2 || t.root <= 0 || t.info <= 0 || t.xref < 0)
        malformed("incomplete trailer");
    return t;
}

QByteArray readAt(QIODevice& in, qint64 at, qint64 size)
{
    // errno is cleared first so that what it holds afterwards comes from this seek or read.
    errno = 0;
    if (!in.seek(at))
        throw OutputError(writeFailureReason(in).toStdString());
    const QByteArray data = in.read(size);
    // A short read, such as one past the device's end, fails too.
    if (data.size() != size)
        throw OutputError(writeFailureReason(in).toStdString());
    return data;
}

// Writes and counts what is written.
class Appender
{
public:
    Appender(QIODevice& out, qint64 at) : m_out(out), m_at(at) {}
    void write(QByteArrayView data)
    {
        errno = 0;
        if (m_out.write(data.data(), data.size()) != data.size())
            throw OutputError(writeFailureReason(m_out).toStdString());
        // m_at starts at the end of the first document, so at() is each written object's offset in
        // the whole file.
        m_at += data.size();
    }
    qint64 at() const { return m_at; }

private:
    QIODevice& m_out;
    qint64 m_at;
};

QByteArray xrefEntry(qint64 offset)
{
    // "nnnnnnnnnn 00000 n \n", 20 bytes.
    return QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
}

} // namespace

void appendPdfDocument(QIODevice& out, qint64 firstSize, const QByteArray& firstTail,
                       QIODevice& second, const std::vector<bool>& fromSecond)
{
    // The first document: its trailer and its page tree (written last but
    // for the names and the cross-references).
    const Trailer first = trailerIn(firstTail);
    // The last /Type /Pages in the tail is taken as the first document's page tree; its number is
    // read backwards from the " 0 obj\n" before it.
    const qsizetype treeAt = firstTail.lastIndexOf("/Type /Pages");
    if (treeAt < 0)
        malformed("no page tree");
    const qsizetype treeHeader = firstTail.lastIndexOf(" 0 obj\n", treeAt);
    qsizetype numberAt = treeHeader;
    // Walks back over the digits: for "12 0 obj\n", numberAt ends on the 1.
    while (numberAt > 0 && isDigit(firstTail[numberAt - 1]))
        --numberAt;
    const qsizetype treeEnd = firstTail.indexOf("endobj", treeAt);
    if (treeHeader < 0 || numberAt == treeHeader || treeEnd < 0)
        malformed("no page tree");
    const qint64 pageTree = firstTail.mid(numberAt, treeHeader - numberAt).toLongLong();
    const std::vector<qint64> firstPages = kidsOf(firstTail.mid(treeAt, treeEnd - treeAt));

    // The second document: its cross-references give where each object is.
    const qint64 secondSize = second.size();
    const QByteArray secondTail =
        readAt(second, std::max<qint64>(0, secondSize - 1024), std::min<qint64>(secondSize, 1024));
    const Trailer other = trailerIn(secondTail);
    if (other.xref >= secondSize)
        malformed("cross-references out of the document");
    const QByteArray xrefHead =
        readAt(second, other.xref, std::min<qint64>(64, secondSize - other.xref));
    // Entries start after the second line, "xref\n0 N\n", and one subsection must cover all N
    // objects.
    const qsizetype entriesAt = xrefHead.indexOf('\n', xrefHead.indexOf('\n') + 1) + 1;
    if (!xrefHead.startsWith("xref\n0 ") || entriesAt <= 0 ||
        numberAfter(xrefHead, "xref\n0") != other.size)
        malformed("unexpected cross-references");
    // Entries are 20 bytes each; entry 0 is skipped, and each other entry's first 10 digits are an
    // offset that must lie before the table.
    const QByteArray entries = readAt(second, other.xref + entriesAt, other.size * 20);
    std::vector<std::pair<qint64, qint64>> objects; // offset, number
    objects.reserve(size_t(other.size));
    for (qint64 n = 1; n < other.size; ++n) {
        const qint64 offset = entries.mid(n * 20, 10).toLongLong();
        if (offset <= 0 || offset >= other.xref)
            malformed("object out of the document");
        objects.emplace_back(offset, n);
    }
    // Once sorted by offset, each object runs to the next one's start, and the last runs to the
    // table: objects at 15 and 120 with the table at 300 read 105 and 180 bytes.
    std::sort(objects.begin(), objects.end());
    auto readObject = [&](size_t i) {
        const qint64 end = i + 1 < objects.size() ? objects[i + 1].first : other.xref;
        return readAt(second, objects[i].first, end - objects[i].first);
    };
    // Linear search by number; a number not in the table fails.
    auto find = [&](qint64 number) {
        for (size_t i = 0; i < objects.size(); ++i) {
            if (objects[i].second == number)
                return readObject(i);
        }
        malformed("missing object");
    };
    const qint64 otherTree = numberAfter(objectIn(find(other.root), other.root), "/Pages");
    if (otherTree <= 0)
        malformed("no page tree");
    const std::vector<qint64> otherPages = kidsOf(objectIn(find(otherTree), otherTree));
    const auto fromOther = size_t(std::count(fromSecond.begin(), fromSecond.end(), true));
    // fromSecond needs one false per page of the first document and one true per page of the
    // second.
    if (firstPages.size() != fromSecond.size() - fromOther || otherPages.size() != fromOther)
        malformed("pages do not add up");

    // The second document's objects follow the first's; its page tree gives
    // way to the first's, which the update replaces.
    const qint64 shift = first.size - 1;
    // Object n becomes n + first.size - 1, beginning at the first free number: with a first /Size
    // of 40, object 1 becomes 40 and object 7 becomes 46. References to the second tree go to the
    // first tree's number, so the second document's pages point at the replacement tree.
    auto map = [&](qint64 n) { return n == otherTree ? pageTree : n + shift; };
    std::vector<qint64> offsets(size_t(other.size), 0);
    Appender append(out, firstSize);
    for (size_t i = 0; i < objects.size(); ++i) {
        const qint64 number = objects[i].second;
        // offsets is indexed by the second document's numbers, so the table comes out in number
        // order even though objects are written in offset order.
        offsets[size_t(number)] = append.at();
        if (number == otherTree) {
            // The second tree's slot still gets an object, null, so the shifted numbers stay
            // contiguous for the single table subsection.
            append.write(QByteArray::number(number + shift) + " 0 obj\nnull\nendobj\n");
            continue;
        }
        const QByteArray object = readObject(i);
        const QByteArray header = QByteArray::number(number) + " 0 obj\n";
        // Checks that the cross-reference offset really points at this object.
        if (!object.startsWith(header))
            malformed("object not where the cross-references say");
        // References are renumbered in the dictionary; stream data is copied
        // as it is.
        qsizetype body = object.indexOf("stream\n", header.size());
        // Without "stream\n", the whole object, endobj included, goes through renumbered.
        if (body < 0)
            body = object.size();
        append.write(QByteArray::number(number + shift) + " 0 obj\n");
        append.write(
            renumbered(QByteArrayView(object).sliced(header.size(), body - header.size()), map));
        append.write(QByteArrayView(object).sliced(body));
    }

    const qint64 treeOffset = append.at();
    // The replacement tree keeps the first tree's number, which is how the update supersedes it.
    QByteArray tree = QByteArray::number(pageTree) + " 0 obj\n<<\n/Type /Pages\n/Kids \n[\n";
    size_t a = 0;
    size_t b = 0;
    // Each entry takes the next page from one document or the other, and second-document pages get
    // their shifted numbers.
    for (const bool fromOtherPage : fromSecond) {
        tree +=
            QByteArray::number(fromOtherPage ? map(otherPages[b++]) : firstPages[a++]) + " 0 R\n";
        // The text is flushed past 64 KiB so that a long page list is never held whole; the table
        // below does the same.
        if (tree.size() > 64 * 1024) {
            append.write(tree);
            tree.clear();
        }
    }
    tree += "]\n/Count " + QByteArray::number(qint64(fromSecond.size())) +
            "\n/ProcSet [/PDF /Text /ImageB /ImageC]\n>>\nendobj\n";
    append.write(tree);

    const qint64 xref = append.at();
    // Two subsections: the replaced tree alone, then the second document's objects from first.size
    // on. With sizes 40 and 10 the second reads "40 9", covering objects 40 to 48.
    QByteArray table = "xref\n" + QByteArray::number(pageTree) + " 1\n" + xrefEntry(treeOffset) +
                       QByteArray::number(first.size) + ' ' + QByteArray::number(other.size - 1) +
                       '\n';
    for (qint64 n = 1; n < other.size; ++n) {
        table += xrefEntry(offsets[size_t(n)]);
        if (table.size() > 64 * 1024) {
            append.write(table);
            table.clear();
        }
    }
    // /Size counts both documents (49 in that example), /Root and /Info stay the first document's,
    // and /Prev points to the first document's table.
    table += "trailer\n<<\n/Size " + QByteArray::number(first.size + other.size - 1) + "\n/Info " +
             QByteArray::number(first.info) + " 0 R\n/Root " + QByteArray::number(first.root) +
             " 0 R\n/Prev " + QByteArray::number(first.xref) + "\n>>\nstartxref\n" +
             QByteArray::number(xref) + "\n%%EOF\n";
    append.write(table);
}

} // namespace norva::engine
