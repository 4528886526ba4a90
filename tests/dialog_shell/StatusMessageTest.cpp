// What the status field says, and how: the catalogue's lead for each cause, which must be in view
// whole, the field's whole lines, and the way forward after a new Initialize Device.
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

using press_messages::Cause;
using press_messages::Press;
using qt_test_support::ActivateWindow;
using recording_driver::Recorder;

// As long as the driver's messages get (255 characters): the field scrolls, and its scroll bar
// takes room from the text.
const std::string kLongDetail =
    "QV5318: The resource is valid, but VISA cannot currently access it. /dev/ttyUSB0 "
    "(QV5318_ASRL1 in ~/.config/qv5318/ports.conf, line 12) cannot be opened by this user: "
    "permission denied. Join the group that owns the device (dialout?), then log in again.";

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

// Each cause's lead, word for word: what happened, then which button. With the driver's longest
// message below it, the lead is in view whole at the default font and at twice the scale, and
// the detail starts in view too.
TEST_F(StatusMessages, EachCauseOpensWithItsLeadWholeInView) {
    struct LeadCase {
        Press press;
        Cause cause;
        const char* lead;
    };
    const press_messages::Facts worst{0, {101, 103, 105, 107, 109}};
    const LeadCase cases[] = {
        {Press::InitializeDevice, Cause::PortNotFound,
         "Serial port 1 was not found. Plug in the instrument's cable or set its port (see "
         "below), then press Initialize Device."},
        {Press::InitializeDevice, Cause::PortUnavailable,
         "Serial port 1 is in use, or not open to you (see below). Free it or get access, then "
         "press Initialize Device."},
        {Press::InitializeDevice, Cause::PortFailed,
         "Serial port 1 failed. Check the cable and its adapter, then press Initialize Device."},
        {Press::InitializeDevice, Cause::NoAnswer,
         "The instrument did not answer. Check that it is on, its cable is in and its baud rate "
         "is right, then press Initialize Device."},
        {Press::InitializeDevice, Cause::GarbledAnswer,
         "The instrument's answer was garbled. Check its baud rate and the cable, then press "
         "Initialize Device."},
        {Press::InitializeDevice, Cause::OtherInstrument,
         "The device on serial port 1 is not a QV5318. Connect the QV5318 or set its port, then "
         "press Initialize Device."},
        {Press::InitializeDevice, Cause::ResetFailed,
         "The instrument did not finish its reset. Press Initialize Device again."},
        {Press::InitializeDevice, Cause::ConnectionLost,
         "The connection to the instrument was lost. Check the cable, then press Initialize "
         "Device."},
        {Press::InitializeDevice, Cause::InstrumentError,
         "The instrument reported an error (see below). Press Initialize Device again."},
        {Press::InitializeDevice, Cause::Other,
         "Initialize Device failed (see below). Press Initialize Device again."},
        {Press::SetupScan, Cause::PortFailed,
         "Serial port 1 failed. Check the cable, then press Initialize Device, then Setup Scan."},
        {Press::SetupScan, Cause::NoAnswer,
         "The instrument stopped answering. Check that it is on and its cable is in, then press "
         "Setup Scan again."},
        {Press::SetupScan, Cause::GarbledAnswer,
         "An answer from the instrument was garbled. Press Setup Scan again; if that repeats, "
         "check the cable."},
        {Press::SetupScan, Cause::ConnectionLost,
         "The connection to the instrument was lost. Press Initialize Device, then Setup Scan, "
         "to go on."},
        {Press::SetupScan, Cause::InstrumentError,
         "The instrument refused a setting (see below). Check that the 46xx card is in, then "
         "press Setup Scan again."},
        {Press::SetupScan, Cause::Other, "Setup Scan failed (see below). Press Setup Scan again."},
        {Press::StartScan, Cause::PortFailed,
         "Serial port 1 failed. Check the cable, then press Initialize Device, then Setup Scan."},
        {Press::StartScan, Cause::NoAnswer,
         "The instrument stopped answering. Check that it is on and its cable is in, then press "
         "Start Scan again."},
        {Press::StartScan, Cause::ScanNotFinished,
         "The scan did not finish within 60 s. Press Start Scan again."},
        {Press::StartScan, Cause::GarbledAnswer,
         "The readings came garbled. Press Start Scan again; if that repeats, check the cable."},
        {Press::StartScan, Cause::ConnectionLost,
         "The connection to the instrument was lost. Press Initialize Device, then Setup Scan, "
         "to go on."},
        {Press::StartScan, Cause::InstrumentError,
         "The instrument refused the scan (see below). Press Setup Scan, then Start Scan."},
        {Press::StartScan, Cause::StartRefusedAfterReset,
         "The instrument refused the scan: Initialize Device reset it, and Setup Scan has not "
         "run since. Press Setup Scan, then Start Scan."},
        {Press::StartScan, Cause::Overload,
         "OVERLOAD on channels 101, 103, 105, 107 and 109: the input is beyond the range, or the "
         "thermocouple is open. Check the wiring, then press Start Scan."},
        {Press::StartScan, Cause::FewerReadings,
         "0 of the 10 readings arrived; the rows without one show ---. Press Start Scan again."},
        {Press::StartScan, Cause::ResetSettings,
         "These readings use the reset settings: Initialize Device reset the instrument. Press "
         "Setup Scan, then Start Scan."},
        {Press::StartScan, Cause::Other, "Start Scan failed (see below). Press Start Scan again."},
    };
    std::size_t worded = 0;
    for (const LeadCase& c : cases) {
        SCOPED_TRACE(c.lead);
        const std::string lead = press_messages::Lead(c.press, c.cause, worst);
        EXPECT_EQ(lead, c.lead);
        Show(press_messages::WithDetail(lead, kLongDetail));
        EXPECT_LT(LinesOf(1), fw::VisibleLines(*Field()))
            << "the lead and the detail's first line are in view";
        ++worded;
    }

    // The two that open with a note: the message they introduce, whose lead says which button,
    // comes into view with them.
    struct NoteCase {
        Press press;
        Cause cause;
        const char* note;
        Press introduced; // the press whose message follows the note
    };
    const NoteCase notes[] = {
        {Press::SetupScan, Cause::NoSession,
         "No session is open, as Initialize Device failed:", Press::InitializeDevice},
        {Press::StartScan, Cause::NoSession,
         "No session is open, as Initialize Device failed:", Press::InitializeDevice},
        {Press::StartScan, Cause::AfterFailedSetup,
         "Setup Scan failed, so these readings may not be of the thermocouple setup:",
         Press::SetupScan},
    };
    for (const NoteCase& c : notes) {
        EXPECT_EQ(press_messages::Lead(c.press, c.cause), c.note);
        for (const press_messages::Wording& introduced : press_messages::Catalogue()) {
            if (introduced.press != c.introduced) {
                continue;
            }
            const std::string inner = press_messages::Lead(c.introduced, introduced.cause, worst);
            SCOPED_TRACE(std::string(c.note) + " " + inner);
            Show(
                press_messages::WithDetail(c.note, press_messages::WithDetail(inner, kLongDetail)));
            EXPECT_LE(LinesOf(2), fw::VisibleLines(*Field()));
        }
        ++worded;
    }
    EXPECT_EQ(worded, press_messages::Catalogue().size()) << "a lead has no row here";
}

// The field is as tall as a whole number of its lines (less than a pixel to spare, where part
// of another line would show), and it scrolls by whole lines: at every scroll position a line
// starts at its top.
TEST_F(StatusMessages, ControlsStatusFieldShowsWholeLinesOnly) {
    Show(press_messages::WithDetail(press_messages::Lead(Press::InitializeDevice, Cause::NoAnswer),
                                    kLongDetail));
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

// After a new Initialize Device without Setup Scan the instrument refuses the scan: the field
// says, in view, to press Setup Scan first, with the instrument's own words below.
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
    EXPECT_EQ(paragraphs[0].toStdString(),
              press_messages::Lead(Press::StartScan, Cause::StartRefusedAfterReset));
    EXPECT_TRUE(paragraphs[0].endsWith("Press Setup Scan, then Start Scan."));
    EXPECT_EQ(paragraphs[1].toStdString(), refused);
    QCoreApplication::processEvents();
    EXPECT_LT(LinesOf(1), fw::VisibleLines(*Field()));
    EXPECT_EQ(Field()->verticalScrollBar()->value(), 0);
}

} // namespace
