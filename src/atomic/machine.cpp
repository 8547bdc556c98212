// atomic/machine.cpp: the vector width chosen at start-up, the thread setting and the
// pool that runs pieces of large arrays (oneTBB), kept in step with the BLAS's threads.
// TBB's work stealing lets the calling thread take every piece that no worker has begun,
// so a worker the system holds back (a busy machine) delays the verb by one piece at
// most, where a fork-and-join team would wait for each of its threads.
#include "atomic/machine.h"
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "atomic/atomic.h"
#include "core/function.h"

extern "C" void openblas_set_num_threads(int);

// OpenBLAS starts its threads when it is loaded, before main, and each reserves a buffer of
// 128 MB of address space: 14 of them on a 15-core machine, enough to leave no room under a
// limit of 2 GB, and threads that cannot get their buffer retry for ever. So the library
// must start with the calling thread alone; its threads follow the setting only when a
// product asks for them (use_blas_threads). It reads OPENBLAS_NUM_THREADS as it loads, from
// the environment the process began with (the C library installs that environment after
// this program's preinit functions run, so a setenv here would be lost). So a process that
// lacks the variable starts again at once, with it, as the same process (execve keeps the
// process id), before any library has run. An explicit OPENBLAS_NUM_THREADS is kept.
static void blas_starts_alone(int, char** argv, char** envp) {
    static const char setting[] = "OPENBLAS_NUM_THREADS=";
    int n = 0;
    for (; envp && envp[n]; ++n)
        if (std::strncmp(envp[n], setting, sizeof setting - 1) == 0) return;
    char* env[n + 2];
    for (int i = 0; i < n; ++i) env[i] = envp[i];
    char one[] = "OPENBLAS_NUM_THREADS=1";
    env[n] = one;
    env[n + 1] = nullptr;
    execve("/proc/self/exe", argv, env);  // on failure the process goes on as it is
}
__attribute__((section(".preinit_array"), used)) static void (*const blas_preinit)(int, char**, char**) =
    blas_starts_alone;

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
    return true;
}

// Each BLAS thread reserves about 128 MB of address space; under a limit on it, the threads
// are kept to what fits in a quarter of the limit.
static int blas_thread_limit() {
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return MAX_THREADS;
    uint64_t fit = uint64_t(limit.rlim_cur) / 4 / (uint64_t(128) << 20);
    return fit < 1 ? 1 : fit > uint64_t(MAX_THREADS) ? MAX_THREADS : int(fit);
}

void use_blas_threads() {
    static int blas_threads = 1;  // what the library was last told (it starts alone)
    int wanted = std::min(threads, blas_thread_limit());
    if (wanted == blas_threads) return;
    openblas_set_num_threads(wanted);
    blas_threads = wanted;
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
