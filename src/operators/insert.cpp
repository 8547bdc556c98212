// operators/insert.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* insert_adverb(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* prefix_adverb(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* oblique_adverb(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* suffix_adverb(Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
