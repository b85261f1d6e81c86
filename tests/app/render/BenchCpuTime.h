#pragma once

// The CPU time of every thread of the process per benchmark iteration.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace brivon::bench {

// CPU time of every thread of the process (the software rasteriser's included), which a heavy
// load on the machine stretches far less than the wall-clock time.
inline double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Reports the CPU time of all threads per iteration as "all_threads_ms".
class AllThreads {
public:
    explicit AllThreads(benchmark::State& s) : s_(s), start_(processCpuMs()) {}
    ~AllThreads() {
        if (s_.iterations() > 0)
            s_.counters["all_threads_ms"] = (processCpuMs() - start_) / static_cast<double>(s_.iterations());
    }
    AllThreads(const AllThreads&) = delete;
    AllThreads& operator=(const AllThreads&) = delete;

private:
    benchmark::State& s_;
    double start_;
};

}  // namespace brivon::bench
