// verbs/matrix.h: the building blocks of matrix inverse and matrix divide (%.): the QR
// decomposition, the inverse of an upper triangular table and the rational rounding of
// the inverse of an integer table; the first two are also the services 128!:0 and 128!:1.
#pragma once
#include "core/array.h"

namespace zu {

// The QR decomposition of a (rank at most 2; a list is one column, a scalar a 1-by-1
// table): the two boxes Q ; R, Q m-by-n with orthonormal columns, R n-by-n upper
// triangular with the column lengths on its diagonal. rank error: rank above 2; length
// error: a table with more columns than rows.
Array* qr_decompose(Array* a);
// The inverse of the upper triangular table r (its part below the diagonal is never
// read); a scalar or one-element list gives its reciprocal. rank error: rank above 2;
// length error: a table that is not square, a list of other than one element.
Array* triangular_inverse(Array* r);
// v (a FLOAT array the caller owns) rounded in place to multiples of 1/D, D the rounded
// product of the diagonal of r (the R of a square integer table); v unchanged when D is
// 0 or above 1e20. Allocates nothing.
Array* rational_round(Array* r, Array* v);

// The monads of the services 128!:0 and 128!:1: qr_decompose and triangular_inverse
// applied to the 2-cells of y.
Array* qr_service(Array* y, Array* self);
Array* triangular_inverse_service(Array* y, Array* self);

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* matrix_inverse(Array* y, Array* self);
Array* matrix_divide(Array* x, Array* y, Array* self);

}  // namespace zu
