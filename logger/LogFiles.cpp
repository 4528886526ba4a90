/*
 * Sends each row to the output its time belongs to and turns failures into messages for the user.
 * Open settles whether the name depends on time and opens the first output; Write works the name
 * out again from each row and changes files when it differs from m_path. The count of rows written
 * runs on across files, so a message can say what was kept.
 */
#include "LogFiles.h"

#include "TimedName.h"

namespace qvlog {
namespace {

std::string Rows(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " whole row" : " whole rows");
}

} // namespace

LogFiles::Opened LogFiles::Open(const std::string& pattern, Format format,
                                const std::vector<int>& channels, SystemTime now,
                                StopSignals* signals) {
    Opened opened;
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<LogFiles> files(new LogFiles(pattern, format, channels, signals));
    const bool toStandardOutput = pattern.empty() || pattern == "-";
    files->m_timed = !toStandardOutput && HasTimeFields(pattern);
    files->m_path = files->m_timed ? TimedName(pattern, now) : pattern;
    LogOutput::Opened output = LogOutput::Open(files->m_path, format, channels, signals);
    // Returning without files here means that a LogFiles handed out has its m_output set, which
    // the other methods rely on.
    if (!output.output) {
        opened.error = std::move(output.error);
        return opened;
    }
    files->m_output = std::move(output.output);
    opened.files = std::move(files);
    return opened;
}

std::string LogFiles::Write(const LogRow& row) {
    const std::string kept = "; what was written keeps the " + Rows(m_written) + " written before.";
    if (m_timed) {
        std::string path = TimedName(m_pattern, row.time);
        if (path != m_path) {
            // The next file is opened before the current one is closed: if that fails, m_output
            // and m_path still name the old file.
            LogOutput::Opened next = LogOutput::Open(path, m_format, m_channels, m_signals);
            if (!next.output) {
                return "cannot go on into the log's next file: " + next.error + kept;
            }
            const std::string problem = m_output->Close();
            const std::string before = m_output->Name();
            m_output = std::move(next.output);
            m_path = std::move(path);
            if (!problem.empty()) {
                return "cannot write the log to " + before + ": " + problem + kept;
            }
        }
    }
    const std::string problem = m_output->Write(RowText(m_format, m_channels, row));
    if (!problem.empty()) {
        return "cannot write the log to " + m_output->Name() + ": " + problem +
               ". Free some space or log elsewhere (--output)" + kept;
    }
    ++m_written;
    return "";
}

std::string LogFiles::Close() {
    return m_output->Close();
}

} // namespace qvlog
