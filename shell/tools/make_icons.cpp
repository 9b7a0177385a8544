// Draws the application icon and the tray's template glyph. Run once when the artwork changes;
// the PNGs are committed under icons/.
//   quenlark_make_icons <icons-dir>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>

namespace {

// A stopwatch: ring, crown and one hand, drawn into a square of `size` at `origin`.
void drawStopwatch(QPainter& painter, QPointF origin, double size, const QColor& color) {
    const double ring = size * 0.085;
    const QPointF centre(origin.x() + size / 2, origin.y() + size * 0.56);
    const double radius = size * 0.36;

    QPen pen(color, ring, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);

    // Crown and its stem above the ring.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const double crownWidth = size * 0.26;
    const double crownHeight = size * 0.085;
    painter.drawRoundedRect(QRectF(centre.x() - crownWidth / 2, origin.y() + size * 0.06,
                                   crownWidth, crownHeight),
                            crownHeight / 2, crownHeight / 2);
    const double stemWidth = size * 0.08;
    painter.drawRect(QRectF(centre.x() - stemWidth / 2, origin.y() + size * 0.1, stemWidth,
                            centre.y() - radius - origin.y() - size * 0.1));

    // The hand, pointing a little past twelve, and its hub.
    pen.setWidthF(ring * 0.9);
    painter.setPen(pen);
    const double angle = -M_PI / 2 + M_PI / 5;
    painter.drawLine(centre, QPointF(centre.x() + std::cos(angle) * radius * 0.62,
                                     centre.y() + std::sin(angle) * radius * 0.62));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(centre, ring * 0.8, ring * 0.8);
}

QImage trayGlyph() {
    // 22 pt menu bar glyph at twice the resolution; black with alpha, recoloured by the system.
    QImage image(44, 44, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawStopwatch(painter, QPointF(2, 1), 40, Qt::black);
    return image;
}

QImage appIcon() {
    const int size = 512;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF tile(32, 32, size - 64, size - 64);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0, QColor(0x4f, 0x7c, 0xf7));
    fill.setColorAt(1, QColor(0x6d, 0x3f, 0xd6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(tile, 100, 100);

    drawStopwatch(painter, QPointF(112, 104), 288, Qt::white);
    return image;
}

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <icons-dir>\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const bool ok = trayGlyph().save(dir.filePath(QStringLiteral("tray-macTemplate@x2.png"))) &&
                    appIcon().save(dir.filePath(QStringLiteral("icon.png")));
    return ok ? 0 : 1;
}
