// verbs/reorder.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* reverse(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* rotate(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* transpose(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* transpose_dyad(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* anagram_index(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* anagram(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* cycle_direct(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* permute(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
