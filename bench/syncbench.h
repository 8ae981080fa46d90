#ifndef PLONAVIR_BENCH_SYNCBENCH_H
#define PLONAVIR_BENCH_SYNCBENCH_H

// Sync against a Radicale of the bench's own (127.0.0.1, a free port, own
// storage and password file): the engine's first sync beside a plain HTTP
// client sending the same PUTs six at a time, a sync with nothing to do, and
// the window's response to a button press while its first sync runs.
#include <string>
#include <vector>

namespace SyncBench {
void registerAll();
// The works that have a floor, and the sizes they run at, for the ratio table.
std::vector<std::string> ratedWorks();
std::vector<int> sizes();
// Requests and reports of each run, then the server is stopped.
void printAndStop();
} // namespace SyncBench

#endif
