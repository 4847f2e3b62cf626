/*
 * Converts template coordinates to pixels from a font's average character width and height:
 * horizontal units are quarters of a character, vertical ones eighths of a line, each scaled with
 * half-up rounding; rectangles and client sizes use the same two conversions.
 */
#include "app/qt/DialogUnits.h"

#include <QApplication>
#include <QFontMetrics>
#include <algorithm>

#include "res/DialogTemplates.h"

namespace qrd {
namespace {

constexpr int kQuartersPerChar = 4;
constexpr int kEighthsPerLine = 8;

// value * numerator / denominator, rounded half up, as the platform's dialog manager scales.
int MulDiv(int value, int numerator, int denominator) {
    // Example: x = 10 with a 7-pixel character: (140 + 4) / 8 = 18, so 17.5 rounds up.
    return (value * numerator * 2 + denominator) / (denominator * 2);
}

}  // namespace

CDialogUnits::CDialogUnits(const QFont& font)
    : CDialogUnits(QFontMetrics(font).averageCharWidth(), QFontMetrics(font).height()) {}

CDialogUnits::CDialogUnits(int avgCharWidth, int charHeight)
    : m_avgCharWidth(std::max(1, avgCharWidth)), m_charHeight(std::max(1, charHeight)) {}

int CDialogUnits::ToPixelsX(int x) const { return MulDiv(x, m_avgCharWidth, kQuartersPerChar); }

int CDialogUnits::ToPixelsY(int y) const { return MulDiv(y, m_charHeight, kEighthsPerLine); }

QRect CDialogUnits::ToPixels(int x, int y, int cx, int cy) const {
    return {ToPixelsX(x), ToPixelsY(y), ToPixelsX(cx), ToPixelsY(cy)};
}

QRect CDialogUnits::ToPixels(const ControlTemplate& control) const {
    return ToPixels(control.x, control.y, control.cx, control.cy);
}

QSize CDialogUnits::ClientSize(const DialogTemplate& dialog) const {
    return {ToPixelsX(dialog.cx), ToPixelsY(dialog.cy)};
}

QFont TemplateFont(const DialogTemplate& dialog) {
    QFont font = QApplication::font();
    // Only the size changes; the application font's family and style stay.
    font.setPointSize(dialog.pointSize);
    return font;
}


}  // namespace qrd
