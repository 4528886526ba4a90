// What the status field says, and how: the driver's message first, then the dialog's line of which
// button next, the field's whole lines, and the way forward after a new Initialize Device.
#include "PressMessages.h"
#include "RecordingDriver.h"
#include "ScanWindowFixture.h"
#include "ScrollingText.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>

namespace {

using press_messages::Next;
using press_messages::Press;
using qt_test_support::ActivateWindow;
using recording_driver::Recorder;

// As long as the driver's messages get (255 characters): the field scrolls, and its scroll bar
// takes room from the text.
const std::string kLongDetail =
    "QV5318: You may not open the serial port. Join the group that owns the device (dialout?), "
    "then log in again. /dev/ttyUSB0 (QV5318_ASRL1 in ~/.config/qv5318/ports.conf, line 12) "
    "cannot be opened by this user: permission denied; it belongs to root:dialout, mode 0660.";

class StatusMessages : public ScanWindowTest {
protected:
    void SetUp() override {
        Recorder::Get().Reset();
        ScanWindowTest::SetUp();
    }

    QPlainTextEdit* Field() const { return Item<QPlainTextEdit>(IDC_STATUS); }

    // Shows `text` in the field and waits until it is laid out as the user sees it.
    void Show(const std::string& text) const {
        fw::SetScrollingText(*Field(), QString::fromStdString(text));
        QScrollBar* scroll = Field()->verticalScrollBar();
        ASSERT_TRUE(QTest::qWaitFor([scroll] { return scroll->isVisible(); }, 10000))
            << "a message with a long detail scrolls";
        QCoreApplication::processEvents();
    }

    // How many of the field's lines the first `paragraphs` paragraphs of its text take, as the
    // field lays them out with its font at its width.
    int LinesOf(int paragraphs) const {
        int lines = 0;
        QTextBlock block = Field()->document()->begin();
        for (int i = 0; i < paragraphs && block.isValid(); ++i, block = block.next()) {
            Field()->document()->documentLayout()->blockBoundingRect(block); // lays it out
            lines += block.layout()->lineCount();
        }
        return lines;
    }
};

// The driver's message opens the field as the driver wrote it, its first sentence in view at the
// top, at the default font and at twice the scale; each line of the dialog's comes after it and
// takes at most two of the field's lines.
TEST_F(StatusMessages, TheDriversMessageOpensTheFieldAndEachLineFollowsIt) {
    const press_messages::Facts worst{0, {101, 103, 105, 107, 109}};
    for (const press_messages::Wording& wording : press_messages::Catalogue()) {
        const std::string line = press_messages::Line(wording.press, wording.next, worst);
        SCOPED_TRACE(line);
        Show(press_messages::FieldText(kLongDetail, line));
        const QStringList paragraphs = Field()->toPlainText().split('\n');
        ASSERT_EQ(paragraphs.size(), 2);
        EXPECT_EQ(paragraphs[0].toStdString(), kLongDetail);
        EXPECT_EQ(paragraphs[1].toStdString(), line);
        EXPECT_EQ(Field()->verticalScrollBar()->value(), 0) << "the message's start is in view";
        EXPECT_LE(LinesOf(2) - LinesOf(1), 2);
        EXPECT_LT(2, fw::VisibleLines(*Field())) << "the first sentence is in view whole";
    }
}

// The field is as tall as a whole number of its lines (less than a pixel to spare, where part
// of another line would show), and it scrolls by whole lines: at every scroll position a line
// starts at its top.
TEST_F(StatusMessages, ControlsStatusFieldShowsWholeLinesOnly) {
    Show(press_messages::FieldText(kLongDetail,
                                   press_messages::Line(Press::InitializeDevice, Next::Again)));
    QPlainTextEdit* field = Field();
    const qreal line = QFontMetricsF(field->font()).lineSpacing();
    const int visible = fw::VisibleLines(*field);
    EXPECT_EQ(visible, 4);
    const qreal spare = field->viewport()->height() - visible * line;
    EXPECT_GE(spare, 0.0);
    EXPECT_LT(spare, 1.0) << "room for part of another line";

    QScrollBar* scroll = field->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    for (int position = 0; position <= scroll->maximum(); ++position) {
        SCOPED_TRACE(position);
        scroll->setValue(position);
        const QRect top = field->cursorRect(field->cursorForPosition(QPoint(1, 1)));
        EXPECT_LE(std::abs(top.top()), 1) << "the top line starts " << top.top() << " px off";
        EXPECT_GE(top.height() + 1, line) << "a whole line";
    }
}

// An empty field is no tab stop: Tab passes it, a click leaves the focus where it was, and no
// caret shows. A message makes it one; when the message goes, the focus moves on.
TEST_F(StatusMessages, AnEmptyFieldTakesNoFocus) {
    ASSERT_TRUE(ActivateWindow(dialog.Window()));
    QPlainTextEdit* field = Field();
    ASSERT_EQ(field->toPlainText(), QString());
    EXPECT_EQ(field->focusPolicy(), Qt::NoFocus);
    List()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(List(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Item(IDC_INITIALIZE)) << "Tab went past the field";
    QTest::mouseClick(field->viewport(), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), Item(IDC_INITIALIZE)) << "a click does not move it";

    Recorder::Get().SetStatus("QV5318_InitWithOptions", VI_ERROR_TMO);
    Click(IDC_INITIALIZE);
    ASSERT_NE(field->toPlainText(), QString());
    List()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(List(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), field) << "with a message to read, Tab reaches it";

    Recorder::Get().SetStatus("QV5318_InitWithOptions", VI_SUCCESS);
    Click(IDC_INITIALIZE); // succeeds: the message goes
    EXPECT_EQ(field->toPlainText(), QString());
    EXPECT_EQ(field->focusPolicy(), Qt::NoFocus);

    // Cleared while it has the focus (the framework's own exchange), it hands the focus on.
    fw::SetScrollingText(*field, QStringLiteral("a message"));
    field->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), field);
    fw::SetScrollingText(*field, QString());
    EXPECT_NE(QApplication::focusWidget(), field);
    EXPECT_NE(QApplication::focusWidget(), nullptr);
}

// After a new Initialize Device without Setup Scan the instrument refuses the scan: the driver's
// words open the field, and the line after them says to press Setup Scan first.
TEST_F(StatusMessages, AStartScanTheInstrumentRefusesAfterAReopenSaysToPressSetupScan) {
    const std::string refused = "QV5318: The instrument refused: its settings are the reset's. "
                                "Configure the measurement, then start again: -221,\"Settings "
                                "conflict\" for \"INIT;:SYST:ERR?\".";
    Recorder::Get().QueueFetch({VI_SUCCESS, std::vector<double>(10, 21.5), 10});
    Click(IDC_INITIALIZE);
    Click(IDC_SETUP_SCAN);
    Click(IDC_START_SCAN);
    ASSERT_EQ(ControlText(dialog, IDC_STATUS), QString());

    Click(IDC_INITIALIZE);
    Recorder::Get().SetStatus("QV5318_Initiate", IVI_ERROR_INSTRUMENT_STATUS);
    Recorder::Get().SetStatus("QV5318_FetchMultiPoint", IVI_ERROR_INSTRUMENT_STATUS);
    Recorder::Get().SetMessage(refused);
    Click(IDC_START_SCAN);
    const QStringList paragraphs = ControlText(dialog, IDC_STATUS).split('\n');
    ASSERT_EQ(paragraphs.size(), 2);
    EXPECT_EQ(paragraphs[0].toStdString(), refused);
    EXPECT_EQ(paragraphs[1].toStdString(),
              press_messages::Line(Press::StartScan, Next::AfterReset));
    EXPECT_TRUE(paragraphs[1].endsWith("press Setup Scan, then Start Scan."));
    QCoreApplication::processEvents();
    EXPECT_EQ(Field()->verticalScrollBar()->value(), 0);
}

} // namespace
