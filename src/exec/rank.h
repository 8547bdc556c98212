// exec/rank.h: the rank drivers, which apply a routine to the cells of its arguments and
// assemble the results, and the rank conjunction (").
#pragma once
#include "core/array.h"
#include "core/function.h"

namespace zu {

// routine applied to each cell of the given rank (negative: counted back from the
// argument's rank), with self; the results assembled as open assembles boxes.
Array* rank_monad(Array* y, Array* self, int rank, MonadRoutine routine);
Array* rank_dyad(Array* x, Array* y, Array* self, int left_rank, int right_rank, DyadRoutine routine);
// u " n and m " n.
Array* rank_conjunction(Array* x, Array* y, Array* self);

}  // namespace zu
