// exec/rank.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* rank_conjunction(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

int effective_rank(int argument_rank, int rank) {
    if (rank >= 0) return rank < argument_rank ? rank : argument_rank;
    return argument_rank + rank > 0 ? argument_rank + rank : 0;
}
Array* rank_monad(Array*, Array*, int, MonadRoutine) { return signal_error(NONCE_ERROR); }
Array* rank_dyad(Array*, Array*, Array*, int, int, DyadRoutine) { return signal_error(NONCE_ERROR); }

}  // namespace zu
