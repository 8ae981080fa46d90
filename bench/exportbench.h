#ifndef PLONAVIR_BENCH_EXPORTBENCH_H
#define PLONAVIR_BENCH_EXPORTBENCH_H

#include <string>
#include <vector>

// The four exports of the menu «Дневник», read the way plonavir-export reads
// the diary, each beside its floor (exportfloor.h), and two inputs that once
// made them crawl.
namespace ExportBench {
void registerAll(const std::vector<int> &notes);
// The works that have a floor, for the ratio table.
std::vector<std::string> ratedWorks();
// Whether each floor wrote what its export wrote, on the last run.
void compareOutputs(const std::vector<int> &notes);
} // namespace ExportBench

#endif
