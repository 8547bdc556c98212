// bench/bench.h: workloads of the benchmark program. Each file of bench/ registers its
// workloads with ZU_WORKLOADS; the program times them in-process and, when numpy is
// there, times the numpy equivalents in the same run.
#pragma once
#include <vector>

namespace zu_bench {

struct Workload {
    const char* name;
    const char* setup;          // Zu sentences run before timing, lines separated by '\n'
    const char* sentence;       // the Zu sentence timed
    const char* numpy_setup;    // python statements run before timing (numpy as np)
    const char* numpy_stmt;     // the python statement timed; null when none
};

std::vector<Workload>& workloads();

struct Registrar {
    Registrar(std::initializer_list<Workload> list) {
        for (const Workload& w : list) workloads().push_back(w);
    }
};

}  // namespace zu_bench

#define ZU_BENCH_CONCAT2(a, b) a##b
#define ZU_BENCH_CONCAT(a, b) ZU_BENCH_CONCAT2(a, b)
#define ZU_WORKLOADS static ::zu_bench::Registrar ZU_BENCH_CONCAT(registrar_, __LINE__)
