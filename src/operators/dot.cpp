// operators/dot.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* dot(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* even(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* odd(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* fit(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* boolean_adverb(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* derivative(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
