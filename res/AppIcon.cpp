#include "res/AppIcon.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <array>

namespace qrd {
namespace {

// Drawing grid: the icon is laid out on 64 x 64 units and scaled to the pixmap.
constexpr double kGrid = 64.0;
constexpr std::array kIconSizes = {16, 24, 32, 48, 64, 128, 256};
// The sizes of the Windows icon file; the largest is stored as PNG.
constexpr std::array kIconFileSizes = {16, 24, 32, 48, 256};
constexpr int kLargestBitmapEntry = 48;

void PutLe(QByteArray& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xFF));
}

// One icon image: a bottom-up 32-bit bitmap with its (all-clear) AND mask.
QByteArray BitmapEntry(const QImage& image) {
    const int size = image.width();
    const int maskStride = ((size + 31) / 32) * 4;
    QByteArray out;
    PutLe(out, 40, 4);  // BITMAPINFOHEADER
    PutLe(out, uint32_t(size), 4);
    PutLe(out, uint32_t(size * 2), 4);  // colour and mask rows
    PutLe(out, 1, 2);
    PutLe(out, 32, 2);
    PutLe(out, 0, 4);  // BI_RGB
    PutLe(out, uint32_t(size * size * 4 + maskStride * size), 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) PutLe(out, image.pixel(x, y), 4);  // B, G, R, A
    }
    out.append(QByteArray(maskStride * size, '\0'));
    return out;
}


void DrawPanel(QPainter& p) {
    // The unit's body: a brushed-metal box with a dark front panel.
    QLinearGradient body(0, 10, 0, 40);
    body.setColorAt(0.0, QColor(0x5a, 0x62, 0x6e));
    body.setColorAt(1.0, QColor(0x2b, 0x30, 0x38));
    p.setPen(QPen(QColor(0x1c, 0x20, 0x26), 1.5));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(3, 10, 58, 30), 4, 4);

    // Display window with a two-line read-out.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0c, 0x1a, 0x24));
    p.drawRoundedRect(QRectF(9, 16, 28, 12), 2, 2);
    p.setBrush(QColor(0x4f, 0xd1, 0xe8));
    p.drawRect(QRectF(12, 19, 18, 2.2));
    p.drawRect(QRectF(12, 23.5, 11, 2.2));

    // Volume knob.
    QRadialGradient knob(QPointF(48, 24), 8, QPointF(46, 22));
    knob.setColorAt(0.0, QColor(0xe6, 0xe8, 0xeb));
    knob.setColorAt(1.0, QColor(0x8a, 0x90, 0x98));
    p.setPen(QPen(QColor(0x1c, 0x20, 0x26), 1.0));
    p.setBrush(knob);
    p.drawEllipse(QPointF(48, 24), 7, 7);
    p.setPen(QPen(QColor(0x30, 0x34, 0x3a), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(48, 24), QPointF(44.5, 19.5));

    // Feet.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1c, 0x20, 0x26));
    p.drawRect(QRectF(8, 40, 8, 2));
    p.drawRect(QRectF(20, 40, 8, 2));
}

void DrawInstallBadge(QPainter& p) {
    // Green disc with a white downward arrow: new code going into the unit.
    const QPointF centre(47, 48);
    QLinearGradient disc(0, 35, 0, 61);
    disc.setColorAt(0.0, QColor(0x4c, 0xc3, 0x5a));
    disc.setColorAt(1.0, QColor(0x1f, 0x8a, 0x31));
    p.setPen(QPen(QColor(0xff, 0xff, 0xff), 2.0));
    p.setBrush(disc);
    p.drawEllipse(centre, 13, 13);

    QPainterPath arrow;
    arrow.moveTo(44, 40);
    arrow.lineTo(50, 40);
    arrow.lineTo(50, 47);
    arrow.lineTo(54.5, 47);
    arrow.lineTo(47, 55.5);
    arrow.lineTo(39.5, 47);
    arrow.lineTo(44, 47);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(arrow);
}

}  // namespace

QPixmap DrawAppIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kGrid, size / kGrid);
    p.translate(0, 2);  // centres the drawing's height on the grid
    DrawPanel(p);
    DrawInstallBadge(p);
    return pixmap;
}

QIcon LoadAppIcon() {
    QIcon icon;
    for (int size : kIconSizes) icon.addPixmap(DrawAppIcon(size));
    return icon;
}

QByteArray WriteIconFile() {
    std::array<QByteArray, kIconFileSizes.size()> images;
    for (size_t i = 0; i < kIconFileSizes.size(); ++i) {
        const int size = kIconFileSizes[i];
        const QImage image = DrawAppIcon(size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (size > kLargestBitmapEntry) {
            QBuffer png(&images[i]);
            png.open(QIODevice::WriteOnly);
            image.save(&png, "PNG");
        } else {
            images[i] = BitmapEntry(image);
        }
    }
    QByteArray out;
    PutLe(out, 0, 2);
    PutLe(out, 1, 2);  // icon
    PutLe(out, uint32_t(images.size()), 2);
    uint32_t offset = 6 + 16 * uint32_t(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int size = kIconFileSizes[i];
        PutLe(out, size >= 256 ? 0 : uint32_t(size), 1);  // 0 stands for 256
        PutLe(out, size >= 256 ? 0 : uint32_t(size), 1);
        PutLe(out, 0, 1);
        PutLe(out, 0, 1);
        PutLe(out, 1, 2);
        PutLe(out, 32, 2);
        PutLe(out, uint32_t(images[i].size()), 4);
        PutLe(out, offset, 4);
        offset += uint32_t(images[i].size());
    }
    for (const QByteArray& image : images) out.append(image);
    return out;
}

}  // namespace qrd
