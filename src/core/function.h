// core/function.h: the function record that a verb, adverb or conjunction holds as its
// one atom (function_of in core/array.h), the routine types it points to, the calls
// through them, and the interface of the primitive table: its rows by id, the records
// and tokens made from them.
#pragma once
#include <cstdint>
#include "core/array.h"
#include "core/primitive_ids.h"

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

// ---- the primitive table ----------------------------------------------------------
struct PrimitiveRow {
    uint8_t id;
    const char* spelling;
    uint32_t kind;       // token type, NOUN for a noun primitive, 0 for row 0
    MonadRoutine monad;  // verbs and adverbs
    DyadRoutine dyad;    // verbs and conjunctions
    uint8_t mrank, lrank, rrank, inverse;
};
constexpr int PRIMITIVE_ROW_COUNT = 101;
// Every primitive, one row each, in id order. The table names the routines of every
// family, so the host holds it and points this at it at start-up, before the id map is
// built.
extern const PrimitiveRow* primitive_rows;
// Row of each id; 0 when the id names no primitive.
extern uint8_t primitive_row_of[256];
void build_primitive_map();
inline const PrimitiveRow& row_of_id(uint8_t id) { return primitive_rows[primitive_row_of[id]]; }

Array* domain_error_monad(Array* y, Array* self);
Array* domain_error_dyad(Array* x, Array* y, Array* self);
Array* nonce_monad(Array* y, Array* self);
Array* nonce_dyad(Array* x, Array* y, Array* self);

// What a new function record holds, named field by field at the call:
// make_function({.id = ID_HOOK, .type = VERB, .monad = hook_monad, .f = f, .g = g, ...}).
// A field left out is null or 0; a routine left null answers "domain error".
struct FunctionFields {
    uint8_t id;
    uint32_t type;  // VERB, ADVERB or CONJUNCTION
    MonadRoutine monad = nullptr;
    DyadRoutine dyad = nullptr;
    Array* f = nullptr;
    Array* g = nullptr;
    Array* h = nullptr;
    int32_t extra = 0;
    int mrank = 0, lrank = 0, rrank = 0;
};
Array* make_function(const FunctionFields& fields);
Array* token_for(uint8_t id);

}  // namespace zu
