// atomic/machine.cpp: the vector width chosen at start-up, the thread setting and the
// pool that runs pieces of large arrays (OpenMP), kept in step with the BLAS's threads.
#include "atomic/machine.h"
#include <omp.h>
#include <cstdlib>
#include <cstring>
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

static int default_threads() {
    int n = omp_get_num_procs();  // the processors this process may run on
    const char* v = std::getenv("ZU_THREADS");
    if (v && *v) {
        char* end = nullptr;
        long t = std::strtol(v, &end, 10);
        if (*end == 0 && t >= 1 && t <= MAX_THREADS) n = int(t);
    }
    return n < 1 ? 1 : n > MAX_THREADS ? MAX_THREADS : n;
}

int thread_count() { return threads; }

bool set_thread_count(int64_t n) {
    if (n < 1 || n > MAX_THREADS) return false;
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
    int team = int(pieces < threads ? pieces : threads);
    bool broken = false;
#pragma omp parallel for schedule(dynamic, 1) num_threads(team) reduction(|| : broken)
    for (int64_t piece = 0; piece < pieces; ++piece) {
        if (broken || break_count) {
            broken = true;
            continue;
        }
        call(context, piece);
    }
    return !broken;
}

}  // namespace zu
