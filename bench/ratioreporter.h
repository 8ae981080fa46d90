#ifndef PLONAVIR_BENCH_RATIOREPORTER_H
#define PLONAVIR_BENCH_RATIOREPORTER_H

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// Google Benchmark's console table, keeping each run's time per iteration
// to set a work against its floor ("name/N" against "name_floor/N") at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override;

    // Seconds per iteration of "name/N", when it ran.
    std::optional<double> seconds(const std::string &name, int notes) const;
    // One line per work and size that ran beside its floor.
    void printRatios(const std::vector<std::string> &works, const std::vector<int> &sizes) const;

private:
    std::map<std::string, double> seconds_;
};

#endif
