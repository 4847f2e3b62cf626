// Dialog units: template coordinates measured in the dialog font, so that a
// layout keeps its proportions with any font and any screen resolution.
#pragma once

#include <QFont>
#include <QRect>

#include "app/FrontEndTexts.h"  // BoldWeight

namespace qrd {

struct ControlTemplate;
struct DialogTemplate;

class CDialogUnits {
public:
    // Base units of the given font: its average character width and its height.
    explicit CDialogUnits(const QFont& font);
    CDialogUnits(int avgCharWidth, int charHeight);

    // x: quarters of the average character width; y: eighths of the character height.
    int ToPixelsX(int x) const;
    int ToPixelsY(int y) const;
    QRect ToPixels(int x, int y, int cx, int cy) const;
    QRect ToPixels(const ControlTemplate& control) const;
    QSize ClientSize(const DialogTemplate& dialog) const;

    int AvgCharWidth() const { return m_avgCharWidth; }
    int CharHeight() const { return m_charHeight; }

private:
    int m_avgCharWidth;
    int m_charHeight;
};

// The application's font at the template's point size (or the nearest size the
// face has): the font every control of a dialog is laid out and drawn in.
QFont TemplateFont(const DialogTemplate& dialog);


}  // namespace qrd
