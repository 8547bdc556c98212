// verbs/select.h: builders of selection shared with other families: index normalisation,
// the gather of cells at linear positions, and take with explicit lengths.
#pragma once
#include <cstdint>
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

}  // namespace zu
