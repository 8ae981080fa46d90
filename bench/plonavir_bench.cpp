// plonavir-bench: what the window costs on large diaries, next to the floor
// (windowbench.h), the exports (exportbench.h), and sync against a local
// Radicale (syncbench.h; --benchmark_filter=sync runs only those), and sync
// beside vdirsyncer and a plain client on Radicale and Xandikos
// (peerbench.h; --benchmark_filter=sync_peer). Usage:
//   plonavir-bench [--notes=1000,10000,50000] [Google Benchmark flags]
// Prints each figure, its ratio to the floor, and the peak resident memory.

#include "benchdiaries.h"
#include "exportbench.h"
#include "peerbench.h"
#include "ratioreporter.h"
#include "syncbench.h"
#include "windowbench.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int messagesSeen = 0;

// A message box would block the run; close and count any that shows.
void closeMessageBoxes()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
            ++messagesSeen;
            box->accept();
        }
    }
}

std::vector<int> noteCounts(int &argc, char **argv)
{
    std::vector<int> counts { 1000, 10000, 50000 };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--notes=", 0) != 0)
            continue;
        counts.clear();
        for (const QString &n : QString::fromStdString(arg.substr(8)).split(QLatin1Char(',')))
            counts.push_back(n.toInt());
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        break;
    }
    return counts;
}

void printRatios(const RatioReporter &reporter, const std::vector<int> &counts)
{
    std::vector<std::string> works = WindowBench::ratedWorks();
    for (const auto &more : { ExportBench::ratedWorks(), SyncBench::ratedWorks() })
        works.insert(works.end(), more.begin(), more.end());
    std::vector<int> sizes = counts;
    const std::vector<int> syncSizes = SyncBench::sizes();
    sizes.insert(sizes.end(), syncSizes.begin(), syncSizes.end());
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    reporter.printRatios(works, sizes);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    const std::vector<int> counts = noteCounts(argc, argv);
    QApplication app(argc, argv);
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, &closeMessageBoxes);
    guard.start(50);

    WindowBench::registerAll(counts);
    ExportBench::registerAll(counts);
    SyncBench::registerAll();
    PeerBench::registerAll();

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter, counts);
    WindowBench::printSummary(reporter, counts);
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.1f MiB\n", usage.ru_maxrss / 1024.0);
    std::printf("message boxes seen: %d\n", messagesSeen);
    ExportBench::compareOutputs(counts);
    SyncBench::printAndStop();
    PeerBench::printAndStop();
    benchmark::Shutdown();
    BenchDiaries::removeAll();
    return 0;
}
