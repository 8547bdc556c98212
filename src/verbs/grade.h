// verbs/grade.h: the grade builder other families call (key, sorting inside operators).
#pragma once
#include "core/array.h"

namespace zu {

// /: y (up) or \: y: the INT list of item indices that puts the items of y in ascending
// or descending order, stable both ways (equal items keep their order in y). A scalar is
// one item. domain error: boxes, or complex atoms that are not nearly real.
Array* grade(bool up, Array* y);

// ---- the primitives ------------------------------------------------------------------
// The routines the primitive table names; each may also be called directly as a builder
// with a null self.
Array* grade_up(Array* y, Array* self);
Array* sort_up(Array* x, Array* y, Array* self);
Array* grade_down(Array* y, Array* self);
Array* sort_down(Array* x, Array* y, Array* self);

}  // namespace zu
