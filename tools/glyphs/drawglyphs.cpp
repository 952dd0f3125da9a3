// Draws the glyphs of the window framework as PNG files of 24 x 24 pixels
// and, with the suffix "@2x", of 48 x 48 for screens of twice the density:
// each in its normal state and, with the suffix "_d", in its disabled state
// (grey and faded). The files are kept in src/framework/glyphs; run this
// again after changing a drawing:
//   cmake --build build/asan --target norva-draw-glyphs
//   QT_QPA_PLATFORM=offscreen build/asan/tools/norva-draw-glyphs src/framework/glyphs

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

// kNavy is used for text lines and small fills inside glyphs; kOutline is used for borders.
const QColor kNavy(0, 0, 128);
const QColor kOutline(40, 40, 60);

using Drawing = std::function<void(QPainter&)>;

// Draws a white sheet in r with its top-right corner folded: the outline cuts 5 units off that
// corner, and two lines draw the fold. For details, r = (4, 2, 16, 20) has its right edge at 20,
// so the cut runs from (15, 2) to (20, 7).
void page(QPainter& p, const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 5, r.top());
    path.lineTo(r.right(), r.top() + 5);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(kOutline, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - 5, r.top()), QPointF(r.right() - 5, r.top() + 5));
    p.drawLine(QPointF(r.right() - 5, r.top() + 5), QPointF(r.right(), r.top() + 5));
}

void arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour)
{
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF n(-d.y(), d.x());
    QPolygonF head{to + d * 2.5, to - d * 3 + n * 4, to - d * 3 - n * 4};
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(head);
}

// A brown door with a yellow knob and a red arrow leaving through its right side.
void exitDoor(QPainter& p)
{
    p.setPen(QPen(kOutline, 1.2));
    p.setBrush(QColor(150, 95, 50));
    p.drawRect(QRectF(3, 2.5, 11, 19));
    p.setBrush(QColor(240, 200, 60));
    p.drawEllipse(QPointF(11.5, 12), 1.2, 1.2);
    arrow(p, QPointF(12, 12), QPointF(19.5, 12), QColor(200, 30, 30));
}

// A lens of radius 6.5 centred at (10, 10) and a handle 4 wide from (15, 15) to (21, 21).
void magnifier(QPainter& p)
{
    p.setPen(QPen(kOutline, 2));
    p.setBrush(QColor(200, 225, 255));
    p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
    p.setPen(QPen(QColor(120, 80, 40), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15, 15), QPointF(21, 21));
}

// Four text lines inside the page, at y 8, 11.5, 15 and 18.5.
void details(QPainter& p)
{
    page(p, QRectF(4, 2, 16, 20));
    p.setPen(QPen(kNavy, 1.5));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(7, 8 + i * 3.5), QPointF(17, 8 + i * 3.5));
}

// The paper tray on top, a grey body, the printed sheet in front with two lines, and a green
// light.
void printer(QPainter& p)
{
    p.setPen(QPen(kOutline, 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 2.5, 11, 7));
    p.setBrush(QColor(160, 165, 175));
    p.drawRoundedRect(QRectF(2.5, 9, 19, 9), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 15, 11, 6.5));
    p.setPen(QPen(kNavy, 1));
    p.drawLine(QPointF(8, 17.5), QPointF(16, 17.5));
    p.drawLine(QPointF(8, 19.5), QPointF(14, 19.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 180, 60));
    p.drawEllipse(QPointF(18.5, 11.5), 1, 1);
}

// Axes meet at (3, 21). Three bars, each 4 wide, start at x 5.5, 10.5 and 15.5 and rise from y 21;
// heights 8, 14 and 11 put their tops at 13, 7 and 10.
void chart(QPainter& p)
{
    p.setPen(QPen(kOutline, 1.5));
    p.drawLine(QPointF(3, 3), QPointF(3, 21));
    p.drawLine(QPointF(3, 21), QPointF(21, 21));
    const QColor colours[] = {QColor(220, 60, 50), QColor(40, 120, 220), QColor(40, 170, 80)};
    const double heights[] = {8, 14, 11};
    p.setPen(QPen(kOutline, 1));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(colours[i]);
        p.drawRect(QRectF(5.5 + i * 5, 21 - heights[i], 4, heights[i]));
    }
}

// A monitor with two text lines on its light screen, a neck and a foot.
void screen(QPainter& p)
{
    p.setPen(QPen(kOutline, 1.2));
    p.setBrush(QColor(60, 70, 90));
    p.drawRoundedRect(QRectF(2.5, 3.5, 19, 13), 1.5, 1.5);
    p.setBrush(QColor(215, 235, 255));
    p.drawRect(QRectF(4.5, 5.5, 15, 9));
    p.setPen(QPen(kNavy, 1));
    p.drawLine(QPointF(6.5, 8), QPointF(17, 8));
    p.drawLine(QPointF(6.5, 10.5), QPointF(15, 10.5));
    p.setPen(QPen(kOutline, 1.2));
    p.setBrush(QColor(120, 125, 135));
    p.drawRect(QRectF(10, 16.5, 4, 3));
    p.drawRect(QRectF(6.5, 19.5, 11, 2));
}

// The green arrow starts at x 11 inside the page, whose right edge is at 16, and leaves it to the
// right.
void exportDoc(QPainter& p)
{
    page(p, QRectF(3, 2, 13, 19));
    p.setPen(QPen(QColor(30, 130, 60), 1.2));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(5.5, 8 + i * 3), QPointF(12, 8 + i * 3));
    arrow(p, QPointF(11, 15), QPointF(19.5, 15), QColor(30, 130, 60));
}

// The flap is an open polyline from the top corners to the centre. The two lower lines meet it
// from the bottom corners.
void envelope(QPainter& p)
{
    p.setPen(QPen(kOutline, 1.2));
    p.setBrush(QColor(255, 245, 205));
    p.drawRect(QRectF(2.5, 5.5, 19, 13));
    p.setBrush(Qt::NoBrush);
    QPolygonF flap{QPointF(2.5, 5.5), QPointF(12, 13), QPointF(21.5, 5.5)};
    p.drawPolyline(flap);
    p.drawLine(QPointF(2.5, 18.5), QPointF(9.5, 11));
    p.drawLine(QPointF(21.5, 18.5), QPointF(14.5, 11));
}

// A red header with two binder rings and twelve day squares in 3 rows of 4, each row 3.5 apart.
void calendar(QPainter& p)
{
    p.setPen(QPen(kOutline, 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 4.5, 19, 17));
    p.setBrush(QColor(200, 40, 40));
    p.drawRect(QRectF(2.5, 4.5, 19, 4.5));
    p.setPen(QPen(kOutline, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(7, 2.5), QPointF(7, 6));
    p.drawLine(QPointF(17, 2.5), QPointF(17, 6));
    p.setPen(Qt::NoPen);
    p.setBrush(kNavy);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            p.drawRect(QRectF(4.5 + col * 4, 11 + row * 3.5, 2.5, 2.2));
}

// The drawing, made for 24 x 24, at side x side pixels.
QImage draw(const Drawing& drawing, int side)
{
    // Filled transparent so that whatever the drawing leaves untouched stays clear in the PNG.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit coordinates onto side pixels: for side 48 the factor is 2, so (12, 12)
    // lands at (24, 24).
    p.scale(side / 24.0, side / 24.0);
    drawing(p);
    p.end();
    return image;
}

// Grey and faded, for a disabled button.
QImage disabled(const QImage& normal)
{
    // The non-premultiplied format lets the loop read and write plain colour values next to their
    // alpha.
    QImage out = normal.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            // Grey is squeezed into 128..255: black becomes 128 and white becomes 255. Alpha drops
            // to two thirds, so 255 becomes 170.
            const int g = 128 + qGray(c) / 2;
            line[x] = qRgba(g, g, g, qAlpha(c) * 2 / 3);
        }
    }
    return out;
}

} // namespace

// Exits with 2 unless exactly one folder is given, 1 at the first file that cannot be written, and
// 0 otherwise.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: norva-draw-glyphs FOLDER\n");
        return 2;
    }
    // The folder is not created here. If it does not exist, the first save fails and the program
    // exits with 1.
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const std::pair<const char*, Drawing> glyphs[] = {
        {"sair", exitDoor},      {"localiza", magnifier}, {"detalhe", details},
        {"imprime", printer},    {"grafico", chart},      {"visualiza", screen},
        {"exportar", exportDoc}, {"envia", envelope},     {"calendario", calendar},
    };
    for (const auto& [name, drawing] : glyphs) {
        for (const auto& [side, suffix] : {std::pair{24, ""}, std::pair{48, "@2x"}}) {
            const QImage normal = draw(drawing, side);
            const QString base = folder.filePath(QString::fromLatin1(name));
            const QString tail = QString::fromLatin1(suffix) + QStringLiteral(".png");
            // The disabled image is saved only after the normal one succeeded. The first failure
            // stops the run, and files already written stay.
            if (!normal.save(base + tail) ||
                !disabled(normal).save(base + QStringLiteral("_d") + tail)) {
                std::fprintf(stderr, "norva-draw-glyphs: cannot write %s\n", qPrintable(base));
                return 1;
            }
        }
    }
    return 0;
}
