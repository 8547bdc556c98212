// operators/amend.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* amend_adverb(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* reflex_adverb(Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
