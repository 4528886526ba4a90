// Field exchange both ways, and the checks that keep a dialog open on a bad value.
#include "ProbeDialog.h"
#include "QtTestSupport.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace probe {
namespace {

using qt_test_support::ActiveModal;
using qt_test_support::WhenWidgetAppears;

TEST_F(ProbeDialogTest, InitialisationWritesTheFieldsAndAttachesControls) {
    EXPECT_EQ(Item<QLineEdit>(kName)->text(), QStringLiteral("hello"));
    EXPECT_EQ(Item<QLineEdit>(kCount)->text(), QStringLiteral("15"));
    EXPECT_EQ(dialog.run.Widget(), dialog.ControlById(kRun));
    EXPECT_EQ(dialog.list.Widget(), dialog.ControlById(kList));

    dialog.list.AddRow("b row");
    dialog.list.AddRow("a row");
    EXPECT_EQ(dialog.list.RowCount(), 2);
    EXPECT_EQ(dialog.list.RowText(0), "b row"); // not sorted
    dialog.run.Enable(false);
    EXPECT_FALSE(dialog.ControlById(kRun)->isEnabled());
}

TEST_F(ProbeDialogTest, ExchangeTowardTheControlsNeverReadsThem) {
    Item<QLineEdit>(kName)->setText(QStringLiteral("typed"));
    dialog.name = "field";
    dialog.count = 99; // out of range: only checked when reading back
    EXPECT_TRUE(dialog.ExchangeData(false));
    EXPECT_EQ(Item<QLineEdit>(kName)->text(), QStringLiteral("field"));
    EXPECT_EQ(Item<QLineEdit>(kCount)->text(), QStringLiteral("99"));
}

struct ReadBackCase {
    const char* countText;
    bool accepted;
    int count;           // the field afterwards: a number is read before it is checked
    const char* message; // the message shown, "" for none
};

TEST_F(ProbeDialogTest, ReadingBackParsesChecksAndStopsAtTheFirstBadValue) {
    const ReadBackCase cases[] = {
        {"12", true, 12, ""},
        {" 20 ", true, 20, ""},
        {"10", true, 10, ""},
        {"9", false, 9, "Enter a whole number from 10 to 20."},
        {"21", false, 21, "Enter a whole number from 10 to 20."},
        {"-15", false, -15, "Enter a whole number from 10 to 20."},
        {"abc", false, 15, "Enter a whole number."},
        {"", false, 15, "Enter a whole number."},
        {"12x", false, 15, "Enter a whole number."},
        {"99999999999", false, 15, "Enter a whole number."},
    };
    for (const ReadBackCase& c : cases) {
        SCOPED_TRACE(c.countText);
        dialog.count = 15;
        dialog.name = "before";
        Item<QLineEdit>(kCount)->setText(QString::fromUtf8(c.countText));
        Item<QLineEdit>(kName)->setText(QStringLiteral("after"));
        dialog.ControlById(kRun)->setFocus();

        QString shown;
        if (!c.accepted) {
            WhenWidgetAppears(ActiveModal, [&shown](QWidget* box) {
                shown = qobject_cast<QMessageBox*>(box)->text();
                qobject_cast<QMessageBox*>(box)->accept();
            });
        }
        EXPECT_EQ(dialog.ExchangeData(true), c.accepted);
        EXPECT_EQ(dialog.count, c.count);
        EXPECT_EQ(shown.toStdString(), c.message);
        // Later fields are read only when every earlier one passed.
        EXPECT_EQ(dialog.name, c.accepted ? "after" : "before");
        if (!c.accepted) {
            EXPECT_EQ(dialog.Window()->focusWidget(), dialog.ControlById(kCount));
            EXPECT_EQ(Item<QLineEdit>(kCount)->selectedText(), QString::fromUtf8(c.countText));
        }
    }
}

TEST_F(ProbeDialogTest, OkWithABadValueKeepsTheDialogOpen) {
    Item<QLineEdit>(kCount)->setText(QStringLiteral("42"));
    WhenWidgetAppears(ActiveModal, [](QWidget* box) { qobject_cast<QMessageBox*>(box)->accept(); });
    QTest::mouseClick(Item<QPushButton>(fw::kIdOk), Qt::LeftButton);
    EXPECT_FALSE(dialog.EndResult().has_value());
    EXPECT_TRUE(dialog.Window()->isVisible());

    Item<QLineEdit>(kCount)->setText(QStringLiteral("17"));
    QTest::mouseClick(Item<QPushButton>(fw::kIdOk), Qt::LeftButton);
    EXPECT_EQ(dialog.EndResult(), fw::kIdOk);
    EXPECT_EQ(dialog.count, 17);
}

TEST(TextAtTheBoundary, KeepsUtf8AndTakesOtherBytesAsLatin1) {
    EXPECT_EQ(fw::ToQString("ASRL1::INSTR"), QStringLiteral("ASRL1::INSTR"));
    EXPECT_EQ(fw::ToQString("23 \xc2\xb0"
                            "C"),
              QString::fromUtf8("23 \u00b0C"));
    EXPECT_EQ(fw::ToQString("23 \xb0"
                            "C"),
              QString::fromUtf8("23 \u00b0C"));
    EXPECT_EQ(fw::ToQString(""), QString());
}

} // namespace
} // namespace probe
