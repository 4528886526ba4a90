// Messages reaching handlers through the tables: clicks, keys, the close box, the window menu.
#include "ProbeDialog.h"
#include "QtTestSupport.h"
#include "WindowMenu.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace probe {
namespace {

using qt_test_support::ActionTexts;
using qt_test_support::ActivateWindow;
using qt_test_support::ClickAction;
using qt_test_support::OpenPopup;
using qt_test_support::WhenWidgetAppears;

TEST_F(ProbeDialogTest, ClickReachesTheHandlerOfItsControl) {
    QTest::mouseClick(Item<QPushButton>(kRun), Qt::LeftButton);
    QTest::mouseClick(Item<QPushButton>(kNoTab), Qt::LeftButton);
    QTest::mouseClick(Item<QPushButton>(kLater), Qt::LeftButton); // disabled: nothing
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"run", "no tab"}));
    EXPECT_FALSE(dialog.EndResult().has_value());
}

struct KeyCase {
    const char* name;
    int focus; // control holding the focus
    Qt::Key key;
    std::vector<std::string> log;
    std::optional<int> end;
};

TEST_F(ProbeDialogTest, KeysGoToTheFocusedButtonOrTheDialog) {
    const KeyCase cases[] = {
        {"Enter on a push button clicks it", kRun, Qt::Key_Return, {"run"}, std::nullopt},
        {"Space on a push button clicks it", kRun, Qt::Key_Space, {"run"}, std::nullopt},
        {"keypad Enter on a push button", kRun, Qt::Key_Enter, {"run"}, std::nullopt},
        {"Enter in an edit sends OK", kName, Qt::Key_Return, {}, fw::kIdOk},
        {"Enter in the list sends OK", kList, Qt::Key_Return, {}, fw::kIdOk},
        {"Space in the list does nothing", kList, Qt::Key_Space, {}, std::nullopt},
        {"Escape on a push button cancels", kRun, Qt::Key_Escape, {}, fw::kIdCancel},
        {"Escape in an edit cancels", kName, Qt::Key_Escape, {}, fw::kIdCancel},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeDialog probe;
        ASSERT_TRUE(probe.Create());
        ASSERT_TRUE(QTest::qWaitForWindowActive(probe.Window()));
        probe.ControlById(c.focus)->setFocus();
        QTest::keyClick(probe.ControlById(c.focus), c.key);
        EXPECT_EQ(probe.log, c.log);
        EXPECT_EQ(probe.EndResult(), c.end);
    }
}

TEST_F(ProbeDialogTest, CloseBoxCancelsThroughTheSystemCommand) {
    dialog.Window()->close();
    EXPECT_EQ(dialog.log,
              (std::vector<std::string>{"system " + std::to_string(fw::kCloseCommand)}));
    EXPECT_EQ(dialog.EndResult(), fw::kIdCancel);
    EXPECT_FALSE(dialog.Window()->isVisible());
}

TEST_F(ProbeDialogTest, WindowMenuHoldsCloseThenWhatTheDialogAppends) {
    fw::WindowMenu* menu = dialog.GetWindowMenu(false);
    ASSERT_NE(menu, nullptr);
    using Item = fw::WindowMenu::Item;
    using Kind = fw::WindowMenu::ItemKind;
    EXPECT_EQ(menu->Items(), (std::vector<Item>{{Kind::Command, fw::kCloseCommand, "&Close"}}));
    menu->AppendSeparator();
    menu->AppendItem(kExtraCommand, "&Extra");
    EXPECT_EQ(menu->Items(), (std::vector<Item>{{Kind::Command, fw::kCloseCommand, "&Close"},
                                                {Kind::Separator, 0, ""},
                                                {Kind::Command, kExtraCommand, "&Extra"}}));
    EXPECT_EQ(dialog.GetWindowMenu(true)->Items().size(), 1u);
}

struct MenuTrigger {
    const char* name;
    std::function<void(QDialog*)> open;
};

TEST_F(ProbeDialogTest, WindowMenuOpensFromMouseAndKeysAndDeliversTheCommand) {
    dialog.GetWindowMenu(false)->AppendSeparator();
    dialog.GetWindowMenu(false)->AppendItem(kExtraCommand, "&Extra");
    const MenuTrigger triggers[] = {
        {"right-click on the background",
         [](QDialog* w) {
             QTest::mouseClick(w->windowHandle(), Qt::RightButton, {}, QPoint(2, 2));
         }},
        {"Shift+F10", [](QDialog* w) { QTest::keyClick(w, Qt::Key_F10, Qt::ShiftModifier); }},
        {"Menu key", [](QDialog* w) { QTest::keyClick(w, Qt::Key_Menu); }},
        {"Alt+Space", [](QDialog* w) { QTest::keyClick(w, Qt::Key_Space, Qt::AltModifier); }},
    };
    for (const MenuTrigger& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        // The popup of the previous trigger may have left no window active, and the keys are
        // shortcuts of the active window only.
        ASSERT_TRUE(ActivateWindow(dialog.Window()));
        dialog.log.clear();
        QStringList shown;
        const auto popup = WhenWidgetAppears(OpenPopup, [&shown](QWidget* menu) {
            shown = ActionTexts(menu);
            EXPECT_TRUE(ClickAction(menu, QStringLiteral("&Extra")));
        });
        trigger.open(dialog.Window());
        ASSERT_TRUE(popup.WaitActed()) << "no popup was shown";
        EXPECT_EQ(shown, (QStringList{"&Close", "-", "&Extra"}));
        EXPECT_EQ(dialog.log,
                  (std::vector<std::string>{"system " + std::to_string(kExtraCommand)}));
        EXPECT_FALSE(dialog.EndResult().has_value());
    }
}

TEST_F(ProbeDialogTest, CloseInTheWindowMenuCancels) {
    ASSERT_TRUE(ActivateWindow(dialog.Window()));
    const auto popup = WhenWidgetAppears(
        OpenPopup, [](QWidget* menu) { EXPECT_TRUE(ClickAction(menu, "&Close")); });
    QTest::keyClick(dialog.Window(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(popup.WaitActed()) << "no popup was shown";
    EXPECT_EQ(dialog.EndResult(), fw::kIdCancel);
}

} // namespace
} // namespace probe
