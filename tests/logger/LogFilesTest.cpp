// A file a day: the loop on a clock of its own runs across midnight UTC, and each row goes into
// the file its time names, each file with its header, no row lost or written twice; a next file
// that cannot be appended to ends the run. The names' fields, and the metrics of a scan.
#include "LogFiles.h"

#include "LogLoop.h"
#include "Metrics.h"
#include "TempFolder.h"
#include "TimedName.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace std::chrono_literals;
using qvlog::Format;
using test_files::Lines;
using test_files::ReadText;

// Two channels, to match the two readings Bench::Scan returns. The refusal test relies on this
// list being shorter than the three channels it puts in the next day's file.
const std::vector<int> kChannels{101, 102};

// Only for literals known to parse: the optional is dereferenced without a check, so text that
// ParseUtcText refuses has no defined result here.
qvlog::SystemTime Utc(const char* text) {
    return *qvlog::ParseUtcText(text);
}

// Time passes only while the loop sleeps; the wall clock starts where the test says.
class Clock final : public qvlog::LoopClock {
public:
    explicit Clock(qvlog::SystemTime wallStart) : m_wallStart(wallStart) {}
    qvlog::SteadyTime Now() override { return m_now; }
    // The wall clock is worked out from the steady one, as the start plus the steady time gone by,
    // so the two cannot drift apart. With a start of 23:59:59.900 and 200 ms passed it reads
    // 00:00:00.100 of the next day. The cast is there because the steady clock's unit may be finer
    // than the system clock's.
    qvlog::SystemTime WallNow() override {
        return m_wallStart + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                 m_now - qvlog::SteadyTime());
    }
    // Returns at once with the clock moved to `when`, so a run over midnight takes no real time.
    // The max keeps time from going back when the moment asked for has already passed.
    bool SleepUntil(qvlog::SteadyTime when) override {
        m_now = std::max(m_now, when);
        return true;
    }
    // No stop ever comes from here, so a run ends by its count or by an error.
    bool StopRequested() override { return false; }
    // Lets the bench spend time inside a call, as a real connection or scan would.
    void Pass(qvlog::Nanoseconds span) { m_now += span; }

private:
    // Starts at the steady clock's zero point, which WallNow subtracts; another start value would
    // shift every wall time.
    qvlog::SteadyTime m_now{};
    qvlog::SystemTime m_wallStart;
};

// An instrument that always connects and always scans, and takes a known time for each by moving
// the shared clock. It must be given the same clock the loop runs on, or the row times would not
// follow.
class Bench final : public qvlog::Instrument {
public:
    explicit Bench(Clock& clock, qvlog::Nanoseconds connectTakes)
        : m_clock(clock), m_connectTakes(connectTakes) {}
    // A long connection can carry the run past midnight after its first file was opened but before
    // any row exists.
    qvlog::ConnectOutcome Connect() override {
        m_clock.Pass(m_connectTakes);
        return {true, false, ""};
    }
    // The 100 ms stay well under the 1 s interval, so no slot is overrun. The first reading
    // numbers the scan: the count goes up before it is used, so the scans give 21.5, 22.5, 23.5
    // and so on, and a lost or doubled row shows in the file.
    qvlog::ScanOutcome Scan() override {
        m_clock.Pass(100ms);
        ++m_scans;
        return {qvlog::ScanKind::Done, {20.5 + m_scans, 30.0}, ""};
    }
    void Close() override {}

private:
    Clock& m_clock;
    qvlog::Nanoseconds m_connectTakes;
    int m_scans = 0;
};

// Joins the loop to the files: each row goes straight on, and the error text comes back unchanged
// for the loop to act on. It holds only a reference, so the LogFiles must outlive it.
class FilesSink final : public qvlog::RowSink {
public:
    explicit FilesSink(qvlog::LogFiles& files) : m_files(files) {}
    std::string Write(const qvlog::LogRow& row) override { return m_files.Write(row); }

private:
    qvlog::LogFiles& m_files;
};

// Look at `error` first: when the open fails the loop never runs, and `result` keeps its default
// values.
struct Night {
    qvlog::LoopResult result;
    std::string error; // of the open
};

// Five scans a second apart, starting at `start` (plus the connection's time).
Night LogAcrossMidnight(const std::string& pattern, qvlog::SystemTime start,
                        qvlog::Nanoseconds connectTakes) {
    Clock clock(start);
    Bench bench(clock, connectTakes);
    Night night;
    // The files are opened at the clock's start, before the bench spends its connection time, so
    // the first name comes from the moment of opening and not from the first row.
    auto opened = qvlog::LogFiles::Open(pattern, Format::Csv, kChannels, clock.WallNow());
    if (!opened.files) {
        night.error = opened.error;
        return night;
    }
    FilesSink sink(*opened.files);
    qvlog::LoopObserver observer;
    qvlog::LoopSettings settings;
    settings.channels = kChannels;
    settings.interval = 1s;
    settings.count = 5;
    night.result = qvlog::RunLoop(settings, bench, clock, sink, observer);
    // Closing must report nothing even after a run that ended on a refused next file, since the
    // file before it is still in order.
    EXPECT_EQ(opened.files->Close(), "");
    return night;
}

std::vector<std::string> Files(const test_files::TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename());
    }
    // A directory is listed in no particular order, so the names are sorted to compare with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(LogFiles, AtMidnightTheRowsGoOnIntoTheNextDaysFileWithItsHeader) {
    test_files::TempFolder folder;
    const std::string header = qvlog::HeaderText(Format::Csv, kChannels);
    // Starting at 58.500 s puts the scans at 58.5, 59.5, 0.5, 1.5 and 2.5 s, two on the old day
    // and three on the new one, with none on midnight itself.
    const Night night =
        LogAcrossMidnight(folder / "log-%Y-%m-%d.csv", Utc("2026-12-31T23:59:58.500Z"), 0ms);
    ASSERT_EQ(night.error, "");
    EXPECT_EQ(night.result.rows, 5);
    EXPECT_EQ(night.result.error, "");
    ASSERT_EQ(Files(folder),
              (std::vector<std::string>{"log-2026-12-31.csv", "log-2027-01-01.csv"}));
    const auto before = Lines(ReadText(folder / "log-2026-12-31.csv"));
    const auto after = Lines(ReadText(folder / "log-2027-01-01.csv"));
    // Asserted, not just expected, because the lines are indexed below: a header and two rows
    // here, a header and three rows in the next file.
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(before[0] + "\n", header);
    EXPECT_EQ(after[0] + "\n", header);
    // Each scan once, in order, in the file of its day: two before midnight, three after.
    EXPECT_TRUE(before[1].starts_with("2026-12-31T23:59:58.500Z,21.5,")) << before[1];
    // 22.5 is the second scan, and the new file must go on with 23.5, the third, and finish with
    // 25.5, the fifth.
    EXPECT_TRUE(before[2].starts_with("2026-12-31T23:59:59.500Z,22.5,")) << before[2];
    EXPECT_TRUE(after[1].starts_with("2027-01-01T00:00:00.500Z,23.5,")) << after[1];
    EXPECT_TRUE(after[3].starts_with("2027-01-01T00:00:02.500Z,25.5,")) << after[3];

    // A second run the same night appends to the day's file, under its one header.
    ASSERT_EQ(LogAcrossMidnight(folder / "log-%Y-%m-%d.csv", Utc("2027-01-01T10:00:00Z"), 0ms)
                  .result.rows,
              5);
    // One header, three rows of the first run and five of the second make nine; a repeated header
    // would make ten.
    EXPECT_EQ(Lines(ReadText(folder / "log-2027-01-01.csv")).size(), 9u);
}

TEST(LogFiles, AFileOpenedJustBeforeMidnightThatGotNoRowIsTakenAwayAgain) {
    test_files::TempFolder folder;
    // Opened at 23:59:59.9; the connection takes 0.2 s, so the first row is of the new day.
    const Night night =
        LogAcrossMidnight(folder / "log-%F.csv", Utc("2026-12-31T23:59:59.900Z"), 200ms);
    ASSERT_EQ(night.error, "");
    EXPECT_EQ(night.result.rows, 5);
    // The old day's file is gone, though it was opened first: a file holding a header and no row
    // is not left behind.
    EXPECT_EQ(Files(folder), std::vector<std::string>{"log-2027-01-01.csv"});
    EXPECT_EQ(Lines(ReadText(folder / "log-2027-01-01.csv")).size(), 6u);
}

TEST(LogFiles, ANextFileWithOtherColumnsEndsTheRunAsAppendingRefusesIt) {
    test_files::TempFolder folder;
    const std::string theirs = qvlog::HeaderText(Format::Csv, {101, 102, 103});
    // Put there before the run starts, so it is met only when the rows cross midnight.
    folder.Write("log-2027-01-01.csv", theirs);
    const Night night =
        LogAcrossMidnight(folder / "log-%Y-%m-%d.csv", Utc("2026-12-31T23:59:58.500Z"), 0ms);
    // The open itself succeeds, because the first day's file is free; the refusal belongs to the
    // loop's result.
    ASSERT_EQ(night.error, "");
    EXPECT_EQ(night.result.failure, qvlog::LoopResult::Failure::Write);
    // The third scan was made but had no file to go into, so it is not counted.
    EXPECT_EQ(night.result.rows, 2);
    EXPECT_EQ(night.result.error,
              "cannot go on into the log's next file: cannot append to '" +
                  (folder / "log-2027-01-01.csv") +
                  "': it has the columns of channels 101:103, this run would write channels "
                  "101:102; log into another file (--output), or give the file's channels "
                  "(--channels 101:103); what was written keeps the 2 whole rows written before.");
    EXPECT_EQ(ReadText(folder / "log-2027-01-01.csv"), theirs) << "left as it was";
    EXPECT_EQ(Lines(ReadText(folder / "log-2026-12-31.csv")).size(), 3u);
}

TEST(TimedName, FieldsAreFilledInUtcAndOnlyNumericOnesAreTaken) {
    // A Monday, the fourth day of the year and in ISO week 1, so %j needs its zeros and %u gives
    // 1. The .890 s must be cut off: %S gives 07, neither 08 nor a fraction.
    const qvlog::SystemTime time = Utc("2027-01-04T05:06:07.890Z");
    struct Case {
        const char* pattern;
        const char* name;
    };
    const std::vector<Case> cases{
        {"log-%Y-%m-%d.csv", "log-2027-01-04.csv"},
        {"log-%F.csv", "log-2027-01-04.csv"},
        {"%y%j/%H%M%S", "27004/050607"},
        {"week-%G-W%V-%u.csv", "week-2027-W01-1.csv"},
        {"100%%.csv", "100%.csv"},
        {"night.csv", "night.csv"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvlog::TimedNameProblem(c.pattern), "") << c.pattern;
        EXPECT_EQ(qvlog::TimedName(c.pattern, time), c.name);
    }
    EXPECT_TRUE(qvlog::HasTimeFields("log-%F.csv"));
    // A doubled % stands for the character itself, so this name is the same at any time.
    EXPECT_FALSE(qvlog::HasTimeFields("100%%.csv"));
    EXPECT_NE(qvlog::TimedNameProblem("log-%b.csv")
                  .find("'%b' is not a field a file name may "
                        "hold: %Y %y %m %d"),
              std::string::npos);
    // A lone % at the end has no letter after it to name a field, and gets its own message.
    EXPECT_NE(qvlog::TimedNameProblem("log-%").find("a % at the end"), std::string::npos);
}

TEST(Metrics, TheLatestScanInPrometheusTextFormat) {
    qvlog::LogRow row;
    // The 89 ms are written .089 in the timestamp below; losing the zero would turn them into 890
    // ms.
    row.time = Utc("2027-01-04T05:06:07.089Z");
    row.readings = {23.0025, std::nullopt, -10.5};
    row.flags = "102:over";
    row.status = "ok";
    EXPECT_EQ(qvlog::MetricsText({101, 102, 103}, row, {42, 3}),
              "# HELP qv5318_temperature_celsius The last scan's reading of each channel in "
              "degrees Celsius; NaN when it has none (over range, an open thermocouple, a failed "
              "scan).\n"
              "# TYPE qv5318_temperature_celsius gauge\n"
              "qv5318_temperature_celsius{channel=\"101\"} 23.0025\n"
              "qv5318_temperature_celsius{channel=\"102\"} NaN\n"
              "qv5318_temperature_celsius{channel=\"103\"} -10.5\n"
              "# HELP qv5318_last_scan_timestamp_seconds When the last scan started, in seconds "
              "since 1970-01-01 UTC.\n"
              "# TYPE qv5318_last_scan_timestamp_seconds gauge\n"
              "qv5318_last_scan_timestamp_seconds 1799039167.089\n"
              "# HELP qv5318_scans_total Scans logged since the logger started.\n"
              "# TYPE qv5318_scans_total counter\n"
              "qv5318_scans_total 42\n"
              "# HELP qv5318_scans_failed_total Scans logged since the logger started that failed "
              "or lost the connection.\n"
              "# TYPE qv5318_scans_failed_total counter\n"
              "qv5318_scans_failed_total 3\n");
    // A failed scan has no readings: every channel NaN.
    row.readings.assign(3, std::nullopt);
    row.status = "failed: the instrument said -221";
    EXPECT_FALSE(qvlog::ScanWorked(row));
    EXPECT_NE(qvlog::MetricsText({101, 102, 103}, row, {43, 4})
                  .find("{channel=\"101\"} NaN\nqv5318_temperature_celsius{channel=\"102\"} NaN"),
              std::string::npos);
    // A reading that is no number the format takes (an infinity) is written as none.
    row.readings = {std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::quiet_NaN()};
    // The status is good here, so the NaN can come only from the readings themselves.
    row.status = "ok";
    EXPECT_NE(qvlog::MetricsText({101, 102, 103}, row, {44, 4})
                  .find("{channel=\"101\"} NaN\nqv5318_temperature_celsius{channel=\"102\"} "
                        "NaN\nqv5318_temperature_celsius{channel=\"103\"} NaN\n"),
              std::string::npos);
    // An overrun scan still has its readings, so a note after "ok" does not make it a failure.
    for (const char* status : {"ok", "ok; overran: took 1.3 s of a 1s interval, 1 slot skipped"}) {
        row.status = status;
        EXPECT_TRUE(qvlog::ScanWorked(row)) << status;
    }
    row.status = "connection lost: hung up; reconnecting";
    EXPECT_FALSE(qvlog::ScanWorked(row));
}

TEST(Metrics, EveryNameIsInTheManualAndTheDocs) {
    qvlog::LogRow row;
    row.readings = {1.5};
    const std::string text = qvlog::MetricsText({101}, row, {});
    const std::string manual = ReadText(QV5318_LOG_MAN);
    const std::string doc = ReadText(LOGGER_DOC);
    std::size_t names = 0;
    for (const std::string& line : Lines(text)) {
        if (!line.starts_with("# TYPE ")) {
            continue;
        }
        // 7 is the length of "# TYPE ", and the name runs to the next space. In "# TYPE
        // qv5318_scans_total counter" that space is at 25, so 18 characters are taken.
        const std::string name = line.substr(7, line.find(' ', 7) - 7);
        ++names;
        // The manual writes each name in bold, its underscores as they are.
        EXPECT_NE(manual.find(name), std::string::npos) << name;
        // The space after the name keeps a longer name that merely begins the same from passing
        // for it.
        EXPECT_NE(doc.find("# TYPE " + name + " "), std::string::npos) << name;
    }
    // Without this the test would pass on a text with no TYPE lines, having checked nothing.
    EXPECT_GE(names, 4u) << text;
}

} // namespace
