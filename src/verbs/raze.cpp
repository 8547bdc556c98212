// verbs/raze.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* raze(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* link(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* execute(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* execute_dyad(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
