// operators/inverse.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* obverse(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* fix_adverb(Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
