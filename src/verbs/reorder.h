// verbs/reorder.h: permutation builders shared with other families (the inverses of the
// permutation verbs, matrix code): standard direct forms, cycle conversions, inverse
// permutations and the general transpose.
#pragma once
#include <cstdint>
#include "core/array.h"

namespace zu {

// The direct permutation of order n: the integers 0..n-1 that p does not mention,
// ascending, then p itself, each element normalised as an index of length n. "index
// error" for an element out of range or a duplicate.
Array* standard_perm(int64_t n, Array* p);
// The standard cycle form of a direct permutation q (already standard): a boxed list of
// cycles, each led by its largest element, in ascending order of those elements.
Array* direct_to_cycles(Array* q);
// The direct form of order n (an INT scalar of at least 0, else "index error") of the
// boxed cycles, applied from the last cycle to the first.
Array* cycles_to_direct(Array* n, Array* cycles);
// The inverse of the permutation p (standardised at the order its elements imply).
Array* inverse_perm(Array* p);
// y with axis k moved to result axis q[k]; axes sent to the same result axis give their
// diagonal. "length error" when q has not one entry per axis, "index error" when a
// result axis below the largest is never named.
Array* transpose_general(Array* q, Array* y);

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* reverse(Array* y, Array* self);
Array* rotate(Array* x, Array* y, Array* self);
Array* transpose(Array* y, Array* self);
Array* transpose_dyad(Array* x, Array* y, Array* self);
Array* anagram_index(Array* y, Array* self);
Array* anagram(Array* x, Array* y, Array* self);
Array* cycle_direct(Array* y, Array* self);
Array* permute(Array* x, Array* y, Array* self);

}  // namespace zu
