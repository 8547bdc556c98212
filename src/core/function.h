// core/function.h: the function record that a verb, adverb or conjunction holds as its
// one atom (function_of in core/array.h), the routine types it points to and the calls
// through them.
#pragma once
#include <cstdint>
#include "core/array.h"

namespace zu {

// A verb's monad takes (y, self), its dyad (x, y, self); an adverb's routine takes
// (u, self) in the monad slot, a conjunction's (u, v, self) in the dyad slot.
using MonadRoutine = Array* (*)(Array* y, Array* self);
using DyadRoutine = Array* (*)(Array* x, Array* y, Array* self);

struct FunctionRecord {
    MonadRoutine monad;
    DyadRoutine dyad;
    Array* f;
    Array* g;
    Array* h;
    int32_t extra;
    uint8_t mrank;
    uint8_t lrank;
    uint8_t rrank;
    uint8_t id;
};

// The cell rank a verb of rank `rank` applies at to an argument of rank argument_rank: at
// most the argument's rank, and a negative rank counts back from it (never below 0).
inline int effective_rank(int argument_rank, int rank) {
    if (rank >= 0) return rank < argument_rank ? rank : argument_rank;
    return argument_rank + rank > 0 ? argument_rank + rank : 0;
}

inline Array* apply_monad(Array* y, Array* v) {
    if (!y || !v) return nullptr;
    return function_of(v)->monad(y, v);
}
inline Array* apply_dyad(Array* x, Array* y, Array* v) {
    if (!x || !y || !v) return nullptr;
    return function_of(v)->dyad(x, y, v);
}
inline Array* apply_adverb(Array* u, Array* a) { return apply_monad(u, a); }
inline Array* apply_conjunction(Array* u, Array* v, Array* c) { return apply_dyad(u, v, c); }

inline int mrank_of(Array* v) { return function_of(v)->mrank; }
inline int lrank_of(Array* v) { return function_of(v)->lrank; }
inline int rrank_of(Array* v) { return function_of(v)->rrank; }
inline uint8_t id_of(Array* v) { return function_of(v)->id; }

}  // namespace zu
