// The scrolling static text: as tall as whole lines, a tab stop only while it holds text.
#include "ScrollingText.h"

#include "QtTestSupport.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(ScrollingText, TakesTheWholeNumberOfLinesNearestItsTemplatesHeight) {
    QWidget window;
    QPlainTextEdit* text = fw::MakeScrollingText(QStringLiteral("text"), false, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const qreal line = QFontMetricsF(text->font()).lineSpacing();
    const auto height = [&](qreal lines) { return static_cast<int>(std::lround(lines * line)); };
    struct HeightCase {
        qreal templateLines;
        int lines;
    };
    const HeightCase cases[] = {{0, 1},   {0.4, 1}, {1, 1},   {1.4, 1},
                                {1.6, 2}, {3.4, 3}, {3.6, 4}, {4, 4}};
    for (const HeightCase& c : cases) {
        SCOPED_TRACE(c.templateLines);
        const int whole = fw::WholeLinesHeight(*text, height(c.templateLines));
        EXPECT_GE(whole, c.lines * line);
        EXPECT_LT(whole, c.lines * line + 1);
        text->resize(100, whole);
        EXPECT_EQ(fw::VisibleLines(*text), c.lines);
    }
}

TEST(ScrollingText, IsATabStopOnlyWhileItHoldsText) {
    QWidget window;
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    QPlainTextEdit* text = fw::MakeScrollingText(QString(), true, &window);
    auto* after = new QPushButton(QStringLiteral("after"), &window);
    QPlainTextEdit* notATabStop = fw::MakeScrollingText(QStringLiteral("text"), false, &window);
    QWidget::setTabOrder(before, text);
    QWidget::setTabOrder(text, after);
    window.show();
    ASSERT_TRUE(qt_test_support::ActivateWindow(&window));

    EXPECT_EQ(text->focusPolicy(), Qt::NoFocus) << "made empty";
    EXPECT_EQ(notATabStop->focusPolicy(), Qt::NoFocus);
    fw::SetScrollingText(*text, QStringLiteral("a message & <more>\nits detail"));
    EXPECT_EQ(text->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("a message & <more>\nits detail"));
    QTextDocument tip;
    tip.setHtml(text->toolTip());
    EXPECT_EQ(tip.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n')),
              text->toPlainText())
        << "the tooltip keeps the text as it is, line break included";

    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), text);
    fw::SetScrollingText(*text, QString());
    EXPECT_EQ(text->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(text->toolTip(), QString());
    EXPECT_EQ(QApplication::focusWidget(), after) << "the focus went on to the next tab stop";
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after) << "Tab passes the empty field";
}

} // namespace
