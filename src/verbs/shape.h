// verbs/shape.h: builders of the structural verbs shared with other families: item
// counts, fill atoms of every noun type, bringing an array to a common type, and the
// reshape of atoms in ravel order.
#pragma once
#include <cstdint>
#include "core/array.h"

namespace zu {

// The product of n axis lengths: 0 when one of them is 0, else the product, capped at
// 2^31 (one more than any atom count) so that an empty array's long axes cannot overflow.
inline int64_t bounded_product(int64_t n, const int32_t* lengths) {
    for (int64_t i = 0; i < n; ++i)
        if (lengths[i] == 0) return 0;
    int64_t p = 1;
    for (int64_t i = 0; i < n && p <= INT32_MAX; ++i) p *= lengths[i];
    return p <= INT32_MAX ? p : int64_t(INT32_MAX) + 1;
}
// The first axis length; a scalar counts as one item.
inline int64_t item_count(const Array* a) { return a->rank ? a->shape[0] : 1; }
// Atoms in one item: the product of the axes after the first (1 for a scalar), capped as
// bounded_product is.
inline int64_t item_size(const Array* a) { return bounded_product(a->rank ? a->rank - 1 : 0, a->shape + 1); }

// The fill atom of a noun type: 0 for numbers, a blank for characters, a reference to
// empty for boxes, the pair (zero, empty) for boxes with fill. Null for other types.
const void* fill_atom(uint32_t type);

// The type two non-empty nouns are joined in, the way append chooses it: the larger
// code when the types are compatible (equal, both numeric or both boxed), else 0.
uint32_t join_type(uint32_t a, uint32_t b);

// a brought to type t: a itself when it has that type, an empty array of type t when a
// has no atoms, a numeric conversion, or boxes turned into boxes with fill; "domain
// error" for types that do not convert (characters and numbers, boxes and others).
Array* to_common_type(Array* a, uint32_t t);

// The atoms of y in ravel order, repeated cyclically or cut short, under the shape
// given by the atoms of s (a scalar s gives a list). The core of x $ y.
Array* reshape_atoms(Array* s, Array* y);

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* tally(Array* y, Array* self);
Array* copy(Array* x, Array* y, Array* self);
Array* shape_of(Array* y, Array* self);
Array* reshape(Array* x, Array* y, Array* self);
Array* ravel(Array* y, Array* self);
Array* append(Array* x, Array* y, Array* self);
Array* ravel_items(Array* y, Array* self);
Array* stitch(Array* x, Array* y, Array* self);
Array* itemize(Array* y, Array* self);
Array* laminate(Array* x, Array* y, Array* self);

}  // namespace zu
