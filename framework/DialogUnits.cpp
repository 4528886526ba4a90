#include "DialogUnits.h"

#include <QFontMetrics>
#include <QString>

namespace fw {

namespace {

// value * numerator / denominator, rounded half away from zero.
int ScaleRounded(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    const long long rounded =
        product >= 0 ? (product + half) / denominator : (product - half) / denominator;
    return static_cast<int>(rounded);
}

} // namespace

DialogUnits::DialogUnits(int averageCharWidth, int charHeight)
    : m_baseX(averageCharWidth), m_baseY(charHeight) {}

DialogUnits DialogUnits::ForFont(const QFont& font) {
    // The average width is taken over the 52 Latin letters, rounded to the nearest pixel.
    static const QString kLetters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics metrics(font);
    const int lettersWidth = metrics.horizontalAdvance(kLetters);
    return DialogUnits((lettersWidth / 26 + 1) / 2, metrics.height());
}

int DialogUnits::ToPixelsX(int dlu) const {
    return ScaleRounded(dlu, m_baseX, 4);
}

int DialogUnits::ToPixelsY(int dlu) const {
    return ScaleRounded(dlu, m_baseY, 8);
}

QRect DialogUnits::ToPixels(const DluRect& rect) const {
    const int left = ToPixelsX(rect.x);
    const int top = ToPixelsY(rect.y);
    const int right = ToPixelsX(rect.x + rect.cx);
    const int bottom = ToPixelsY(rect.y + rect.cy);
    return QRect(left, top, right - left, bottom - top);
}

} // namespace fw
