// operators/gerund.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* tie(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* agenda(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* evoke_gerund(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
