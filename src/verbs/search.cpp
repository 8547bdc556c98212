// verbs/search.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* self_classify(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* nub(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* nub_sieve(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* less(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* match(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* raze_in(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* member(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* find(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* integers(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* index_of(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
