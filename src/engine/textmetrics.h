#pragma once

#include "pagemodel.h"

#include <QHash>
#include <QRawFont>
#include <QString>
#include <QStringView>
#include <QVector>
#include <array>
#include <memory>
#include <vector>

namespace norva::engine {

// A report font at its size in page units (hundredths of a millimetre),
// unhinted, so that widths are the same on screen, printer and PDF. Text is
// measured and drawn glyph by glyph from the font's own advances (no kerning
// and no ligatures, as a report prints), which makes measuring cheap and the
// layout identical on every device.
class FontFace
{
public:
    explicit FontFace(const FontSpec& fontSpec);

    const QRawFont& rawFont() const { return m_raw; }
    double ascent() const { return m_ascent; }
    double descent() const { return m_descent; }
    // Height of one line of text, units.
    int lineHeight() const { return m_lineHeight; }

    double advance(char32_t c);
    double width(QStringView text);
    // Appends the glyph indexes of the text and their positions, one glyph
    // after the other from `x` (each at a whole unit) on the baseline `y`.
    // Control characters take no glyph.
    void appendGlyphs(QStringView text, double x, double y, QList<quint32>& glyphs,
                      QList<QPointF>& positions);

private:
    struct Glyph
    {
        quint32 index = 0;
        double advance = 0;
    };
    Glyph glyph(char32_t c);

    QRawFont m_raw;
    double m_ascent = 0;
    double m_descent = 0;
    int m_lineHeight = 0;
    std::array<Glyph, 256> m_latin1{};
    QHash<char32_t, Glyph> m_other;
};

// The faces of the fonts one run (or one renderer) uses.
class FontCache
{
public:
    FontFace& face(const FontSpec& fontSpec);

private:
    std::vector<std::pair<FontSpec, std::unique_ptr<FontFace>>> m_faces;
};

// Breaks text into the lines that fit `width` units: at the line breaks it
// holds and, by `mode`, between words (cutting a word wider than the line) or
// at any character. Spaces where a line is broken are dropped. WrapMode::None
// gives one line.
QStringList breakLines(const QString& text, int width, WrapMode mode, FontFace& face);

} // namespace norva::engine
