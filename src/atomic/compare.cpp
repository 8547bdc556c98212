// atomic/compare.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* less_than(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* equal(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* greater_than(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* minimum(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* less_equal(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* maximum(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* greater_equal(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* gcd(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* nor(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* lcm(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* nand(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* not_verb(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* not_equal(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
