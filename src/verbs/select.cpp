// verbs/select.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* catalogue(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* from(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* head(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* take(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* tail(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* behead(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* drop(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* curtail(Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
