// operators/compose.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* bond(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* atop(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* at(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* appose(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* under(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* adverse(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* left_operand(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* right_operand(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
