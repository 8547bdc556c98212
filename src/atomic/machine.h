// atomic/machine.h: what the machine offers the loops over atoms. The vector width: each
// hot loop is compiled three times (the x86-64 baseline, AVX2, AVX-512) and the widest the
// processor has runs, chosen at start-up; every width gives the same bits. The threads: a
// pool (oneTBB's) that runs fixed pieces of a large array side by side. And the break poll
// that long loops make once per piece.
#pragma once
#include <cstdint>
#include <type_traits>
#include "core/errors.h"
#include "core/memory.h"

namespace zu {

// ---- vectors ---------------------------------------------------------------------------
enum VectorWidth : int { BASELINE_VECTORS = 0, AVX2_VECTORS = 1, AVX512_VECTORS = 2 };
// The width the loops use: the widest the processor has, or a narrower one named by the
// environment variable ZU_VECTORS (baseline, avx2) at start-up. Tests set it directly.
extern int vector_width;
// The widest the processor (and the operating system) supports.
int widest_vectors();

// f() compiled for the chosen width: f is inlined into a copy of this wrapper built for
// that width, so its loops are vectorised with those instructions. f must be marked
// always_inline (ZU_VECTOR_BODY) to be inlined into every copy, and should capture by
// value: a store through a byte pointer could otherwise change what a reference
// captured, and the loop would reload it at every atom.
#define ZU_VECTOR_BODY __attribute__((always_inline))
#define ZU_VECTORISE optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math"), noinline
template <typename F>
__attribute__((target("avx2"), ZU_VECTORISE)) auto run_with_avx2(F f) {
    return f();
}
template <typename F>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,prefer-vector-width=512"), ZU_VECTORISE))
auto run_with_avx512(F f) {
    return f();
}
template <typename F>
__attribute__((ZU_VECTORISE)) auto run_with_baseline(F f) {
    return f();
}
#undef ZU_VECTORISE
template <typename F>
inline auto vectorised(F f) {
    if (vector_width == AVX512_VECTORS) return run_with_avx512(f);
    if (vector_width == AVX2_VECTORS) return run_with_avx2(f);
    return run_with_baseline(f);
}

// ---- threads ---------------------------------------------------------------------------
// The thread setting (9!:10 reads it, 9!:11 sets it; ZU_THREADS at start-up; by default
// the processors this process may run on). The BLAS uses as many.
int thread_count();
// Sets it; false (nothing changed) outside 1 to MAX_THREADS.
bool set_thread_count(int64_t n);
// Brings the BLAS's threads in step with the setting; called before each BLAS product.
void use_blas_threads();
constexpr int MAX_THREADS = 1024;

// The services 9!:10 y (the thread setting; y is not looked at) and 9!:11 y (sets it
// and gives an empty list; domain error: y not one integer from 1 to MAX_THREADS).
Array* threads_read(Array* y, Array* self);
Array* threads_set(Array* y, Array* self);

// Atoms in one piece of a large run. Piece boundaries depend only on the length of the
// run, never on the number of threads, so that sums formed piece by piece are the same
// for every thread setting.
constexpr int64_t PIECE_ATOMS = 1 << 15;
// Runs at least this long are shared among the threads.
constexpr int64_t PARALLEL_ATOMS = 1 << 17;

// Calls body(first, count) for the pieces of [0, n), each PIECE_ATOMS long but the last;
// on the pool when n reaches PARALLEL_ATOMS and more than one thread is set, else in
// order on this thread. body must not allocate or signal errors (it may run on another
// thread). Stops early when a break is pending; returns false then (with "break"
// signalled), true when every piece ran.
template <typename F>
bool for_pieces(int64_t n, F&& body);

// The same pieces, always in order on this thread (for work that may signal or allocate).
template <typename F>
bool for_pieces_here(int64_t n, F&& body);

// ---- implementation ---------------------------------------------------------------------
// Runs call(context, piece) for piece in [0, pieces) on the pool, this thread taking
// pieces too. Returns false when a break arrived in the meantime, or with "ws full"
// signalled when the pool could not run.
bool run_pieces_on_pool(int64_t pieces, void (*call)(void*, int64_t), void* context);

template <typename F>
bool for_pieces(int64_t n, F&& body) {
    if (n <= 0) return true;
    const int64_t pieces = (n + PIECE_ATOMS - 1) / PIECE_ATOMS;
    if (n >= PARALLEL_ATOMS && thread_count() > 1) {
        using Body = std::remove_reference_t<F>;
        struct Context {
            Body* body;
            int64_t n;
        } context{&body, n};
        auto call = [](void* c, int64_t piece) {
            Context* x = static_cast<Context*>(c);
            int64_t first = piece * PIECE_ATOMS;
            int64_t count = x->n - first < PIECE_ATOMS ? x->n - first : PIECE_ATOMS;
            (*x->body)(first, count);
        };
        bool whole = run_pieces_on_pool(pieces, call, &context);
        if (poll_interrupt()) return false;
        return whole;
    }
    return for_pieces_here(n, body);
}

template <typename F>
bool for_pieces_here(int64_t n, F&& body) {
    for (int64_t first = 0; first < n; first += PIECE_ATOMS) {
        if (first && poll_interrupt()) return false;
        body(first, n - first < PIECE_ATOMS ? n - first : PIECE_ATOMS);
    }
    return true;
}

}  // namespace zu
