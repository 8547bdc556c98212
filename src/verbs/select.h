// verbs/select.h: builders of selection shared with other families: index normalisation,
// the gather of cells at linear positions, and take with explicit lengths.
#pragma once
#include <cstdint>
#include <cstring>
#include "atomic/machine.h"
#include "core/array.h"

namespace zu {

// An INT copy of the indices with negative values increased by n; "index error" for a
// value below -n or at least n, "domain error" for non-numeric or non-integral indices.
Array* normalize_indices(int64_t n, Array* indices);

// The cells of y after its first k axes taken at the linear positions i (INT, already
// normalised) over those axes: shape = shape of i followed by the axes of y after the
// first k. A scalar y counts as a list of one atom.
Array* select_cells(Array* i, Array* y, int k);

// The take of y by n signed lengths, one per leading axis (n at most the rank of y);
// with use_fill the take fill set by the fit conjunction is used on overtake.
Array* take_by_lengths(const int64_t* lengths, int64_t n, Array* y, bool use_fill);

// ---- boolean selection ----------------------------------------------------------------

// The number of ones among n BOOL atoms.
int64_t count_ones(const uint8_t* m, int64_t n);

// d[k] = value(i) for the k-th position i among the n BOOL atoms of m that holds a 1, in
// order. A block of 64 zeros costs a vector load or two and a test, a word of 8 zeros a
// test; in any other word each position writes its value and moves on only when its atom
// is 1, without a branch. The last of the n atoms must be 1, so that no write goes past
// the last value kept.
template <typename T, typename Value>
inline void select_where(T* d, const uint8_t* m, int64_t n, Value value) {
    vectorised([=]() ZU_VECTOR_BODY {
        T* out = d;
        int64_t i = 0;
        for (; i + 64 <= n; i += 64) {
            uint64_t w[8];
            std::memcpy(w, m + i, 64);
            if ((w[0] | w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) continue;
            for (int k = 0; k < 64; k += 8) {
                if (w[k / 8] == 0) continue;
                for (int b = k; b < k + 8; ++b) {
                    *out = value(i + b);
                    out += m[i + b];
                }
            }
        }
        for (; i < n; ++i) {
            *out = value(i);
            out += m[i];
        }
    });
}

// m # i. # m for a BOOL list m: the positions of its ones in order, made directly rather
// than picked from the list of every position.
Array* positions_of_ones(Array* m);

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* catalogue(Array* y, Array* self);
Array* from(Array* x, Array* y, Array* self);
Array* head(Array* y, Array* self);
Array* take(Array* x, Array* y, Array* self);
Array* tail(Array* y, Array* self);
Array* behead(Array* y, Array* self);
Array* drop(Array* x, Array* y, Array* self);
Array* curtail(Array* y, Array* self);

}  // namespace zu
