// words/words.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"
#include "words/words.h"

namespace zu {

Array* word_list(Array*, Array*) { return signal_error(NONCE_ERROR); }

Array* form_words(Array*) { return signal_error(NONCE_ERROR); }
Array* tokenize(Array*, Array*) { return signal_error(NONCE_ERROR); }
int spell(int64_t, const char*) { return 0; }
Array* spelling_of(uint8_t) { return c_string_noun("??"); }
bool valid_name(int64_t, const char*) { return false; }
Array* number_constant(int64_t, const char*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
