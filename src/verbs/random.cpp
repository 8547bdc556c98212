// verbs/random.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* roll(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* deal(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* same_monad(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* left(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* right(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* constant_monad(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* constant_dyad(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
