// Every form of the log, taken from its table: a run writes a file, a second run appends to it,
// a run in another form refuses it, and `plot` reads every row back. A new row is covered here
// without a new test, and the test says where else it must appear (the option, the docs).
#include "ChartData.h"
#include "CommandLine.h"
#include "LogOutput.h"
#include "TempFolder.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using test_files::ReadText;

const std::vector<int> kChannels{101, 102, 103};

qvlog::LogRow GoodRow() {
    qvlog::LogRow row;
    row.time = qvlog::SystemTime(std::chrono::seconds(1'767'225'600));
    row.readings = {23.1043, std::nullopt, -0.5};
    row.flags = "open TC 102";
    row.status = "ok";
    return row;
}

// A gap: no readings, and a status that needs quoting in any form.
qvlog::LogRow FailedRow() {
    qvlog::LogRow row;
    row.time = GoodRow().time + std::chrono::seconds(10);
    row.readings = {std::nullopt, std::nullopt, std::nullopt};
    row.status = "connection lost: \"hung up\", reconnecting";
    return row;
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

TEST(LogFormats, EachIsWrittenAppendedToAndReadBackByPlot) {
    for (const qvlog::FormatRow& format : qvlog::Formats()) {
        SCOPED_TRACE(format.name);
        test_files::TempFolder folder;
        const std::string path = folder / (std::string("night.") + format.option);
        for (const qvlog::LogRow& row : {GoodRow(), FailedRow()}) {
            auto opened = qvlog::LogOutput::Open(path, format.format, kChannels);
            ASSERT_TRUE(opened.output) << opened.error;
            EXPECT_EQ(opened.output->Write(format.row(kChannels, row)), "");
            EXPECT_EQ(opened.output->Close(), "");
        }
        const std::string text = ReadText(path);
        EXPECT_EQ(text, format.header(kChannels) + format.row(kChannels, GoodRow()) +
                            format.row(kChannels, FailedRow()))
            << "the header once, then both runs' rows";
        EXPECT_EQ(&qvlog::FormatOfFile(FirstLine(text)), &format)
            << "the file is told by its start";

        const qvlog::ReadLog read = qvlog::ReadLogText(text, "'night'");
        ASSERT_EQ(read.error, "");
        EXPECT_EQ(read.skipped, 0);
        EXPECT_EQ(read.data.channels, kChannels);
        ASSERT_EQ(read.data.rows.size(), 2u);
        const qvlog::ChartRow& good = read.data.rows[0];
        ASSERT_EQ(good.values.size(), 3u);
        EXPECT_EQ(good.values[0], 23.1043);
        EXPECT_TRUE(std::isnan(good.values[1]));
        EXPECT_EQ(good.values[2], -0.5);
        EXPECT_FALSE(good.failed);
        const qvlog::ChartRow& failed = read.data.rows[1];
        EXPECT_TRUE(failed.failed);
        EXPECT_EQ(failed.status, FailedRow().status);
        EXPECT_EQ(failed.ms - good.ms, 10'000);

        // A run in any other form leaves the file alone and names the form it holds.
        for (const qvlog::FormatRow& other : qvlog::Formats()) {
            if (&other == &format) {
                continue;
            }
            const auto refused = qvlog::LogOutput::Open(path, other.format, kChannels);
            EXPECT_FALSE(refused.output) << other.name;
            EXPECT_NE(refused.error.find(std::string("it holds ") + format.name + ", not " +
                                         other.name + "; give --format " + format.option),
                      std::string::npos)
                << refused.error;
        }
        EXPECT_EQ(ReadText(path), text);
    }
}

TEST(LogFormats, EachIsAnOptionValueAndDocumented) {
    const std::string manual = ReadText(QV5318_LOG_MAN);
    const std::string doc = ReadText(LOGGER_DOC);
    const std::string help = qvlog::HelpText();
    for (const qvlog::FormatRow& format : qvlog::Formats()) {
        SCOPED_TRACE(format.name);
        EXPECT_EQ(qvlog::FormatNamed(format.option), &format);
        EXPECT_EQ(&qvlog::FormatOf(format.format), &format);
        EXPECT_STREQ(qvlog::FormatName(format.format), format.name);
        const qvlog::CommandLine command = qvlog::ParseCommandLine({"--format", format.option});
        EXPECT_EQ(command.error, "");
        EXPECT_EQ(command.options.format, format.format);
        EXPECT_NE(help.find(format.option), std::string::npos) << "in --help";
        EXPECT_NE(manual.find(std::string(".B ") + format.option + "\n"), std::string::npos)
            << "under --format in man/qv5318-log.1";
        EXPECT_NE(doc.find(format.name), std::string::npos) << "in docs/logger.md";
    }
    EXPECT_EQ(qvlog::FormatNamed("xml"), nullptr);
    const qvlog::CommandLine refused = qvlog::ParseCommandLine({"--format", "xml"});
    EXPECT_NE(refused.error.find("'xml' is not a format: " + qvlog::FormatOptionsText()),
              std::string::npos)
        << refused.error;
}

} // namespace
