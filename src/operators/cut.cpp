// operators/cut.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* cut(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
