// The scan dialog and the About box against the recording driver.
#include "DialogUnits.h"
#include "PressMessages.h"
#include "PyrovaResources.h"
#include "RecordingDriver.h"
#include "ScanWindowFixture.h"
#include "ScrollingText.h"
#include "SystemMetrics.h"
#include "VersionInfo.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

namespace {

using qt_test_support::ActionTexts;
using qt_test_support::ActivateWindow;
using qt_test_support::ActiveModal;
using qt_test_support::ClickAction;
using qt_test_support::OpenPopup;
using qt_test_support::WhenWidgetAppears;
using recording_driver::Recorder;

class PyrovaDlgTest : public ScanWindowTest {
protected:
    void SetUp() override {
        Recorder::Get().Reset();
        ScanWindowTest::SetUp();
    }
    static std::vector<std::string> Operations() { return Recorder::Get().Operations(); }
};

TEST_F(PyrovaDlgTest, AtStartShowsTheInitialValuesWithOnlyInitializeEnabled) {
    EXPECT_EQ(dialog.Window()->windowTitle(), kScanCaption);
    EXPECT_EQ(ControlText(dialog, IDC_RESOURCE), QStringLiteral("ASRL1::INSTR"));
    EXPECT_EQ(ControlText(dialog, IDC_START_CHAN), QStringLiteral("101"));
    EXPECT_EQ(ControlText(dialog, IDC_STOP_CHAN), QStringLiteral("110"));
    EXPECT_EQ(ControlText(dialog, IDC_STATUS), QString()); // no longer the template's text
    EXPECT_EQ(ControlText(dialog, IDC_INITIALIZE), QStringLiteral("Initialize Device"));
    EXPECT_EQ(ControlText(dialog, IDC_SETUP_SCAN), QStringLiteral("Setup Scan"));
    EXPECT_EQ(ControlText(dialog, IDC_START_SCAN), QStringLiteral("Start Scan"));
    EXPECT_TRUE(Rows().isEmpty());

    QStringList labels;
    for (const QLabel* label : dialog.Window()->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            labels << label->text();
        }
    }
    EXPECT_EQ(labels,
              (QStringList{"Start Chan   Stop Chan",
                           "This example configures a range of channels of a 46xx for K type "
                           "Thermocouples and then acquires a scan.  This example assumes the "
                           "46xx card has an internal CJC, e.g., 4601, 4612, 4624 or 4635."}));

    std::vector<int> enabled;
    for (int id : {IDC_INITIALIZE, IDC_SETUP_SCAN, IDC_START_SCAN, IDC_RESOURCE, IDC_START_CHAN,
                   IDC_STOP_CHAN}) {
        if (dialog.ControlById(id)->isEnabled()) {
            enabled.push_back(id);
        }
    }
    EXPECT_EQ(enabled, std::vector<int>{IDC_INITIALIZE});
    EXPECT_EQ(dialog.Window()->focusWidget(), dialog.ControlById(IDC_INITIALIZE));
    EXPECT_EQ(dialog.SessionCell(), nullptr);
    EXPECT_FALSE(dialog.Window()->windowIcon().isNull());
    EXPECT_TRUE(Operations().empty());
}

TEST_F(PyrovaDlgTest, ControlsSitWhereTheTemplateSaysForTheDialogFont) {
    const fw::DialogUnits units = fw::DialogUnits::ForFont(dialog.Window()->font());
    ASSERT_GT(units.BaseX(), 0);
    EXPECT_EQ(dialog.Window()->size(), units.ToPixels(pyrova_resources::kScanDialog.rect).size());
    const QList<QWidget*> children =
        dialog.Window()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    const auto& controls = pyrova_resources::kScanDialog.controls;
    ASSERT_EQ(children.size(), static_cast<qsizetype>(controls.size()));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QRect expected = units.ToPixels(controls[i].rect);
        if (controls[i].styles & fw::control_style::kBitmap) {
            expected.setSize(QSize(102, 22)); // a picture control takes its picture's size
        }
        if (controls[i].id == IDC_STATUS) {
            // The scrolling status field is as tall as the whole lines nearest the template's.
            const auto* field = Item<QPlainTextEdit>(IDC_STATUS);
            expected.setHeight(fw::WholeLinesHeight(*field, expected.height()));
            EXPECT_LE(std::abs(expected.height() - units.ToPixels(controls[i].rect).height()),
                      QFontMetrics(field->font()).lineSpacing() / 2 + 1);
        }
        EXPECT_EQ(children[static_cast<qsizetype>(i)]->geometry(), expected)
            << "control " << i << " (id " << controls[i].id << ")";
    }
}

TEST_F(PyrovaDlgTest, EachButtonReachesItsOperationThroughARealClick) {
    Recorder::Get().QueueFetch({VI_SUCCESS, {21.5, 22.25, -3.125, 100, 0, 1, 2, 3, 4, 5}, 10});

    Click(IDC_INITIALIZE);
    EXPECT_EQ(Operations(), std::vector<std::string>{"QV5318_InitWithOptions"});
    EXPECT_TRUE(Item(IDC_SETUP_SCAN)->isEnabled());
    EXPECT_FALSE(Item(IDC_START_SCAN)->isEnabled());

    Click(IDC_SETUP_SCAN);
    EXPECT_EQ(Operations().size(), 1u + 15u + 7u); // fifteen settings, seven channel lists
    EXPECT_TRUE(Item(IDC_START_SCAN)->isEnabled());

    Click(IDC_START_SCAN);
    const std::vector<std::string> operations = Operations();
    EXPECT_EQ(std::vector<std::string>(operations.end() - 2, operations.end()),
              (std::vector<std::string>{"QV5318_Initiate", "QV5318_FetchMultiPoint"}));
    EXPECT_EQ(Rows(), (QStringList{"  21.500", "  22.250", "  -3.125", " 100.000", "   0.000",
                                   "   1.000", "   2.000", "   3.000", "   4.000", "   5.000"}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr); // the busy cursor is gone again
    EXPECT_TRUE(Item(IDC_INITIALIZE)->isEnabled());
}

TEST_F(PyrovaDlgTest, FailingOpenShowsTheDriversTextThenWhichButtonAndEnablesNothing) {
    const std::string text = "VI_ERROR_RSRC_NFOUND: Insufficient location information or "
                             "resource not present in the system. (/dev/ttyS0: No such file)";
    Recorder::Get().SetStatus("QV5318_InitWithOptions", VI_ERROR_RSRC_NFOUND);
    Recorder::Get().SetMessage(text);
    Click(IDC_INITIALIZE);
    const std::string shown = text + "\nThen press Initialize Device again.";
    EXPECT_EQ(ControlText(dialog, IDC_STATUS).toStdString(), shown);
    // Longer than the field shows: the whole text stays readable in the tooltip.
    EXPECT_EQ(ToolTipText(Item(IDC_STATUS)).toStdString(), shown);
    EXPECT_FALSE(Item(IDC_SETUP_SCAN)->isEnabled());
    EXPECT_FALSE(Item(IDC_START_SCAN)->isEnabled());
    EXPECT_EQ(ControlText(dialog, IDC_START_CHAN), QStringLiteral("101"));
}

TEST_F(PyrovaDlgTest, DestroyingTheWindowClosesTheOpenSession) {
    Click(IDC_INITIALIZE);
    Click(IDC_INITIALIZE); // the second open closes the first session itself
    Recorder::Get().Reset();
    dialog.Destroy();
    EXPECT_EQ(Recorder::Get().Calls(),
              (std::vector<recording_driver::Call>{
                  {"QV5318_close", {std::int64_t{Recorder::kFirstHandle + 1}}}}));
}

TEST_F(PyrovaDlgTest, DestroyingTheWindowWithoutInitializeClosesNothing) {
    dialog.Destroy();
    EXPECT_TRUE(Operations().empty());
}

TEST_F(PyrovaDlgTest, WindowMenuEndsWithTheAboutEntryWhichOpensTheAboutBoxEachTime) {
    const fw::WindowMenu* menu = dialog.GetWindowMenu(false);
    ASSERT_NE(menu, nullptr);
    ASSERT_GE(menu->Items().size(), 2u);
    using Item = fw::WindowMenu::Item;
    using Kind = fw::WindowMenu::ItemKind;
    const std::vector<Item> lastTwo(menu->Items().end() - 2, menu->Items().end());
    EXPECT_EQ(lastTwo, (std::vector<Item>{{Kind::Separator, 0, ""},
                                          {Kind::Command, IDM_ABOUTBOX, "&About Pyrova..."}}));

    struct Closing {
        const char* name;
        std::function<void(QWidget*)> close;
    };
    const Closing closings[] = {
        {"OK button",
         [](QWidget* about) {
             QTest::mouseClick(about->findChild<QPushButton*>(), Qt::LeftButton);
         }},
        {"Escape", [](QWidget* about) { QTest::keyClick(about, Qt::Key_Escape); }},
        {"close box", [](QWidget* about) { about->close(); }},
    };
    for (const Closing& closing : closings) {
        SCOPED_TRACE(closing.name);
        ASSERT_TRUE(ActivateWindow(dialog.Window())); // back from the About box
        QStringList menuTexts;
        QStringList aboutTexts;
        bool aboutHadIcon = false;
        const auto popup = WhenWidgetAppears(OpenPopup, [&menuTexts](QWidget* shown) {
            menuTexts = ActionTexts(shown);
            EXPECT_TRUE(ClickAction(shown, QStringLiteral("&About Pyrova...")));
        });
        const auto aboutBox = WhenWidgetAppears(AboutWindow, [&](QWidget* about) {
            for (const QLabel* label : about->findChildren<QLabel*>()) {
                if (label->text().isEmpty()) {
                    aboutHadIcon = !label->pixmap().isNull();
                } else {
                    aboutTexts << label->text();
                }
            }
            closing.close(about);
        });
        QTest::keyClick(dialog.Window(), Qt::Key_F10, Qt::ShiftModifier);
        ASSERT_TRUE(popup.WaitActed()) << "no window menu was shown";
        ASSERT_TRUE(aboutBox.WaitActed()) << "no About box was shown";
        EXPECT_EQ(menuTexts, (QStringList{"&Close", "-", "&About Pyrova..."}));
        EXPECT_EQ(aboutTexts, (QStringList{"Pyrova Version 1.0", "(C) 2026 the Pyrova authors"}));
        EXPECT_TRUE(aboutHadIcon);
        EXPECT_EQ(AboutWindow(), nullptr);
        EXPECT_TRUE(dialog.Window()->isVisible());
        EXPECT_FALSE(dialog.EndResult().has_value());
    }
}

// Ends a modal run of the scan dialog by the given action and returns RunModal's result.
int RunModally(const std::function<void(QWidget*)>& action) {
    CPyrovaDlg modal;
    WhenWidgetAppears(ScanWindow, action);
    return modal.RunModal();
}

void PressEnterInTheList(QWidget* window) {
    auto* list = window->findChild<fw::RowListView*>();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
}

TEST(ScanDialogModalRun, OkAndCancelEndTheDialog) {
    Recorder::Get().Reset();
    struct EndCase {
        const char* name;
        std::function<void(QWidget*)> end;
        int result;
    };
    const EndCase cases[] = {
        {"Enter outside a push button sends OK", PressEnterInTheList, fw::kIdOk},
        {"Escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, fw::kIdCancel},
        {"close box", [](QWidget* w) { w->close(); }, fw::kIdCancel},
        {"Close in the window menu",
         [](QWidget* w) {
             // The window has just appeared; its shortcuts work once it is active.
             ASSERT_TRUE(ActivateWindow(w));
             const auto popup = WhenWidgetAppears(
                 OpenPopup, [](QWidget* menu) { EXPECT_TRUE(ClickAction(menu, "&Close")); });
             QTest::keyClick(w, Qt::Key_Menu);
             EXPECT_TRUE(popup.WaitActed()) << "no window menu was shown";
         },
         fw::kIdCancel},
        {"C in the window menu, all from the keyboard",
         [](QWidget* w) {
             ASSERT_TRUE(ActivateWindow(w));
             const auto popup = WhenWidgetAppears(
                 OpenPopup, [](QWidget* menu) { QTest::keyClick(menu, Qt::Key_C); });
             QTest::keyClick(w, Qt::Key_F10, Qt::ShiftModifier);
             EXPECT_TRUE(popup.WaitActed()) << "no window menu was shown";
         },
         fw::kIdCancel},
        {"Enter on Initialize Device opens instead",
         [](QWidget* w) {
             QTest::keyClick(w->focusWidget(), Qt::Key_Return);
             QTest::keyClick(w, Qt::Key_Escape);
         },
         fw::kIdCancel},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunModally(c.end), c.result);
    }
    // Only the last case pressed Initialize Device; its session was closed at the end.
    EXPECT_EQ(Recorder::Get().Operations(),
              (std::vector<std::string>{"QV5318_InitWithOptions", "QV5318_close"}));
}

TEST(ScanDialogModalRun, OkWithAChannelOutOfRangeShowsTheRangeMessageAndStaysOpen) {
    struct RangeCase {
        int control;
        const char* text;
        const char* message;
    };
    const RangeCase cases[] = {
        {IDC_START_CHAN, "99", "Enter a whole number from 101 to 120."},
        {IDC_START_CHAN, "121", "Enter a whole number from 101 to 120."},
        {IDC_STOP_CHAN, "101", "Enter a whole number from 102 to 140."},
        {IDC_STOP_CHAN, "141", "Enter a whole number from 102 to 140."},
        {IDC_STOP_CHAN, "", "Enter a whole number."},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.text);
        QString shown;
        bool stayedOpen = false;
        const int result = RunModally([&](QWidget* window) {
            const auto edits = window->findChildren<QLineEdit*>();
            // Controls 1003, 1004, 1005 in template order.
            edits[c.control - IDC_RESOURCE]->setText(QString::fromUtf8(c.text));
            WhenWidgetAppears(ActiveModal, [&shown](QWidget* box) {
                shown = qobject_cast<QMessageBox*>(box)->text();
                qobject_cast<QMessageBox*>(box)->accept();
            });
            PressEnterInTheList(window);
            stayedOpen = window->isVisible();
            QTest::keyClick(window, Qt::Key_Escape);
        });
        EXPECT_EQ(shown.toStdString(), c.message);
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(result, fw::kIdCancel);
    }
    // In range at both ends: OK ends the dialog.
    EXPECT_EQ(RunModally([](QWidget* window) {
                  const auto edits = window->findChildren<QLineEdit*>();
                  edits[1]->setText(QStringLiteral("120"));
                  edits[2]->setText(QStringLiteral("140"));
                  PressEnterInTheList(window);
              }),
              fw::kIdOk);
}

TEST(ScanDialogApplication, InitInstanceRunsTheDialogAsMainWindowAndReturnsFalse) {
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        bool wasMainWindow = false;
        WhenWidgetAppears(ScanWindow, [&](QWidget* window) {
            const fw::Dialog* main = theApp.MainWindow();
            wasMainWindow = main && main->Window() == window;
            if (ok) {
                PressEnterInTheList(window);
            } else {
                QTest::keyClick(window, Qt::Key_Escape);
            }
        });
        EXPECT_FALSE(theApp.InitInstance());
        EXPECT_TRUE(wasMainWindow);
        EXPECT_EQ(theApp.MainWindow(), nullptr);
        EXPECT_EQ(ScanWindow(), nullptr);
    }
}

TEST(ScanDialogApplication, GivesQtTheNamesOfTheVersionData) {
    const fw::ApplicationIdentity& identity = theApp.Identity();
    EXPECT_EQ(identity.name, "Pyrova");
    EXPECT_EQ(identity.version, "1.0.0.1");
    EXPECT_EQ(identity.organizationName, "The Pyrova authors");
    EXPECT_EQ(identity.organizationDomain, "pyrova.org");
    EXPECT_EQ(identity.desktopFileName, "org.pyrova.pyrova") << "the desktop entry's name";
}

// Where OnPaint draws the icon of the minimised window: centred, the division truncating
// toward zero, so a client area smaller than the icon puts it at a negative offset.
struct IconCase {
    int width, height;
    int x, y;
};

TEST_F(PyrovaDlgTest, MinimisedPaintCentresTheIconWithTruncatingDivision) {
    const int icon = fw::GetSystemMetric(fw::SystemMetric::IconWidth);
    ASSERT_EQ(icon, 32);
    const IconCase cases[] = {
        {160, 120, 64, 44},                 // (160-32+1)/2 = 64, (120-32+1)/2 = 44
        {33, 34, 1, 1},     {31, 30, 0, 0}, // (30-32+1)/2 = -1/2 -> 0, not -1
        {20, 28, -5, -1},                   // -11/2 -> -5, -3/2 -> -1
        {1, 2, -15, -14},
    };
    QDialog* window = dialog.Window();
    window->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(dialog.IsMinimised());
    const fw::Icon picture = theApp.LoadAppIcon(IDR_MAINFRAME);
    for (const IconCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        window->setFixedSize(c.width, c.height);
        QImage expected(c.width, c.height, QImage::Format_ARGB32_Premultiplied);
        expected.fill(window->palette().window().color());
        {
            QPainter painter(&expected);
            painter.drawPixmap(c.x, c.y, picture.Pixmap(icon, icon));
        }
        QImage painted(c.width, c.height, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::magenta);
        window->render(&painted, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        EXPECT_EQ(painted, expected);
    }

    // Not minimised: the framework paints the background and no icon.
    window->setWindowState(Qt::WindowNoState);
    window->setFixedSize(160, 120);
    QImage background(160, 120, QImage::Format_ARGB32_Premultiplied);
    background.fill(window->palette().window().color());
    QImage painted(160, 120, QImage::Format_ARGB32_Premultiplied);
    window->render(&painted, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    EXPECT_EQ(painted, background);
}

TEST_F(PyrovaDlgTest, DragIconIsTheApplicationIcon) {
    const fw::Icon dragIcon = dialog.QueryDragIcon();
    ASSERT_FALSE(dragIcon.IsNull());
    EXPECT_EQ(dragIcon.Get().cacheKey(), dialog.Window()->windowIcon().cacheKey());
    EXPECT_EQ(dragIcon.Pixmap(32, 32).toImage(),
              theApp.LoadAppIcon(IDR_MAINFRAME).Pixmap(32, 32).toImage());
}

// The texts of the About box's labels, each with whether it fits its label on one line, as
// measured with the label's own font.
TEST(AboutBox, EachLineFitsItsLabel) {
    CAboutDlg about;
    ASSERT_TRUE(about.Create());
    QStringList texts;
    for (const QLabel* label : about.Window()->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) {
            continue; // the icon
        }
        texts << label->text();
        const QFontMetrics metrics(label->font());
        const QRect room = label->contentsRect();
        EXPECT_LE(metrics.horizontalAdvance(label->text()), room.width())
            << label->text().toStdString() << " is cut at " << room.width() << " px";
        EXPECT_LE(metrics.height(), room.height()) << label->text().toStdString();
    }
    EXPECT_EQ(texts, (QStringList{"Pyrova Version 1.0", "(C) 2026 the Pyrova authors"}));
    about.Destroy();
}

TEST_F(PyrovaDlgTest, ALongStatusMessageIsReadableWholeFromTheKeyboard) {
    // As long as the driver's messages get (255 characters): more lines than the field shows.
    const std::string text =
        "QV5318: The resource is valid, but VISA cannot currently access it. /dev/ttyUSB0 "
        "(QV5318_ASRL1 in ~/.config/qv5318/ports.conf, line 12) cannot be opened by this user: "
        "permission denied. Join the group that owns the device (dialout?), then log in again.";
    ASSERT_LE(text.size(), 255u);
    Recorder::Get().SetStatus("QV5318_InitWithOptions", VI_ERROR_TMO);
    Recorder::Get().SetMessage(text);
    Click(IDC_INITIALIZE);

    auto* status = Item<QPlainTextEdit>(IDC_STATUS);
    ASSERT_NE(status, nullptr);
    const std::string shown = text + "\nThen press Initialize Device again.";
    EXPECT_EQ(status->toPlainText().toStdString(), shown);
    EXPECT_EQ(ToolTipText(status).toStdString(), shown);
    QScrollBar* scroll = status->verticalScrollBar();
    // The text is laid out before the field next paints.
    ASSERT_TRUE(QTest::qWaitFor([scroll] { return scroll->maximum() > 0; }, 10000))
        << "the message is longer than the field: it must scroll";
    EXPECT_EQ(scroll->value(), 0) << "it starts at its first line";

    // Tab reaches it after the list, and the keyboard scrolls it to its last line.
    ASSERT_TRUE(ActivateWindow(dialog.Window()));
    List()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(List(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), status);
    QTest::keyClick(status, Qt::Key_End, Qt::ControlModifier);
    EXPECT_GT(scroll->value(), 0);
    const QRect lastLine = status->cursorRect();
    // The rectangle is rounded to whole pixels; the line it stands for may end a fraction of a
    // pixel lower.
    EXPECT_TRUE(status->viewport()->rect().adjusted(0, 0, 0, 1).contains(lastLine))
        << "the end is in view: " << lastLine.top() << " to " << lastLine.bottom();
}

// A click as the window system queues it while the program does not answer: it reaches the
// widget only when the event loop runs again.
void QueueClick(QWidget* widget) {
    const QPointF at = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(at);
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                        Qt::LeftButton, Qt::LeftButton, {}));
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                        Qt::LeftButton, Qt::NoButton, {}));
}

void QueueKey(QWidget* widget, int key) {
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, {}));
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, key, {}));
}

TEST_F(PyrovaDlgTest, ClicksAndKeysMadeWhileAPressRunsAreDropped) {
    // While Initialize Device waits for the instrument the user clicks the greyed Setup Scan and
    // Start Scan, clicks Initialize Device again, presses keys on it or asks for the window
    // menu. None of that may act once the press is over: Setup Scan would run on a click made
    // while it was greyed, and a second open would start.
    struct Impatience {
        const char* name;
        std::function<void()> queue;
    };
    const Impatience cases[] = {
        {"greyed Setup Scan and Start Scan",
         [this] {
             QueueClick(Item(IDC_SETUP_SCAN));
             QueueClick(Item(IDC_START_SCAN));
         }},
        {"Initialize Device again", [this] { QueueClick(Item(IDC_INITIALIZE)); }},
        {"Enter on Initialize Device", [this] { QueueKey(Item(IDC_INITIALIZE), Qt::Key_Return); }},
        {"Space on Initialize Device", [this] { QueueKey(Item(IDC_INITIALIZE), Qt::Key_Space); }},
        {"the window menu's key", [this] { QueueKey(dialog.Window(), Qt::Key_Menu); }},
    };
    ASSERT_TRUE(ActivateWindow(dialog.Window()));
    for (const Impatience& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder::Get().Reset();
        bool queued = false;
        Recorder::Get().SetDuringCall([&](const std::string& operation) {
            if (operation == "QV5318_InitWithOptions" && !queued) {
                queued = true;
                c.queue();
            }
        });
        // A window menu that opens anyway is closed again, so the test goes on.
        bool menuShown = false;
        QTimer closeMenus;
        QObject::connect(&closeMenus, &QTimer::timeout, [&menuShown] {
            if (QWidget* popup = OpenPopup()) {
                menuShown = true;
                popup->close();
            }
        });
        closeMenus.start(10);

        Click(IDC_INITIALIZE);
        ASSERT_TRUE(queued);
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents();
        closeMenus.stop();

        EXPECT_FALSE(menuShown) << "a window menu for a key typed while busy";
        const std::vector<std::string> operations = Operations();
        EXPECT_EQ(std::count(operations.begin(), operations.end(), "QV5318_InitWithOptions"), 1);
        EXPECT_EQ(std::count(operations.begin(), operations.end(), "QV5318_ConfigureTrigger"), 0)
            << "Setup Scan ran";
        EXPECT_TRUE(Item(IDC_SETUP_SCAN)->isEnabled());
        Recorder::Get().SetDuringCall({});
    }

    // Input after the press is over works as ever.
    Click(IDC_SETUP_SCAN);
    EXPECT_TRUE(Item(IDC_START_SCAN)->isEnabled());
}

// The template has no default button, so Enter outside a push button sends OK and ends the
// program. No button may look like the default there: the user would press Enter for it.
TEST_F(PyrovaDlgTest, OnlyAFocusedButtonLooksLikeTheOneEnterPresses) {
    Click(IDC_INITIALIZE);
    ASSERT_TRUE(ActivateWindow(dialog.Window()));
    const auto defaults = [this] {
        std::vector<std::string> shown;
        for (const QPushButton* button : dialog.Window()->findChildren<QPushButton*>()) {
            if (button->isDefault()) {
                shown.push_back(button->text().toStdString());
            }
        }
        return shown;
    };
    struct FocusCase {
        int control;
        std::vector<std::string> looksDefault;
    };
    const FocusCase cases[] = {
        {IDC_READINGS, {}}, {IDC_SETUP_SCAN, {"Setup Scan"}},
        {IDC_STATUS, {}},   {IDC_INITIALIZE, {"Initialize Device"}},
        {IDC_READINGS, {}},
    };
    for (const FocusCase& c : cases) {
        SCOPED_TRACE(c.control);
        Item(c.control)->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), Item(c.control));
        EXPECT_EQ(defaults(), c.looksDefault);
    }

    // Enter on a focused button still presses it.
    Item(IDC_SETUP_SCAN)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Item(IDC_SETUP_SCAN), Qt::Key_Return);
    EXPECT_TRUE(Item(IDC_START_SCAN)->isEnabled());
    EXPECT_FALSE(dialog.EndResult().has_value());
}

TEST_F(PyrovaDlgTest, ClosingTheWindowDuringAScanClosesItOnceTheScanIsOver) {
    Click(IDC_INITIALIZE);
    Click(IDC_SETUP_SCAN);
    Recorder::Get().QueueFetch({VI_SUCCESS, std::vector<double>(10, 21.5), 10});
    Recorder::Get().SetDuringCall([this](const std::string& operation) {
        if (operation == "QV5318_FetchMultiPoint") {
            QCoreApplication::postEvent(dialog.Window(), new QCloseEvent);
        }
    });
    Click(IDC_START_SCAN);
    Recorder::Get().SetDuringCall({});
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog.EndResult().has_value(); }, 10000))
        << "the close request was lost";
    EXPECT_EQ(dialog.EndResult(), fw::kIdCancel);
    EXPECT_EQ(Rows().size(), 10) << "the scan ran to its end first";
}

TEST_F(PyrovaDlgTest, AfterEachStartScanItsFirstChannelTopsTheList) {
    Click(IDC_INITIALIZE);
    Click(IDC_SETUP_SCAN);
    fw::RowListView* list = List();
    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        Recorder::Get().QueueFetch({VI_SUCCESS, std::vector<double>(10, 20.0 + press), 10});
        Click(IDC_START_SCAN);
        const int firstRow = 10 * (press - 1);
        // The list scrolls once the press has added its rows and they are laid out, before it
        // next paints: the row at the view's top left is then channel 101 of this press.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return list->indexAt(QPoint(1, 1)).row() == firstRow; }, 10000))
            << "the top row is " << list->indexAt(QPoint(1, 1)).row();
        EXPECT_EQ(list->currentIndex().row(), firstRow) << "the keyboard starts from it too";
        const QModelIndex top = list->indexAt(QPoint(1, 1));
        EXPECT_EQ(top.data().toString(), QString::asprintf("%8.3f", 20.0 + press));
        EXPECT_TRUE(top.data(Qt::ToolTipRole).toString().contains(QStringLiteral("Channel 101")))
            << top.data(Qt::ToolTipRole).toString().toStdString();
    }
}

TEST_F(PyrovaDlgTest, FromTheKeyboardTabThenCtrlCCopiesTheNewestScansFirstReading) {
    Recorder::Get().QueueFetch({VI_SUCCESS, std::vector<double>(10, 21.5), 10});
    Recorder::Get().QueueFetch({VI_SUCCESS, {20, 21, 22, 23, 24, 25, 26, 27, 28, 29.125}, 10});
    Click(IDC_INITIALIZE);
    Click(IDC_SETUP_SCAN);
    Click(IDC_START_SCAN);
    Click(IDC_START_SCAN);
    ASSERT_TRUE(ActivateWindow(dialog.Window()));
    Item(IDC_START_SCAN)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Item(IDC_START_SCAN), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), List());
    QApplication::clipboard()->clear();
    QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("  20.000"));
    QTest::keyClick(List(), Qt::Key_Down);
    QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("  21.000"));
}

TEST_F(PyrovaDlgTest, RowsTellTheirChannelInATooltipAndCopyWithCtrlC) {
    std::vector<double> readings{21.5, 22.25, 23.0};
    readings.push_back(std::numeric_limits<double>::quiet_NaN());
    Recorder::Get().QueueFetch({IVIDMM_WARN_OVER_RANGE, readings, 4});
    Click(IDC_INITIALIZE);
    Click(IDC_SETUP_SCAN);
    Click(IDC_START_SCAN);
    fw::RowListView* list = List();
    ASSERT_EQ(list->model()->rowCount(), 10);

    struct TipCase {
        int row;
        const char* tip;
    };
    const TipCase cases[] = {
        {0, "Channel 101: 21.500 \u00B0C"},
        {2, "Channel 103: 23.000 \u00B0C"},
        {3, "Channel 104: OVERLOAD (the input is beyond the range, or the thermocouple is open)"},
        {9, "Channel 110: --- (no reading arrived)"},
    };
    ASSERT_TRUE(ActivateWindow(dialog.Window()));
    for (const TipCase& c : cases) {
        SCOPED_TRACE(c.row);
        const QModelIndex index = list->model()->index(c.row, 0);
        list->scrollTo(index);
        const QPoint at = list->visualRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        EXPECT_EQ(QToolTip::text().toStdString(), c.tip);

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QApplication::clipboard()->clear();
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), index.data().toString());
    }
    QToolTip::hideText();
}

// Right-click on the readings list opens the list's own menu: Copy copies the row as Ctrl+C
// does, Copy All Readings the whole list with scan, channel and unit. Shift+F10 in the list opens
// the same menu; the window menu is for the rest of the dialog.
TEST_F(PyrovaDlgTest, TheReadingsListHasItsOwnMenuWithCopyAndCopyAll) {
    std::vector<double> second{20.0, 21.0, 22.0, std::numeric_limits<double>::quiet_NaN()};
    Recorder::Get().QueueFetch({VI_SUCCESS, {21.5, 22.25, -3.125, 100, 0, 1, 2, 3, 4, 5}, 10});
    Recorder::Get().QueueFetch({IVIDMM_WARN_OVER_RANGE, second, 4});
    Click(IDC_INITIALIZE);
    Click(IDC_SETUP_SCAN);
    Click(IDC_START_SCAN);
    Click(IDC_START_SCAN);
    ASSERT_TRUE(ActivateWindow(dialog.Window()));
    fw::RowListView* list = List();
    const QModelIndex row = list->model()->index(2, 0);
    list->scrollTo(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());

    struct MenuCase {
        const char* name;
        QString choice;
        QString copied;
    };
    const MenuCase cases[] = {
        {"Copy", "&Copy", "  -3.125"},
        {"Copy all", "Copy &All Readings",
         QString::fromUtf8("Scan\tChannel\tReading\tUnit\n"
                           "1\t101\t21.500\t\u00B0C\n1\t102\t22.250\t\u00B0C\n"
                           "1\t103\t-3.125\t\u00B0C\n1\t104\t100.000\t\u00B0C\n"
                           "1\t105\t0.000\t\u00B0C\n1\t106\t1.000\t\u00B0C\n"
                           "1\t107\t2.000\t\u00B0C\n1\t108\t3.000\t\u00B0C\n"
                           "1\t109\t4.000\t\u00B0C\n1\t110\t5.000\t\u00B0C\n"
                           "2\t101\t20.000\t\u00B0C\n2\t102\t21.000\t\u00B0C\n"
                           "2\t103\t22.000\t\u00B0C\n2\t104\tOVERLOAD\t\n"
                           "2\t105\t---\t\n2\t106\t---\t\n2\t107\t---\t\n2\t108\t---\t\n"
                           "2\t109\t---\t\n2\t110\t---\t\n")},
    };
    for (const MenuCase& c : cases) {
        for (const bool fromKeyboard : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fromKeyboard ? ", Shift+F10" : ", right-click"));
            QApplication::clipboard()->setText(QStringLiteral("before"));
            QStringList texts;
            const auto popup = WhenWidgetAppears(OpenPopup, [&](QWidget* menu) {
                texts = ActionTexts(menu);
                EXPECT_TRUE(ClickAction(menu, c.choice));
            });
            if (fromKeyboard) {
                list->setFocus(Qt::TabFocusReason);
                QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
            } else {
                const QPoint at = list->visualRect(row).center();
                QContextMenuEvent click(QContextMenuEvent::Mouse, at,
                                        list->viewport()->mapToGlobal(at));
                QApplication::sendEvent(list->viewport(), &click);
            }
            ASSERT_TRUE(popup.WaitActed()) << "no menu was shown";
            EXPECT_EQ(texts, (QStringList{"&Copy", "Copy &All Readings"}));
            EXPECT_EQ(QApplication::clipboard()->text(), c.copied);
            ASSERT_TRUE(ActivateWindow(dialog.Window()));
        }
    }
}

TEST_F(PyrovaDlgTest, TheWindowMenuStaysOnTheRestOfTheDialog) {
    ASSERT_TRUE(ActivateWindow(dialog.Window()));
    struct Where {
        const char* name;
        QWidget* widget;
        QPoint at;
    };
    const Where places[] = {
        {"the background", dialog.Window(), QPoint(3, 3)},
        {"a button", Item(IDC_INITIALIZE), QPoint(3, 3)},
        {"the logo",
         dialog.Window()->childAt(
             dialog.Units().ToPixels(pyrova_resources::kScanDialog.controls[0].rect).topLeft() +
             QPoint(2, 2)),
         QPoint(1, 1)},
    };
    for (const Where& where : places) {
        SCOPED_TRACE(where.name);
        ASSERT_NE(where.widget, nullptr);
        QStringList texts;
        const auto popup = WhenWidgetAppears(OpenPopup, [&texts](QWidget* menu) {
            texts = ActionTexts(menu);
            menu->close();
        });
        QContextMenuEvent click(QContextMenuEvent::Mouse, where.at,
                                where.widget->mapToGlobal(where.at));
        QApplication::sendEvent(where.widget, &click);
        ASSERT_TRUE(popup.WaitActed()) << "no menu was shown";
        EXPECT_EQ(texts, (QStringList{"&Close", "-", "&About Pyrova..."}));
        ASSERT_TRUE(ActivateWindow(dialog.Window()));
    }
    // Alt+Space in the list is still the window menu.
    List()->setFocus(Qt::TabFocusReason);
    QStringList texts;
    const auto popup = WhenWidgetAppears(OpenPopup, [&texts](QWidget* menu) {
        texts = ActionTexts(menu);
        menu->close();
    });
    QTest::keyClick(List(), Qt::Key_Space, Qt::AltModifier);
    ASSERT_TRUE(popup.WaitActed()) << "no menu was shown";
    EXPECT_EQ(texts, (QStringList{"&Close", "-", "&About Pyrova..."}));
}

// What a person sees of a font for the readings: every digit, the minus and the blank take the
// same width, so the decimal points of rows stand one above the other. Measured, not read from a
// font flag: fontconfig marks some monospace families (Noto Sans Mono) with no spacing at all.
void ExpectDecimalPointsAlign(const QFont& font, const QStringList& rows) {
    const QFontMetricsF metrics(font);
    const std::string family = QFontInfo(font).family().toStdString();
    const qreal digit = metrics.horizontalAdvance(QLatin1Char('0'));
    EXPECT_GT(digit, 0) << family;
    for (const QChar c : QStringLiteral("0123456789- ")) {
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(c), digit)
            << family << " '" << c.toLatin1() << "'";
    }
    const qreal point = metrics.horizontalAdvance(rows[0].left(rows[0].indexOf('.')));
    for (const QString& row : rows) {
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(row.left(row.indexOf('.'))), point)
            << family << ": " << row.toStdString();
    }
}

// The rows keep their text, and the list's font puts their decimal points one above the other:
// the font the dialog picks on this host, and each monospace family present, since another host's
// font configuration may pick any of them.
TEST_F(PyrovaDlgTest, TheReadingsDigitsAreTabularSoDecimalPointsAlign) {
    Recorder::Get().QueueFetch(
        {VI_SUCCESS, {-150.0, 999.977, -4.988, 0.5, 1234.5, 11.111, 1, 2, 3, 4}, 10});
    Click(IDC_INITIALIZE);
    Click(IDC_SETUP_SCAN);
    Click(IDC_START_SCAN);
    const QStringList rows = Rows();
    ASSERT_EQ(rows.mid(0, 5),
              (QStringList{"-150.000", " 999.977", "  -4.988", "   0.500", "1234.500"}));
    EXPECT_EQ(List()->font().pointSizeF(), dialog.Window()->font().pointSizeF());
    ExpectDecimalPointsAlign(List()->font(), rows);
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family) ||
            family.contains(QLatin1String("Mono"), Qt::CaseInsensitive)) {
            QFont font = List()->font();
            font.setFamilies({family});
            ExpectDecimalPointsAlign(font, rows);
        }
    }
}

// With the focus in the list a frame in the highlight colour says so, even with no row current;
// without the focus there is none.
TEST_F(PyrovaDlgTest, TheFocusedListShowsAFocusCue) {
    ASSERT_TRUE(ActivateWindow(dialog.Window()));
    fw::RowListView* list = List();
    const auto edgeColour = [list] {
        QImage drawn(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::magenta);
        list->viewport()->render(&drawn);
        return QColor(drawn.pixel(0, drawn.height() / 2));
    };
    const QColor highlight = list->palette().color(QPalette::Highlight);
    Item(IDC_INITIALIZE)->setFocus(Qt::TabFocusReason);
    EXPECT_NE(edgeColour(), highlight);
    QTest::keyClick(Item(IDC_INITIALIZE), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), list) << "Shift+Tab from the first button wraps to it";
    EXPECT_EQ(edgeColour(), highlight);
}

// The version block in the program holds every entry of the version data, in the words the data
// give: the operating system and the file type too.
TEST(ScanDialogApplication, TheVersionBlockHoldsTheWholeVersionData) {
    std::vector<std::string> entries;
    const char* block = pyrova_version::kVersionBlock;
    for (std::size_t at = 0; at < sizeof pyrova_version::kVersionBlock;) {
        entries.emplace_back(block + at);
        at += entries.back().size() + 1;
    }
    const auto code = [](std::uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
        return std::string(text);
    };
    using namespace pyrova_version;
    const std::vector<std::string> expected{
        std::string("FileVersion=") + kFileVersionText,
        std::string("ProductVersion=") + kProductVersionText,
        "FileFlagsMask=" + code(kFileFlagsMask),
        "FileFlags=" + code(kFileFlags) + " (" + kFileFlagsName + ")",
        "FileOS=" + code(kFileOS) + " (" + kFileOSName + ")",
        "FileType=" + code(kFileTypeCode) + " (" + kFileType + ")",
        std::string("StringFileInfo=") + kStringBlock,
        "Translation=0x0409, " + std::to_string(kCodePage),
        std::string("CompanyName=") + kCompanyName,
        std::string("FileDescription=") + kFileDescription,
        std::string("InternalName=") + kInternalName,
        std::string("LegalCopyright=") + kLegalCopyright,
        std::string("LegalTrademarks=") + kLegalTrademarks,
        std::string("OriginalFilename=") + kOriginalFilename,
        std::string("ProductName=") + kProductName,
        std::string("ApplicationId=") + kApplicationId,
        std::string("ApplicationName=") + kApplicationName,
        std::string("ApplicationVersion=") + kApplicationVersion,
        std::string("OrganizationName=") + kOrganizationName,
        std::string("OrganizationDomain=") + kOrganizationDomain,
    };
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(kLanguage, 0x0409);
    EXPECT_EQ(kFileOSName, std::string("32-bit Windows"));
    EXPECT_EQ(kFileType, std::string("application"));
}

} // namespace
