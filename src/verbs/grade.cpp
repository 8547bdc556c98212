// verbs/grade.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* grade_up(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* sort_up(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* grade_down(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* sort_down(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
