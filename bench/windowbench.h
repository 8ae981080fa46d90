#ifndef PLONAVIR_BENCH_WINDOWBENCH_H
#define PLONAVIR_BENCH_WINDOWBENCH_H

#include <string>
#include <vector>

class RatioReporter;

// The window's rebuilds on generated diaries, each beside its floor
// (floor.h): start-up, the week view, the note list, one «Добавить», and
// every statement of the window once.
namespace WindowBench {
void registerAll(const std::vector<int> &notes);
// The works that have a floor, for the ratio table.
std::vector<std::string> ratedWorks();
// Start-up against an empty diary, the longest statement of each size.
void printSummary(const RatioReporter &reporter, const std::vector<int> &notes);
} // namespace WindowBench

#endif
