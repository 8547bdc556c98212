// exec/names.cpp: not built yet; every routine answers "nonce error".
#include "core/errors.h"
#include "exec/primitives.h"

namespace zu {

Array* self_monad(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* self_dyad(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

Array* local_symbols;
Array* self_reference;
int call_depth;
int find_slot(Array*, Array*, bool) { return 0; }
Array* lookup(Array*, Array*) { return nullptr; }
Array* value_of(Array*) { return nullptr; }
Array* value_or_error(Array*) { return signal_error(VALUE_ERROR); }
bool remove_binding(Array*, Array*, bool, bool) { return false; }
Array* assign(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* name_from_text(Array*) { return signal_error(NONCE_ERROR); }
Array* name_of_value(Array*) { return signal_error(NONCE_ERROR); }
int erase_name(Array*, bool) { return 0; }
Array* new_symbol_table(int) { return signal_error(NONCE_ERROR); }
Array* named_reference(Array*) { return signal_error(NONCE_ERROR); }

}  // namespace zu
