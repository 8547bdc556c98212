// verbs/base.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* base_two(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* base_value(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* antibase_two(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* antibase(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
