// atomic/atomic_table.cpp: not built yet.
#include "atomic/atomic.h"
#include "core/errors.h"

namespace zu {

int atomic_row_of_id(uint8_t) { return 0; }
Array* atomic_dyad(Array*, Array*, uint8_t) { return signal_error(NONCE_ERROR); }
Array* atomic_dyad_ranked(Array*, Array*, uint8_t, int, int) { return signal_error(NONCE_ERROR); }

}  // namespace zu
