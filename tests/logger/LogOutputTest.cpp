// The output: a new file gets the header, an existing one with the same columns is appended to,
// one with other columns is refused naming what differs, and a file never keeps part of a row.
#include "LogOutput.h"

#include "TempFolder.h"
#include "TerminalDevice.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qvlog::Format;
using test_files::Lines;
using test_files::ReadText;

const std::vector<int> kChannels{101, 102, 103};

// A good row whose first reading tells it apart from others; the time is fixed so that the tests
// can compare it as text.
qvlog::LogRow Row(double first) {
    qvlog::LogRow row;
    row.time = qvlog::SystemTime(std::chrono::seconds(1'767'225'600));
    row.readings = {first, 22.0, 23.0};
    row.status = "ok";
    return row;
}

TEST(LogOutput, ANewFileGetsTheHeaderAndAnExistingOneIsAppendedTo) {
    test_files::TempFolder folder;
    const std::string path = folder / "night.csv";
    // Each pass opens and closes the file like a run of its own: the first creates it, the second
    // finds it with matching columns.
    for (double reading : {1.5, 2.5}) {
        qvlog::LogOutput::Opened opened = qvlog::LogOutput::Open(path, Format::Csv, kChannels);
        ASSERT_TRUE(opened.output) << opened.error;
        EXPECT_EQ(opened.output->Write(qvlog::RowText(Format::Csv, kChannels, Row(reading))), "");
        EXPECT_EQ(opened.output->Close(), "");
    }
    const auto lines = Lines(ReadText(path));
    ASSERT_EQ(lines.size(), 3u) << "one header, then both runs' rows";
    EXPECT_EQ(lines[0], "time,101 \u00B0C,102 \u00B0C,103 \u00B0C,flags,status");
    EXPECT_TRUE(lines[1].starts_with("2026-01-01T00:00:00.000Z,1.5,"));
    EXPECT_TRUE(lines[2].starts_with("2026-01-01T00:00:00.000Z,2.5,"));

    const std::string jsonPath = folder / "night.jsonl";
    // There is no `Close` here: `opened` is destroyed at the end of each pass, and both rows must
    // be in the file all the same.
    for (double reading : {1.5, 2.5}) {
        auto opened = qvlog::LogOutput::Open(jsonPath, Format::Jsonl, kChannels);
        ASSERT_TRUE(opened.output) << opened.error;
        EXPECT_EQ(opened.output->Write(qvlog::RowText(Format::Jsonl, kChannels, Row(reading))), "");
    }
    EXPECT_EQ(Lines(ReadText(jsonPath)).size(), 2u) << "JSON Lines have no header";
}

TEST(LogOutput, AFileWithOtherColumnsIsRefusedSayingWhatDiffers) {
    // One channel more than `kChannels`, so this header is good CSV but does not fit the run.
    const std::string header = qvlog::HeaderText(Format::Csv, {101, 102, 103, 104});
    const std::string row = qvlog::RowText(Format::Jsonl, kChannels, Row(1));
    struct Case {
        std::string content;
        Format format;
        const char* says; // "" : accepted
    };
    // A byte order mark and CRLF line ends do not count as a difference. The same channels in
    // another order do, because the values would land in the wrong columns. The last case has the
    // right header, so the missing line end alone causes the refusal: a new row would be joined to
    // the broken one.
    const std::vector<Case> cases{
        {qvlog::HeaderText(Format::Csv, kChannels), Format::Csv, ""},
        {"\xEF\xBB\xBF"
         "time,101 \u00B0C,102 \u00B0C,103 \u00B0C,flags,status\r\n",
         Format::Csv, ""},
        {row, Format::Jsonl, ""},
        {header, Format::Csv,
         "cannot append to 'f': it has the columns of channels 101:104, this run would write "
         "channels 101:103; log into another file (--output), or give the file's channels "
         "(--channels 101:104)"},
        {qvlog::HeaderText(Format::Csv, {103, 102, 101}), Format::Csv,
         "(the same channels in another order)"},
        {row, Format::Csv,
         "cannot append to 'f': it holds JSON Lines, not CSV; give --format jsonl"},
        {header, Format::Jsonl, "it holds CSV, not JSON Lines; give --format csv"},
        {"date,value\n", Format::Csv,
         "its first line 'date,value' is not the columns of a qv5318-log log"},
        {"{\"time\":1}\n", Format::Jsonl, "is not the columns of a qv5318-log log"},
        {"hello\n", Format::Jsonl, "its first line 'hello' is not JSON Lines"},
        {qvlog::HeaderText(Format::Csv, kChannels) + "2026-01-01T00:00:00.000Z,1,2", Format::Csv,
         "its last line has no line end (a row cut off, perhaps by a crash)"},
    };
    for (const Case& c : cases) {
        // Passed separately from the text, so the check for a cut-off last row does not depend on
        // what `AppendProblem` is given to read.
        const bool endsWell = !c.content.empty() && c.content.back() == '\n';
        const std::string problem =
            qvlog::AppendProblem("'f'", c.content, endsWell, c.format, kChannels);
        // An accepted file must give no message at all; for a refused one it is enough that the
        // message contains the expected part.
        if (*c.says == '\0') {
            EXPECT_EQ(problem, "") << c.content;
        } else {
            EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        }
    }
    // Through Open: the file is left as it was.
    test_files::TempFolder folder;
    const std::string path = folder.Write("other.csv", header);
    const auto opened = qvlog::LogOutput::Open(path, Format::Csv, kChannels);
    EXPECT_FALSE(opened.output);
    EXPECT_NE(opened.error.find("cannot append to '" + path +
                                "': it has the columns of channels "
                                "101:104"),
              std::string::npos)
        << opened.error;
    EXPECT_EQ(ReadText(path), header);
}

TEST(LogOutput, ADeviceIsRefusedWithoutBeingWrittenTo) {
    const test_files::TerminalDevice device;
    const auto opened = qvlog::LogOutput::Open(device.Path(), Format::Csv, kChannels);
    EXPECT_FALSE(opened.output);
    // Compared in full, because the message must name the path, say what was found there and tell
    // the user how to reach a device after all.
    EXPECT_EQ(opened.error, "cannot log into '" + device.Path() +
                                "': it is a character device, not a regular file; name a regular "
                                "file, or write to standard output (--output -) and send that "
                                "where it should go");
}

TEST(LogOutput, AFileThatFillsUpKeepsOnlyWholeRows) {
    // A child process with a file size limit, which stops a write in the middle of a row.
    test_files::TempFolder folder;
    const std::string path = folder / "full.csv";
    const std::string row = qvlog::RowText(Format::Csv, kChannels, Row(1.25));
    // The size limit applies to a whole process and cannot be raised again by an ordinary user, so
    // it is set in a child and the test program keeps its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. Ignored, it lets the write fail with an error
        // that `Write` can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // Room for the header, three rows and 7 bytes of the fourth, so that write gets partly
        // through before it fails.
        const rlim_t limit = qvlog::HeaderText(Format::Csv, kChannels).size() + 3 * row.size() + 7;
        const rlimit size{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
        auto opened = qvlog::LogOutput::Open(path, Format::Csv, kChannels);
        if (!opened.output) {
            ::_exit(10);
        }
        // The exit code carries the result to the parent: 20 plus the index of the row that failed
        // as expected, 10 if the file did not open, 11 for another error, 12 if nothing failed.
        // `_exit` skips destructors and exit handlers, which belong to the parent's copy of the
        // test.
        for (int i = 0; i < 10; ++i) {
            const std::string problem = opened.output->Write(row);
            if (!problem.empty()) {
                ::_exit(problem == "File too large" ? 20 + i : 11);
            }
        }
        ::_exit(12);
    }
    int status = 0;
    // The file is read only after the child has ended, when its content is final.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An exit code means something only if the child was not ended by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    // Index 3 is the fourth row, hence 20 + 3.
    EXPECT_EQ(WEXITSTATUS(status), 23) << "the fourth row did not fit";
    const std::string text = ReadText(path);
    EXPECT_EQ(text, qvlog::HeaderText(Format::Csv, kChannels) + row + row + row)
        << "the part of the fourth row that got in was cut off again";
}

} // namespace
