// The modal run, its end, the window's destruction, the busy cursor and the application object.
#include "Application.h"
#include "BusyCursor.h"
#include "ProbeDialog.h"
#include "QtTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace probe {
namespace {

using qt_test_support::VisibleWindowTitled;
using qt_test_support::WhenWidgetAppears;

QWidget* ProbeWindow() {
    return VisibleWindowTitled(QStringLiteral("Probe Dialog"));
}

struct EndCase {
    const char* name;
    std::function<void(QWidget*)> end;
    int result;
};

TEST(ModalRun, EndsWithTheResultOfOkOrCancelAndThenDestroysTheWindow) {
    fw::SetResourceTable(&kTable);
    const auto button = [](QWidget* window, const char* text) {
        for (auto* b : window->findChildren<QPushButton*>()) {
            if (b->text() == QLatin1String(text)) {
                return b;
            }
        }
        return static_cast<QPushButton*>(nullptr);
    };
    const EndCase cases[] = {
        {"OK button", [&](QWidget* w) { QTest::mouseClick(button(w, "OK"), Qt::LeftButton); },
         fw::kIdOk},
        {"Cancel button",
         [&](QWidget* w) { QTest::mouseClick(button(w, "Cancel"), Qt::LeftButton); },
         fw::kIdCancel},
        {"Escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, fw::kIdCancel},
        {"close box", [](QWidget* w) { w->close(); }, fw::kIdCancel},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeDialog dialog;
        WhenWidgetAppears(ProbeWindow, c.end);
        EXPECT_EQ(dialog.RunModal(), c.result);
        EXPECT_EQ(dialog.Window(), nullptr);
        ASSERT_FALSE(dialog.log.empty());
        EXPECT_EQ(dialog.log.back(), "destroy");
        EXPECT_EQ(std::count(dialog.log.begin(), dialog.log.end(), "destroy"), 1);
        EXPECT_EQ(dialog.run.Widget(), nullptr); // the attached control went with the window
    }
    fw::SetResourceTable(nullptr);
}

TEST(ModalRun, RunsAgainAfterItEnded) {
    fw::SetResourceTable(&kTable);
    ProbeDialog dialog;
    for (int run = 0; run < 2; ++run) {
        WhenWidgetAppears(ProbeWindow, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        EXPECT_EQ(dialog.RunModal(), fw::kIdCancel);
    }
    EXPECT_EQ(std::count(dialog.log.begin(), dialog.log.end(), "destroy"), 2);
    fw::SetResourceTable(nullptr);
}

TEST(ModalRun, DestroyingTheObjectDestroysItsWindowOnce) {
    fw::SetResourceTable(&kTable);
    std::vector<std::string> log;
    {
        ProbeDialog dialog;
        ASSERT_TRUE(dialog.Create());
        dialog.Destroy();
        dialog.Destroy();
        log = dialog.log;
    }
    EXPECT_EQ(log, (std::vector<std::string>{"destroy"}));
    fw::SetResourceTable(nullptr);
}

TEST(BusyCursor, ShowsTheBusyCursorWhileItLives) {
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        fw::BusyCursor busy;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

class HelpApp : public fw::Application {
public:
    HelpApp() : fw::Application("probe") {}
    int helps = 0;
    void OnHelpCommand() { ++helps; }

protected:
    const fw::MessageMap* LookupMessageMap() const override {
        static const fw::MessageMap map(
            fw::Application::LookupMessageMap(),
            {fw::route::Command(fw::kHelpCommand, &HelpApp::OnHelpCommand)});
        return &map;
    }
};

TEST(ApplicationObject, RegistersItselfAndRoutesCommandsThroughItsTable) {
    {
        HelpApp app;
        EXPECT_EQ(fw::CurrentApplication(), &app);
        EXPECT_EQ(app.Name(), "probe");
        fw::Message help(fw::MessageKind::Command, fw::kHelpCommand);
        EXPECT_TRUE(app.Dispatch(help));
        fw::Message other(fw::MessageKind::Command, 4242);
        EXPECT_FALSE(app.Dispatch(other));
        EXPECT_EQ(app.helps, 1);
    }
    EXPECT_EQ(fw::CurrentApplication(), nullptr);
}

} // namespace
} // namespace probe
