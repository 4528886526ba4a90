// A dialog built from its template: window, controls, geometry, states and tab order.
#include "ProbeDialog.h"
#include "RowList.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace probe {
namespace {

TEST_F(ProbeDialogTest, WindowTakesCaptionFontAndSizeFromTheTemplate) {
    QDialog* window = dialog.Window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Probe Dialog"));
    EXPECT_EQ(window->font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(window->font().pointSize(), 8);
    const fw::DialogUnits units = fw::DialogUnits::ForFont(window->font());
    EXPECT_EQ(window->size(), units.ToPixels(kTemplate.rect).size());
    // A modal frame: the size is fixed. No minimise box, but a close box.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

TEST_F(ProbeDialogTest, EveryControlSitsWhereItsDialogUnitsSay) {
    const fw::DialogUnits units = fw::DialogUnits::ForFont(dialog.Window()->font());
    const QList<QWidget*> children =
        dialog.Window()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), static_cast<qsizetype>(kControls.size()));
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        EXPECT_EQ(children[static_cast<qsizetype>(i)]->geometry(),
                  units.ToPixels(kControls[i].rect))
            << "control " << i << " (id " << kControls[i].id << ")";
    }
}

TEST(DialogLayout, LayoutScalesWithTheFont) {
    fw::SetResourceTable(&kTable);
    ProbeDialog small(kTemplateId);
    ProbeDialog large(kLargeFontTemplateId);
    ASSERT_TRUE(small.Create());
    ASSERT_TRUE(large.Create());
    const QRect smallRun = small.ControlById(kRun)->geometry();
    const QRect largeRun = large.ControlById(kRun)->geometry();
    EXPECT_GT(largeRun.width(), smallRun.width() * 3 / 2);
    EXPECT_GT(largeRun.height(), smallRun.height() * 3 / 2);
    EXPECT_GT(large.Window()->width(), small.Window()->width() * 3 / 2);
    fw::SetResourceTable(nullptr);
}

TEST_F(ProbeDialogTest, ControlsHaveTheirClassTextAndState) {
    ASSERT_NE(Item<QPushButton>(kRun), nullptr);
    EXPECT_EQ(Item<QPushButton>(kRun)->text(), QStringLiteral("Run"));
    EXPECT_TRUE(Item<QPushButton>(kRun)->isEnabled());
    EXPECT_FALSE(Item<QPushButton>(kLater)->isEnabled());
    ASSERT_NE(Item<QLineEdit>(kName), nullptr);
    const auto* list = dynamic_cast<fw::RowListView*>(Item(kList));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->Rows()->Sorted());
    // The label keeps its three spaces and shows '&' as it is.
    const auto* label = dialog.Window()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("A   label"));
    EXPECT_EQ(dialog.ControlById(fw::kNoId), nullptr);
}

TEST_F(ProbeDialogTest, TabStopsFollowTemplateOrderAndFocusStartsOnTheFirst) {
    EXPECT_EQ(dialog.Window()->focusWidget(), dialog.ControlById(kRun));
    // The focus chain visits the tab stops in template order (the disabled one cannot take
    // the focus while disabled); the button without a tab stop takes the focus only by click.
    std::vector<int> order;
    QWidget* start = dialog.ControlById(kRun);
    QWidget* widget = start;
    do {
        for (int id : {kRun, kLater, kName, kCount, kList, kNoTab, fw::kIdOk, fw::kIdCancel}) {
            if (dialog.ControlById(id) == widget && (widget->focusPolicy() & Qt::TabFocus)) {
                order.push_back(id);
            }
        }
        widget = widget->nextInFocusChain();
    } while (widget && widget != start && order.size() < 20);
    EXPECT_EQ(order,
              (std::vector<int>{kRun, kLater, kName, kCount, kList, fw::kIdOk, fw::kIdCancel}));
    EXPECT_EQ(dialog.ControlById(kNoTab)->focusPolicy(), Qt::ClickFocus);
}

TEST(DialogLayout, MissingTemplateBuildsNothing) {
    fw::SetResourceTable(&kTable);
    ProbeDialog missing(kMissingTemplateId);
    EXPECT_FALSE(missing.Create());
    EXPECT_EQ(missing.Window(), nullptr);
    EXPECT_EQ(missing.RunModal(), -1);
    fw::SetResourceTable(nullptr);
}

} // namespace
} // namespace probe
