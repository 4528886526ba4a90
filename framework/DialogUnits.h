// Dialog units: the one place where template coordinates become pixels.
//
// A horizontal dialog unit is a quarter of the font's average character width, a vertical one
// an eighth of its character height, so a layout keeps its proportions whatever the font.
#pragma once

#include "DialogTemplate.h"

#include <QFont>
#include <QRect>

namespace fw {

class DialogUnits {
public:
    // Base units in pixels: average character width and character height.
    DialogUnits(int averageCharWidth, int charHeight);
    static DialogUnits ForFont(const QFont& font);

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }

    int ToPixelsX(int dlu) const;
    int ToPixelsY(int dlu) const;
    // Maps each edge separately, so neighbouring rectangles stay flush.
    QRect ToPixels(const DluRect& rect) const;

private:
    int m_baseX;
    int m_baseY;
};

} // namespace fw
