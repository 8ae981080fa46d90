#ifndef PLONAVIR_BENCH_PEERBENCH_H
#define PLONAVIR_BENCH_PEERBENCH_H

// Sync beside other clients on the same local server (Radicale and
// Xandikos, each the bench's own on 127.0.0.1) and the same 1 000 events:
// the engine, vdirsyncer, and a plain client sending bare PUTs. Each does a
// first sync, a sync with nothing to do and one with one changed note,
// directly and through a proxy that holds each request and answer 25 ms.
// Names: sync_peer/SERVER/PATH/CLIENT (radicale|xandikos, direct|proxy,
// engine|vdirsyncer|plain).
namespace PeerBench {
void registerAll();
// The table of every run, then the servers and proxies are stopped.
void printAndStop();
} // namespace PeerBench

#endif
