// A whole scan from the dialog's buttons, through the driver library, to the simulated
// instrument on a pseudo-terminal.
#include "PressMessages.h"
#include "ScanWindowFixture.h"
#include "SimulatorProcess.h"

#include <charconv>
#include <cmath>
#include <memory>

namespace {

class FullScanTest : public ScanWindowTest {
protected:
    void SetUp() override {
        simulator = std::make_unique<sim_harness::SimulatorProcess>(
            SimulatorFlags(), sim_harness::Asrl1::PointAtLink);
        ScanWindowTest::SetUp();
    }
    virtual std::vector<std::string> SimulatorFlags() const { return {}; }
    void TearDown() override {
        dialog.Destroy(); // closes the session before the instrument goes away
        simulator.reset();
    }
    std::unique_ptr<sim_harness::SimulatorProcess> simulator;
};

TEST_F(FullScanTest, ThreePressesEndWithTenReadingsListed) {
    Click(IDC_INITIALIZE);
    ASSERT_EQ(ControlText(dialog, IDC_STATUS), QString()) << simulator->Transcript();
    ASSERT_TRUE(Item(IDC_SETUP_SCAN)->isEnabled());
    Click(IDC_SETUP_SCAN);
    ASSERT_TRUE(Item(IDC_START_SCAN)->isEnabled());
    Click(IDC_START_SCAN);

    const QStringList rows = Rows();
    ASSERT_EQ(rows.size(), 10) << simulator->Transcript();
    for (const QString& row : rows) {
        // "%8.3f": eight characters, three decimals, a plausible room temperature.
        const std::string text = row.trimmed().toStdString();
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        EXPECT_EQ(error, std::errc()) << row.toStdString();
        EXPECT_EQ(end, text.data() + text.size()) << row.toStdString();
        EXPECT_EQ(row.size(), 8) << row.toStdString();
        EXPECT_EQ(text.size() - text.find('.'), 4u) << row.toStdString();
        EXPECT_TRUE(std::isfinite(value) && value > -50 && value < 150) << row.toStdString();
    }
    EXPECT_EQ(ControlText(dialog, IDC_STATUS), QString());
}

// An instrument that hangs up once it is open: Setup Scan and Start Scan each say so in the
// status field, the first failure of each press, in the driver's words.
class HangUpAfterOpenTest : public FullScanTest {
protected:
    // *IDN? and *CLS;*RST;*OPC?;*ESR? are answered; the first line of Setup Scan meets the hang-up.
    std::vector<std::string> SimulatorFlags() const override { return {"--hangup-after", "2"}; }
};

TEST_F(HangUpAfterOpenTest, EachPressShowsWhy) {
    Click(IDC_INITIALIZE);
    ASSERT_EQ(ControlText(dialog, IDC_STATUS), QString()) << simulator->Transcript();

    Click(IDC_SETUP_SCAN);
    const QString afterSetup = ControlText(dialog, IDC_STATUS);
    // The driver's words say what happened; the line after them, which buttons go on.
    const QStringList setupParagraphs = afterSetup.split('\n');
    ASSERT_EQ(setupParagraphs.size(), 2) << afterSetup.toStdString();
    EXPECT_TRUE(setupParagraphs[0].startsWith("QV5318: The connection to the instrument was "
                                              "lost."))
        << afterSetup.toStdString();
    EXPECT_EQ(setupParagraphs[1].toStdString(),
              press_messages::Line(press_messages::Press::SetupScan, press_messages::Next::Reopen));
    // The first line Setup Scan sends after the reset is its measurement line (the units are
    // the reset's already): that failure is shown, not the last step's.
    EXPECT_TRUE(afterSetup.contains("FUNC TEMP")) << afterSetup.toStdString();
    EXPECT_TRUE(Item(IDC_START_SCAN)->isEnabled());

    Click(IDC_START_SCAN);
    EXPECT_EQ(Rows(), QStringList(10, QStringLiteral("     ---")));
    const QString afterStart = ControlText(dialog, IDC_STATUS);
    const QStringList startParagraphs = afterStart.split('\n');
    ASSERT_EQ(startParagraphs.size(), 2) << afterStart.toStdString();
    // The same cause opens with the same words, whichever call met it.
    EXPECT_TRUE(startParagraphs[0].startsWith("QV5318: The connection to the instrument was "
                                              "lost. Check the cable or adapter"))
        << afterStart.toStdString();
    EXPECT_NE(startParagraphs[0], setupParagraphs[0])
        << "Start Scan's own failure, not Setup Scan's";
    EXPECT_EQ(startParagraphs[1].toStdString(),
              press_messages::Line(press_messages::Press::StartScan, press_messages::Next::Reopen));
}

} // namespace
