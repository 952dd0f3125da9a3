/*
 * Measures and places report text with one unhinted raw font for each FontSpec. FontFace sizes the
 * font in page units and builds a table of glyph index and design advance for the 256 Latin-1 code
 * points. Other code points are looked up on first use and kept in a hash, so advance, width and
 * appendGlyphs all read the same data. FontCache keeps one FontFace per family, size, bold and
 * italic. breakLines splits text at newlines and breakParagraph fills each line by adding advances
 * until the width is passed.
 */
#include "textmetrics.h"

#include <QFont>
#include <cmath>

namespace norva::engine {

namespace {

// Point size to page units: 1 pt = 25.4 / 72 mm.
double pointsToUnits(double points)
{
    // 12 pt gives 12 × 25.4 / 72 ≈ 4.233 mm before kUnitsPerMm scales it.
    return points * 25.4 / 72.0 * kUnitsPerMm;
}

} // namespace

FontFace::FontFace(const FontSpec& fontSpec)
{
    QFont font(fontSpec.family);
    font.setBold(fontSpec.bold);
    font.setItalic(fontSpec.italic);
    font.setPointSizeF(fontSpec.pointSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::ForceOutline | QFont::PreferMatch));
    m_raw = QRawFont::fromFont(font);
    // The pixel size is set in page units, so ascent, descent and advances come back already in
    // page units.
    m_raw.setPixelSize(pointsToUnits(fontSpec.pointSize));
    m_ascent = m_raw.ascent();
    m_descent = m_raw.descent();
    // Rounded up to a whole unit: an ascent of 300.4 plus a descent of 80.2 gives 381.
    m_lineHeight = int(std::ceil(m_ascent + m_descent));

    // Glyphs and advances of Latin-1, which covers Portuguese and Spanish.
    QString latin1;
    latin1.reserve(256);
    for (int c = 0; c < 256; ++c)
        latin1 += QChar(c);
    const QVector<quint32> indexes = m_raw.glyphIndexesForString(latin1);
    // The table is filled only when one index comes back per character; otherwise every entry
    // keeps index 0 and advance 0.
    if (indexes.size() == 256) {
        const QVector<QPointF> advances =
            m_raw.advancesForGlyphIndexes(indexes, QRawFont::UseDesignMetrics);
        for (int c = 0; c < 256; ++c)
            m_latin1[size_t(c)] = {indexes[c], advances.value(c).x()};
    }
    // Control characters take no room.
    for (int c = 0; c < 32; ++c)
        m_latin1[size_t(c)] = {};
}

FontFace::Glyph FontFace::glyph(char32_t c)
{
    if (c < 256)
        return m_latin1[c];
    const auto it = m_other.constFind(c);
    if (it != m_other.constEnd())
        return *it;
    // A code point the font gives no index for keeps index 0 and advance 0, and is cached like any
    // other so it is not looked up again.
    Glyph g;
    const QString s = QString::fromUcs4(&c, 1);
    const QVector<quint32> indexes = m_raw.glyphIndexesForString(s);
    if (!indexes.isEmpty()) {
        g.index = indexes.first();
        const QVector<QPointF> adv =
            m_raw.advancesForGlyphIndexes(QVector<quint32>{g.index}, QRawFont::UseDesignMetrics);
        g.advance = adv.value(0).x();
    }
    m_other.insert(c, g);
    return g;
}

double FontFace::advance(char32_t c)
{
    return glyph(c).advance;
}

double FontFace::width(QStringView text)
{
    double w = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Latin-1 units read the table directly; a valid surrogate pair is measured as one code
        // point, and a lone surrogate as its own code unit.
        if (c < 256) {
            w += m_latin1[c].advance;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                   text[i + 1].isLowSurrogate()) {
            w += advance(QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            ++i;
        } else {
            w += advance(c);
        }
    }
    return w;
}

void FontFace::appendGlyphs(QStringView text, double x, double y, QList<quint32>& glyphs,
                            QList<QPointF>& positions)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        }
        // Unlike width, which adds their zero advance, control characters are left out of the
        // output entirely, so glyphs and positions stay the same length.
        if (c < 32)
            continue;
        const Glyph g = c < 256 ? m_latin1[c] : glyph(c);
        glyphs.append(g.index);
        // Only the written position is rounded; x keeps the exact sum, so rounding never builds
        // up: advances of 10.4 give 0, 10, 21.
        positions.append(QPointF(std::round(x), y));
        x += g.advance;
    }
}

FontFace& FontCache::face(const FontSpec& fontSpec)
{
    // Linear search with exact equality on every field, including the point size. The returned
    // reference stays valid as the vector grows because each face lives in its own unique_ptr.
    for (auto& [s, f] : m_faces) {
        if (s.family == fontSpec.family && s.pointSize == fontSpec.pointSize &&
            s.bold == fontSpec.bold && s.italic == fontSpec.italic)
            return *f;
    }
    m_faces.emplace_back(fontSpec, std::make_unique<FontFace>(fontSpec));
    return *m_faces.back().second;
}

namespace {

// Appends the lines of one paragraph (no line breaks inside).
void breakParagraph(QStringView text, double width, WrapMode mode, FontFace& face, QStringList& out)
{
    // An empty paragraph still yields one empty line, so blank lines survive.
    if (mode == WrapMode::None || text.isEmpty()) {
        out << text.toString();
        return;
    }
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        // Lines after the first do not start with the spaces of the break.
        if (!out.isEmpty() || start > 0) {
            while (start < n && text[start] == u' ')
                ++start;
            if (start >= n)
                break;
        }
        double w = 0;
        qsizetype i = start;
        qsizetype lastSpace = -1;
        while (i < n) {
            const double a = face.advance(text[i].unicode());
            // The 0.01 tolerance absorbs rounding in the sum, and `i > start` puts at least one
            // character on each line, so a character wider than the line still advances.
            if (w + a > width + 0.01 && i > start)
                break;
            if (text[i] == u' ')
                lastSpace = i;
            w += a;
            ++i;
        }
        if (i >= n) {
            out << text.mid(start).toString();
            break;
        }
        qsizetype end = i;
        // Words mode breaks at the overflowing space or at the last earlier space. With no space
        // after the start, as in a single word wider than the line, it cuts at `i`, as Characters
        // mode does. Example: with room for "ab c" in "ab cd", the text breaks at the space (2),
        // giving "ab" and then "cd".
        if (mode == WrapMode::Words) {
            if (text[i] == u' ') {
                end = i;
            } else if (lastSpace > start) {
                end = lastSpace;
            }
        }
        QStringView line = text.mid(start, end - start);
        while (line.endsWith(u' '))
            line.chop(1);
        out << line.toString();
        start = end;
    }
}

} // namespace

QStringList breakLines(const QString& text, int width, WrapMode mode, FontFace& face)
{
    QStringList out;
    // CR and LF each become a space, so the whole text stays on one line.
    if (mode == WrapMode::None) {
        QString single = text;
        single.replace(u'\r', u' ');
        single.replace(u'\n', u' ');
        out << single;
        return out;
    }
    qsizetype start = 0;
    while (true) {
        qsizetype nl = text.indexOf(u'\n', start);
        QStringView para = QStringView(text).mid(start, nl < 0 ? -1 : nl - start);
        // Dropping the CR makes CRLF text break the same way as LF. A trailing newline yields a
        // final empty line.
        if (para.endsWith(u'\r'))
            para.chop(1);
        QStringList lines;
        breakParagraph(para, width, mode, face, lines);
        out << lines;
        if (nl < 0)
            break;
        start = nl + 1;
    }
    return out;
}

} // namespace norva::engine
