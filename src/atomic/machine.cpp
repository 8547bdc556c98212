// atomic/machine.cpp: the vector width chosen at start-up, the thread setting and the
// pool that runs pieces of large arrays (oneTBB), kept in step with the BLAS's threads.
// TBB's work stealing lets the calling thread take every piece that no worker has begun,
// so a worker the system holds back (a busy machine) delays the verb by one piece at
// most, where a fork-and-join team would wait for each of its threads.
#include "atomic/machine.h"
#include <sched.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "exec/primitives.h"

extern "C" void openblas_set_num_threads(int);

namespace zu {

int widest_vectors() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
        return AVX512_VECTORS;
    if (__builtin_cpu_supports("avx2")) return AVX2_VECTORS;
    return BASELINE_VECTORS;
}

// ZU_VECTORS may only narrow what the processor has.
static int chosen_vectors() {
    int widest = widest_vectors();
    const char* v = std::getenv("ZU_VECTORS");
    if (!v) return widest;
    if (!std::strcmp(v, "baseline")) return BASELINE_VECTORS;
    if (!std::strcmp(v, "avx2") && widest >= AVX2_VECTORS) return AVX2_VECTORS;
    return widest;
}

int vector_width = chosen_vectors();

// ---- threads ---------------------------------------------------------------------------
static int threads = 1;

// The processors this process may run on.
static int processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

static int default_threads() {
    int n = processors();
    const char* v = std::getenv("ZU_THREADS");
    if (v && *v) {
        char* end = nullptr;
        long t = std::strtol(v, &end, 10);
        if (*end == 0 && t >= 1 && t <= MAX_THREADS) n = int(t);
    }
    return n < 1 ? 1 : n > MAX_THREADS ? MAX_THREADS : n;
}

int thread_count() { return threads; }

// The pool's limit: at most this many threads (the caller included) take pieces.
static std::unique_ptr<tbb::global_control> pool_limit;

bool set_thread_count(int64_t n) {
    if (n < 1 || n > MAX_THREADS) return false;
    try {
        pool_limit.reset();
        pool_limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                           size_t(n));
    } catch (...) {
        return false;  // no room for the setting: the pool keeps its default
    }
    threads = int(n);
    openblas_set_num_threads(threads);
    return true;
}

Array* threads_read(Array* y, Array* self) {
    if (!y) return nullptr;
    return scalar_int(threads);
}

Array* threads_set(Array* y, Array* self) {
    if (!y) return nullptr;
    if (!(y->type & NUMERIC) || y->atoms != 1) return signal_error(DOMAIN_ERROR);
    Mark m = temp_mark();
    Array* n = to_int(y);
    if (!n) return keep_result(nullptr, m);
    int32_t t = int_atoms(n)[0];
    pop_to(m);
    if (!set_thread_count(t)) return signal_error(DOMAIN_ERROR);
    return empty;
}

// The setting from the environment before any verb runs.
static const bool threads_from_environment = set_thread_count(default_threads());

bool run_pieces_on_pool(int64_t pieces, void (*call)(void*, int64_t), void* context) {
    (void)threads_from_environment;
    std::atomic<bool> broken{false};
    try {
        tbb::parallel_for(
            tbb::blocked_range<int64_t>(0, pieces, 1),
            [&](const tbb::blocked_range<int64_t>& range) {
                for (int64_t piece = range.begin(); piece != range.end(); ++piece) {
                    if (break_count || broken.load(std::memory_order_relaxed)) {
                        broken.store(true, std::memory_order_relaxed);
                        return;
                    }
                    call(context, piece);
                }
            },
            tbb::simple_partitioner());
    } catch (...) {
        signal_error(WS_FULL);  // the pool could not get room for its tasks
        return false;
    }
    return !broken.load();
}

}  // namespace zu
