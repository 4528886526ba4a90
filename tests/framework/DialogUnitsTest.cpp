#include "DialogUnits.h"

#include <QFont>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

struct ConversionCase {
    int baseX, baseY;
    fw::DluRect rect;
    QRect pixels;
};

// Each edge is mapped on its own and rounded half away from zero, so a width can differ from
// the converted size by one pixel.
const ConversionCase kConversions[] = {
    {4, 8, {10, 20, 30, 40}, QRect(10, 20, 30, 40)},     // one unit per pixel
    {8, 16, {1, 1, 2, 3}, QRect(2, 2, 4, 6)},            // exact multiples
    {6, 13, {31, 37, 87, 15}, QRect(47, 60, 130, 25)},   // 46.5 -> 47; 84.5 -> 85
    {6, 13, {131, 38, 98, 12}, QRect(197, 62, 147, 19)}, // 196.5 -> 197; 61.75 -> 62
    {7, 15, {0, 0, 262, 246}, QRect(0, 0, 459, 461)},    // 458.5 -> 459; 461.25 -> 461
    {5, 12, {-3, -5, 2, 2}, QRect(-4, -8, 3, 3)},        // negative: -3.75 -> -4, -7.5 -> -8
};

TEST(DialogUnits, ConvertsEachEdgeRoundingHalfAwayFromZero) {
    for (const ConversionCase& c : kConversions) {
        const fw::DialogUnits units(c.baseX, c.baseY);
        EXPECT_EQ(units.ToPixels(c.rect), c.pixels)
            << "base " << c.baseX << "x" << c.baseY << " rect " << c.rect.x << "," << c.rect.y
            << " " << c.rect.cx << "x" << c.rect.cy;
    }
}

TEST(DialogUnits, QuarterOfAverageWidthAndEighthOfHeight) {
    const fw::DialogUnits units(6, 13);
    EXPECT_EQ(units.ToPixelsX(4), 6);
    EXPECT_EQ(units.ToPixelsY(8), 13);
    EXPECT_EQ(units.ToPixelsX(400), 600);
    EXPECT_EQ(units.ToPixelsY(800), 1300);
}

TEST(DialogUnits, BaseUnitsComeFromTheFontsLettersAndHeight) {
    QFont font(QStringLiteral("DejaVu Sans"), 8);
    const QFontMetrics metrics(font);
    const fw::DialogUnits units = fw::DialogUnits::ForFont(font);
    // The average over A-Z and a-z, rounded to a whole pixel.
    const double average = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                    "abcdefghijklmnopqrstuvwxyz")) /
                           52.0;
    EXPECT_LE(std::abs(units.BaseX() - average), 0.5 + 1e-9);
    EXPECT_EQ(units.BaseY(), metrics.height());

    QFont larger = font;
    larger.setPointSize(16);
    const fw::DialogUnits largerUnits = fw::DialogUnits::ForFont(larger);
    EXPECT_GT(largerUnits.BaseX(), units.BaseX());
    EXPECT_GT(largerUnits.BaseY(), units.BaseY());
}

} // namespace
