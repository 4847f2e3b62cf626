#include "res/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <array>

namespace qrd {
namespace {

// Drawing grid: the icon is laid out on 64 x 64 units and scaled to the pixmap.
constexpr double kGrid = 64.0;
constexpr std::array kIconSizes = {16, 24, 32, 48, 64, 128, 256};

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

}  // namespace qrd
