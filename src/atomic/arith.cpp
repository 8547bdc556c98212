// atomic/arith.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* factorial(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* binomial(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* reciprocal(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* divide(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* signum(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* times(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* conjugate(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* plus(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* negate(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* minus(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* exponential(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* power(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* magnitude(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* residue(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* floor_verb(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* ceiling_verb(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* decrement(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* increment(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* double_value(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* square(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* halve(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* square_root(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* root(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* natural_log(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* logarithm(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
