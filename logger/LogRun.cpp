#include "LogRun.h"

#include "ChartData.h"
#include "DriverInstrument.h"
#include "LogFiles.h"
#include "LogLoop.h"
#include "Metrics.h"
#include "ProcessClock.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "StopSignals.h"
#include "SvgChart.h"
#include "Text.h"
#include "WorkerInstrument.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qvlog {
namespace {

constexpr const char* kProgram = "qv5318-log: ";
// How long a scan in progress may still take after a stop signal before it is cut off.
constexpr Nanoseconds kScanGrace = std::chrono::seconds(2);

void Say(const std::string& text) {
    const std::string line = kProgram + text + "\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

// The rows into the output, the latest scan into the metrics file and the rows into the chart's
// data, each when asked for.
class OutputSink final : public RowSink {
public:
    OutputSink(LogFiles& files, const LogOptions& options, Progress& progress, ChartData* chart)
        : m_files(files), m_channels(options.setup.channels), m_metrics(options.metrics),
          m_quiet(options.quiet), m_progress(progress), m_chart(chart) {}

    std::string Write(const LogRow& row) override {
        m_progress.BeforeRow();
        const std::string problem = m_files.Write(row);
        m_progress.AfterRow();
        if (!problem.empty()) {
            return problem;
        }
        if (m_chart != nullptr) {
            m_chart->rows.push_back(ChartRowOf(row));
        }
        if (!m_metrics.empty()) {
            WriteMetrics(row);
        }
        return "";
    }

private:
    // A metrics file that cannot be written is said once (and once more when it works again);
    // the log goes on, since it is what the run is for.
    void WriteMetrics(const LogRow& row) {
        ++m_counts.scans;
        m_counts.failed += ScanWorked(row) ? 0 : 1;
        const std::string problem =
            WriteWholeFile(m_metrics, MetricsText(m_channels, row, m_counts));
        if (!problem.empty() && !m_metricsFailing) {
            Tell("cannot write the metrics to " + QuotedPath(m_metrics) + ": " + problem +
                 ". The log goes on; the metrics are tried again after each scan.");
        } else if (problem.empty() && m_metricsFailing) {
            Tell("the metrics are written to " + QuotedPath(m_metrics) + " again");
        }
        m_metricsFailing = !problem.empty();
    }

    // Through the progress line's notes, which step aside for it on a terminal; said even when
    // quiet, as errors are.
    void Tell(const std::string& text) {
        if (m_quiet) {
            Say(text);
        } else {
            m_progress.Note(text);
        }
    }

    LogFiles& m_files;
    std::vector<int> m_channels;
    std::string m_metrics;
    bool m_quiet;
    Progress& m_progress;
    ChartData* m_chart;
    ScanCounts m_counts;
    bool m_metricsFailing = false;
};

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The one place a chart's file is written, for the run's --plot and for plot: whole, or not at
// all (WriteWholeFile). Says why not and returns false when it cannot be.
bool WriteChart(const std::string& path, const std::string& svg) {
    if (const std::string problem = WriteWholeFile(path, svg); !problem.empty()) {
        Say("cannot write the chart to " + QuotedPath(path) + ": " + problem);
        return false;
    }
    return true;
}

// The whole file at `path` into `text`; returns why it cannot be read, or "".
std::string ReadWholeFile(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::strerror(errno);
    }
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        text.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    }
    const int readError = errno;
    ::close(fd);
    return n < 0 ? std::strerror(readError) : "";
}

// Whether the outputs written at the end (the chart, the metrics) can be, checked before the
// instrument is opened; says why not.
bool LaterOutputsWritable(const LogOptions& options) {
    if (!options.plot.empty() && !options.output.empty() &&
        SameFile(options.plot, options.output)) {
        Say("--plot and --output are the same file; the chart would replace the log");
        return false;
    }
    if (!options.plot.empty()) {
        if (const std::string problem = ReplaceProblem(options.plot); !problem.empty()) {
            Say("cannot draw the chart into " + QuotedPath(options.plot) + ": " + problem);
            return false;
        }
    }
    if (!options.metrics.empty()) {
        if (const std::string problem = ReplaceProblem(options.metrics); !problem.empty()) {
            Say("cannot write the metrics to " + QuotedPath(options.metrics) + ": " + problem);
            return false;
        }
    }
    return true;
}

LoopSettings SettingsOf(const LogOptions& options) {
    LoopSettings settings;
    settings.channels = options.setup.channels;
    settings.interval = options.interval;
    settings.count = options.count;
    if (options.duration) {
        settings.duration = *options.duration;
    }
    settings.retryMax = options.retryMax;
    settings.waitForInstrument = options.waitForInstrument;
    return settings;
}

// The end of a run: the summary, why it failed, the log closed and the chart drawn; the exit
// status.
int Finish(const LogOptions& options, const LoopResult& result, Nanoseconds took, LogFiles& output,
           Progress& progress, const ChartData& chart) {
    int status = result.exitStatus;
    progress.Finish(result.failure == LoopResult::Failure::Connect
                        ? std::string()
                        : std::to_string(result.rows) + (result.rows == 1 ? " scan" : " scans") +
                              " (" + std::to_string(result.failed) + " failed) in " +
                              SpanText(took) + " to " + output.Name());
    if (result.failure == LoopResult::Failure::Connect) {
        // The driver's message says what happened and what to do; no advice of the logger's own
        // comes before it, as it could fit another cause than the one met.
        Say("the scan could not start, nothing was logged: " + result.error);
    } else if (result.failure == LoopResult::Failure::Write) {
        // A reader that went away, as with head, ends a filter quietly, and so does a stop
        // that came while the rows waited for a reader.
        if (output.QuietEnd() == LogOutput::End::None) {
            Say(result.error);
        } else {
            status = 0;
        }
    }
    if (const std::string problem = output.Close(); !problem.empty() && status == 0) {
        Say("cannot write the log to " + output.Name() + ": " + problem);
        status = 1;
    }
    if (!options.plot.empty() && result.rows > 0 && !WriteChart(options.plot, SvgChart(chart))) {
        status = 1;
    }
    return status;
}

} // namespace

int RunLog(const LogOptions& options) {
    StopSignals signals;
    if (const std::string problem = signals.Install(); !problem.empty()) {
        Say(problem);
        return 1;
    }
    if (!LaterOutputsWritable(options)) {
        return 1;
    }
    const std::vector<int>& channels = options.setup.channels;
    LogFiles::Opened opened = LogFiles::Open(options.output, options.format, channels,
                                             std::chrono::system_clock::now(), &signals);
    if (!opened.files) {
        Say(opened.error);
        return 1;
    }
    LogFiles& output = *opened.files;
    if (output.QuietEnd() != LogOutput::End::None) {
        return 0; // the reader went away, or a stop came, before the header was out
    }
    Progress progress(STDERR_FILENO, channels, options.quiet,
                      output.IsTerminal() && ::isatty(STDERR_FILENO) == 1);
    const auto tick = [&progress] { progress.Tick(); };
    DriverInstrument driver(options.setup);
    WorkerInstrument instrument(driver, signals, kScanGrace, tick);
    ProcessClock clock(signals, tick);
    ChartData chart;
    chart.channels = channels;
    OutputSink sink(output, options, progress, options.plot.empty() ? nullptr : &chart);

    const SteadyTime started = clock.Now();
    const LoopResult result = RunLoop(SettingsOf(options), instrument, clock, sink, progress);
    return Finish(options, result, clock.Now() - started, output, progress, chart);
}

int RunPlot(const PlotOptions& plot) {
    std::vector<ChartData> logs;
    for (const std::string& log : plot.logs) {
        const std::string name = QuotedPath(log);
        if (SameFile(log, plot.svg)) {
            Say("plot: " + QuotedPath(plot.svg) + " is the log " + name +
                " itself; the chart would replace it");
            return 1;
        }
        std::string text;
        if (const std::string problem = ReadWholeFile(log, text); !problem.empty()) {
            Say("cannot read the log " + name + ": " + problem);
            return 1;
        }
        ReadLog read = ReadLogText(text, name);
        if (!read.error.empty()) {
            Say(read.error);
            return 1;
        }
        if (read.skipped > 0) {
            Say("left out " + std::to_string(read.skipped) + " line(s) of " + name +
                " that are not rows of its columns");
        }
        logs.push_back(std::move(read.data));
    }
    const SelectedChart selected =
        SelectChartData(MergeChartData(logs), {plot.channels, plot.fromMs, plot.toMs});
    if (!selected.error.empty()) {
        Say("plot: " + selected.error + "; name channels it has with --channels");
        return 1;
    }
    return WriteChart(plot.svg, SvgChart(selected.data, {plot.yMin, plot.yMax})) ? 0 : 1;
}

} // namespace qvlog
