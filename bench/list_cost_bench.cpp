// The CPU one Start Scan press costs in the real scan dialog with 10, 1 000 and 10 000 rows
// already in its readings list, against the simulated instrument (run it unpaced: the scan's
// 0.3 s is spent waiting, which costs no CPU). The rows before the press are added through the
// dialog's own request, AppendReading, and laid out before the clock starts.
//
//   pyrova_list_cost_bench [--samples S]
//
// Each sample is a new dialog: Initialize Device, Setup Scan, the rows, one warm-up press, then
// the measured press, so every level is measured at exactly its row count. Levels take turns.
// The cost is the process's CPU time from the click until the event loop has nothing left to do
// (the list's deferred layout and the repaint included). Also the heap a row holds.
// QV5318_ASRL1 names the simulator's terminal, as for Pyrova.
#include "Pyrova.h"
#include "PyrovaDlg.h"
#include "ReadingFormat.h"
#include "Resource.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::array<int, 3> kRowLevels{10, 1000, 10000};

// The scan dialog with its request to add a row made callable from here.
class ListCostDialog : public CPyrovaDlg {
public:
    using CPyrovaDlg::AppendReading;
};

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Runs the event loop until it is about to wait for more events: every deferred layout, repaint
// and zero-time timer has run. Gives up after `limitMs` in case something keeps it busy.
bool RunUntilIdle(int limitMs = 30000) {
    QEventLoop loop;
    bool idle = false;
    const QMetaObject::Connection connection = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            idle = true;
            loop.quit();
        });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return idle;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Sample {
    double pressCpuSeconds = 0.0;
    double heapBytesPerRow = 0.0;
};

// One dialog, `rows` rows listed before the measured press. False when a step fails.
bool MeasureOnePress(int rows, Sample& sample) {
    ListCostDialog dialog;
    if (!dialog.Create() || !QTest::qWaitForWindowExposed(dialog.Window())) {
        std::fprintf(stderr, "the scan dialog did not show\n");
        return false;
    }
    const auto button = [&](int id) { return qobject_cast<QPushButton*>(dialog.ControlById(id)); };
    const auto* list = qobject_cast<QAbstractItemView*>(dialog.ControlById(IDC_READINGS));
    QTest::mouseClick(button(IDC_INITIALIZE), Qt::LeftButton);
    QTest::mouseClick(button(IDC_SETUP_SCAN), Qt::LeftButton);
    if (dialog.LastStatus() != VI_SUCCESS || !button(IDC_START_SCAN)->isEnabled()) {
        std::fprintf(stderr, "Initialize Device or Setup Scan failed: %s\n",
                     dialog.StatusText().c_str());
        return false;
    }

    const int rowsBefore = rows - CScanControl::kRowsPerScan; // the warm-up press adds the rest
    RunUntilIdle();
    const std::size_t heapBefore = HeapInUse();
    for (int i = 0; i < rowsBefore; ++i) {
        dialog.AppendReading(reading_format::FormatReading(20.0 + 0.001 * (i % 1000)));
    }
    RunUntilIdle();
    const std::size_t heapAfter = HeapInUse();
    sample.heapBytesPerRow =
        rowsBefore > 0
            ? (static_cast<double>(heapAfter) - static_cast<double>(heapBefore)) / rowsBefore
            : 0.0;

    QTest::mouseClick(button(IDC_START_SCAN), Qt::LeftButton);
    RunUntilIdle();
    if (list->model()->rowCount() != rows) {
        std::fprintf(stderr, "the list holds %d rows, not %d\n", list->model()->rowCount(), rows);
        return false;
    }

    const double start = CpuSeconds();
    QTest::mouseClick(button(IDC_START_SCAN), Qt::LeftButton);
    const bool idle = RunUntilIdle();
    sample.pressCpuSeconds = CpuSeconds() - start;
    if (!idle || dialog.LastStatus() != VI_SUCCESS ||
        list->model()->rowCount() != rows + CScanControl::kRowsPerScan) {
        std::fprintf(stderr, "Start Scan at %d rows failed: %s\n", rows,
                     dialog.StatusText().c_str());
        return false;
    }
    dialog.Destroy();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int samples = 7;
    if (argc == 3 && std::string_view(argv[1]) == "--samples") {
        samples = std::atoi(argv[2]);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: pyrova_list_cost_bench [--samples S]\n");
        return 2;
    }
    QApplication application(argc, argv);
    if (fw::CurrentApplication() != &theApp) {
        std::fprintf(stderr, "Pyrova's application object is not in place\n");
        return 1;
    }

    Sample warmUp;
    if (!MeasureOnePress(kRowLevels[0], warmUp)) {
        return 1;
    }
    std::array<std::vector<double>, kRowLevels.size()> cpu;
    std::vector<double> bytesPerRow;
    for (int s = 0; s < samples; ++s) {
        for (std::size_t level = 0; level < kRowLevels.size(); ++level) {
            Sample sample;
            if (!MeasureOnePress(kRowLevels[level], sample)) {
                return 1;
            }
            cpu[level].push_back(sample.pressCpuSeconds);
            if (level + 1 == kRowLevels.size()) {
                bytesPerRow.push_back(sample.heapBytesPerRow);
            }
        }
    }

    std::printf("CPU of one Start Scan press with rows already listed, median of %d dialogs\n",
                samples);
    for (std::size_t level = 0; level < kRowLevels.size(); ++level) {
        const double median = Median(cpu[level]);
        std::printf("  %5d rows: %7.2f ms, %.2f x the cost at %d rows\n", kRowLevels[level],
                    median * 1e3, median / Median(cpu[0]), kRowLevels[0]);
        std::printf("RESULT list rows=%d cpu_seconds=%.6f\n", kRowLevels[level], median);
    }
    std::printf("Heap held per listed row (text \"%%8.3f\", 8 characters): %.0f bytes\n",
                Median(bytesPerRow));
    std::printf("RESULT list heap_bytes_per_row=%.1f\n", Median(bytesPerRow));
    return 0;
}
