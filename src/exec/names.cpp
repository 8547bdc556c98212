// exec/names.cpp: symbol tables (lookup local before global, assignment with protected
// names, erasure), names made from texts, named references and the self-reference $:.
// A slot is (name, value); both null is empty, a null name with the mark is an erased slot
// that probes pass over, and a name with the mark is a local tombstone.
#include "exec/names.h"
#include <cstring>
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "exec/box.h"
#include "words/words.h"

namespace zu {

CallContext call_context;

// ---- the guards -------------------------------------------------------------------

// The break and pending-error poll of a call: false when the call must not go on.
bool poll_break() { return !poll_interrupt(); }

// ---- running named calls ------------------------------------------------------------
// A named call applies the value its name's slot holds, and takes no count of its own:
// a deep hold of a definition costs a walk over all its parts on every call. Only a slot
// letting go of the value while the call runs (a reassignment or an erasure of the name)
// could free it; every slot release here first gives each running call of that value a
// deep hold of its own, which the call gives up when it returns.


void enter_named_call(RunningCall* call, Array* v) {
    *call = {v, false, call_context.running_calls};
    call_context.running_calls = call;
}

void leave_named_call(RunningCall* call) {
    call_context.running_calls = call->outer;
    if (call->held) release_deep(call->value);
}

// Called before a slot's value is released.
static void keep_running_value(Array* v) {
    if (!v || !is_part_of_speech(v)) return;  // nouns are never applied by a named call
    for (RunningCall* c = call_context.running_calls; c; c = c->outer) {
        if (c->value == v && !c->held) {
            add_ref_deep(v);
            c->held = true;
        }
    }
}

static void release_slot_value(Array* v) {
    keep_running_value(v);
    release_deep(v);
}

Array* hold_value(Array* a) {
    if (!a || error_pending()) return nullptr;
    add_ref_deep(a);
    return push_temp(a);
}

// ---- slots ------------------------------------------------------------------------

SlotMarks slot_marks;
uint32_t global_erasures;
uint64_t global_changes;

static inline Array*& name_at(Array* table, int s) { return box_atoms(table)[2 * s]; }
static inline Array*& value_at(Array* table, int s) { return box_atoms(table)[2 * s + 1]; }


// key mod n, with constant divisors for the two table sizes in use.
static inline uint32_t key_mod(uint32_t key, uint32_t n) {
    if (n == LOCAL_SLOTS) return key % uint32_t(LOCAL_SLOTS);
    if (n == GLOBAL_SLOTS) return key % uint32_t(GLOBAL_SLOTS);
    return key % n;
}
static inline uint32_t key_step(uint32_t key, uint32_t n) {
    if (n == LOCAL_SLOTS) return key % uint32_t(LOCAL_SLOTS - 2);
    if (n == GLOBAL_SLOTS) return key % uint32_t(GLOBAL_SLOTS - 2);
    return key % (n - 2);
}

bool is_protected_name(Array* name) {
    return name && name->atoms > 0 && atoms_of(name)[name->atoms - 1] == ':';
}

// Slots that hold a name (bound or tombstone); an insertion must leave one slot empty.
static int occupied_slots(Array* table) {
    int n = 0;
    for (int s = 0; s < table->atoms; ++s) n += name_at(table, s) != nullptr;
    return n;
}

// Double hashing on the first and last byte. Lookup: the slot of the name, or the empty
// slot that ends its probe. Insert: the slot of the name, else the first erased or empty
// slot on the probe. -1 when the probe visits every slot without an answer (a full table).
// Compiled once for lookups and once for inserts, so a lookup carries no insert state.
template <bool INSERT>
static inline int probe_slot(Array* name, Array* table) {
    if (!name || !table || name->atoms == 0 || table->atoms < 3) return -1;
    const uint8_t* bytes = atoms_of(name);
    uint32_t key = 256u * bytes[0] + bytes[name->atoms - 1];
    int n = table->atoms;
    int s = int(key_mod(key, uint32_t(n)));
    int step = int(key_step(key, uint32_t(n))) + 1;
    int reusable = -1;
    for (int probe = 0; probe < n; ++probe) {
        Array* slot_name = name_at(table, s);
        if (!slot_name) {
            if (!value_at(table, s)) return INSERT && reusable >= 0 ? reusable : s;  // empty
            if (INSERT && reusable < 0) reusable = s;                             // erased
        } else if (same_name(slot_name, name)) {
            return s;
        }
        s = s < step ? s - step + n : s - step;
    }
    return INSERT ? reusable : -1;
}

int find_slot(Array* name, Array* table, bool insert) {
    return insert ? probe_slot<true>(name, table) : probe_slot<false>(name, table);
}

Array* lookup(Array* name, Array* table) {
    int s = probe_slot<false>(name, table);
    return s < 0 ? nullptr : value_at(table, s);
}

Array* value_of(Array* name) {
    if (!name) return nullptr;
    if (call_context.local_symbols) {
        Array* v = lookup(name, call_context.local_symbols);
        if (v) return v == mark ? nullptr : v;  // a local tombstone hides the global
    }
    Array* v = lookup(name, global_symbols);
    return v == mark ? nullptr : v;
}

Array* value_or_error(Array* name) {
    Array* v = value_of(name);
    return v ? v : signal_error(VALUE_ERROR);
}

// The old value goes and the mark takes its place: as a tombstone in a local table, as
// the erased marker (with the name cleared too) in the global one.
bool remove_binding(Array* name, Array* table, bool keep, bool clear_name) {
    int s = find_slot(name, table, false);
    if (s < 0) return false;
    Array*& slot_name = name_at(table, s);
    Array*& value = value_at(table, s);
    if (!slot_name || !value || value == mark) return false;
    if (keep) return true;
    release_slot_value(value);
    add_ref_deep(mark);
    value = mark;
    if (table == global_symbols) ++global_changes;
    if (table == global_symbols || clear_name) {
        release_deep(slot_name);
        slot_name = nullptr;
        if (table == global_symbols) ++global_erasures;
    }
    return true;
}

Array* assign(Array* name, Array* value, Array* table) {
    if (!name || !value || !table) return nullptr;
    if (!(value->type & (NOUN | PART_OF_SPEECH))) return signal_error(DOMAIN_ERROR);
    if (is_protected_name(name)) {
        Array* old = lookup(name, table);
        if (old && old != mark) return signal_error(NOT_REASSIGNABLE);
    }
    // Counts first: the new value may be part of the old one (a =: > a).
    add_ref_deep(value);
    // A name that has a slot (bound, or a local tombstone) takes the new value in place.
    int s = find_slot(name, table, false);
    if (table == global_symbols) ++global_changes;
    if (s >= 0 && name_at(table, s)) {
        Array* old = value_at(table, s);
        value_at(table, s) = value;
        release_slot_value(old);
        return mark;
    }
    add_ref_deep(name);
    s = find_slot(name, table, true);
    if (s >= 0 && !name_at(table, s) && occupied_slots(table) >= table->atoms - 1) s = -1;
    if (s < 0) {
        release_deep(name);
        release_deep(value);
        return signal_error(LIMIT_ERROR);  // the table is full
    }
    release_deep(name_at(table, s));  // an erased marker being reused
    release_slot_value(value_at(table, s));
    if (table == slot_marks.table && s < 64) slot_marks.slots |= uint64_t(1) << s;
    name_at(table, s) = name;
    value_at(table, s) = value;
    return mark;
}

// An empty table. Besides its TempStack entry it has one hold of its own, which its maker
// (a running definition) gives up with release_deep when it is done: that releases every
// name and value in it, and the table goes with the TempStack entry's pop, in either order.
Array* new_symbol_table(int slots) {
    zu_assert(slots >= 3);
    Array* table = new_array(SYMTAB, slots, 1, nullptr);
    add_ref_deep(table);
    return table;
}

void release_symbols(Array* table) {
    if (!table) return;
    if (table == global_symbols) ++global_erasures, ++global_changes;
    for (int s = 0; s < table->atoms; ++s) {
        release_deep(name_at(table, s));
        release_slot_value(value_at(table, s));
        name_at(table, s) = nullptr;
        value_at(table, s) = nullptr;
    }
}

// ---- names from texts ------------------------------------------------------------

// The bytes of a text argument without blanks at either end; false when a is not a
// character (or empty) array of rank at most 1.
static bool trimmed_text(Array* a, const char** bytes, int64_t* length) {
    if (a->rank > 1 || (a->atoms && !(a->type & (CHAR | NAME)))) return false;
    const char* b = reinterpret_cast<const char*>(atoms_of(a));
    int64_t start = 0, end = a->atoms;
    if (!(a->type & (CHAR | NAME))) end = 0;  // an empty list of another type
    while (start < end && b[start] == ' ') ++start;
    while (end > start && b[end - 1] == ' ') --end;
    *bytes = b + start;
    *length = end - start;
    return true;
}

// The id of a primitive spelled by the text, 0 when it spells none.
static int primitive_spelled(const char* bytes, int64_t length) {
    if (length == 0 || length > 4) return 0;
    int id = spell(length, bytes);
    return id > ID_NO_PRIMITIVE && id < 256 && primitive_row_of[id] ? id : 0;
}

// A text, blanks at both ends removed; the CHAR scalar of the id if it spells a primitive.
Array* name_from_text(Array* a) {
    if (!a) return nullptr;
    const char* bytes;
    int64_t length;
    if (!trimmed_text(a, &bytes, &length)) return signal_error(a->rank > 1 ? RANK_ERROR : DOMAIN_ERROR);
    if (int id = primitive_spelled(bytes, length)) return scalar_char(uint8_t(id));
    return string_noun(length, bytes);
}

// Opens a, makes a name of its text and requires it to be well formed: a NAME list.
Array* name_of_value(Array* a) {
    if (!a) return nullptr;
    Mark m = temp_mark();
    Array* t = a;
    if (a->type == BOXED && a->rank == 0) t = box_atoms(a)[0];  // the one box's contents
    else if (a->type & (BOXED | BOXFILL)) t = open(a, nullptr);
    Array* text = name_from_text(t);
    if (!text) return keep_result(nullptr, m);
    if (!valid_name(text->atoms, char_atoms(text))) {
        pop_to(m);
        return signal_error(ILL_FORMED_NAME);
    }
    Array* name = new_array(NAME, text->atoms, 1, nullptr);
    if (!name) return keep_result(nullptr, m);
    std::memcpy(atoms_of(name), atoms_of(text), size_t(text->atoms));
    return keep_result(name, m);
}

// 1 when erased or without a value, 0 when left in place or not a valid name.
int erase_name(Array* a, bool protected_service) {
    if (!a) return 0;
    Mark m = temp_mark();
    if (a->type == BOXED && a->rank == 0) a = box_atoms(a)[0];
    const char* bytes;
    int64_t length;
    if (!trimmed_text(a, &bytes, &length)) return 0;
    uint8_t id = uint8_t(primitive_spelled(bytes, length));
    if (id) {
        bytes = reinterpret_cast<const char*>(&id);
        length = 1;
    }
    if (!valid_name(length, bytes)) return 0;
    Array* name = new_array(NAME, length, 1, nullptr);
    if (!name) return 0;
    std::memcpy(atoms_of(name), bytes, size_t(length));
    Array* table = global_symbols;
    if (call_context.local_symbols) {
        Array* v = lookup(name, call_context.local_symbols);
        if (v && v != mark) table = call_context.local_symbols;  // found locally: erased only there
    }
    Array* v = lookup(name, table);
    int result = 1;
    if (v && v != mark) {
        if (is_protected_name(name) != protected_service) result = 0;
        else remove_binding(name, table, false, false);
    }
    pop_to(m);
    return result;
}

// ---- named references ------------------------------------------------------------

// The current value of a reference's name, checked for the call.
static Array* value_for_call(Array* self) {
    if (!poll_break()) return nullptr;
    Array* v = value_of(function_of(self)->f);
    if (!v) return signal_error(VALUE_ERROR);
    if (v->type != self->type) return signal_error(DOMAIN_ERROR);
    if (call_context.depth >= CALL_LIMIT || stack_exhausted()) return signal_error(LIMIT_ERROR);
    return v;
}

// Applies the value v of a named reference with v as the self-reference. The value is
// registered as running for the length of the call (see keep_running_value). The result
// gets entries of its own: it may be a part of v, which a later reassignment frees.
static Array* call_value(Array* x, Array* y, Array* v) {
    Mark m = temp_mark();
    RunningCall call;
    CallScope scope;
    enter_named_call(&call, v);
    call_context.self_reference = v;
    ++call_context.depth;
    Array* r = x ? function_of(v)->dyad(x, y, v) : function_of(v)->monad(y, v);
    r = keep_result(r, m);  // before the hold goes: r may be a part of v
    leave_named_call(&call);
    return r;
}

// Monad of a named reference (also an adverb's application to its operand): the name's
// value now, applied with the value as the self-reference.
static Array* named_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    Array* v = value_for_call(self);
    return v ? call_value(nullptr, y, v) : nullptr;
}

// Dyad of a named reference (also a conjunction's application to its operands).
static Array* named_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Array* v = value_for_call(self);
    return v ? call_value(x, y, v) : nullptr;
}

// ---- reused named references ------------------------------------------------------
// While reuse is on (explicit definitions are running) the reference record made for a
// name is kept, and given out again with entries of its own on the TempStack whenever the
// same name is read while its value still has the kind and ranks the record was made
// with. A record is never changed once made, so one record serves every reader.

constexpr int REFERENCE_CACHE_SIZE = 64;
static Array* reference_cache[REFERENCE_CACHE_SIZE];
bool reuse_named_references;

void forget_named_references() {
    for (Array*& r : reference_cache) {
        release_deep(r);
        r = nullptr;
    }
}

static inline int reference_cache_index(Array* name) {
    const uint8_t* b = atoms_of(name);
    uint32_t key = 31u * b[0] + 7u * b[name->atoms - 1] + uint32_t(name->atoms);
    return int(key % REFERENCE_CACHE_SIZE);
}

// The record of a reference to a name whose value has this type and these ranks. The
// text and the record are the only arrays made: both stay as entries, no pop.
Array* named_reference_of(Array* name, uint32_t type, int mrank, int lrank, int rrank) {
    Array* text = name;
    if (name->type != CHAR || name->rank != 1) text = string_noun(name->atoms, char_atoms(name));
    if (!text) return nullptr;
    return make_function({.id = ID_NAMED, .type = type, .monad = named_monad, .dyad = named_dyad,
                          .f = text, .mrank = mrank, .lrank = lrank, .rrank = rrank});
}

// What a name evaluates to: a noun value itself (held); otherwise an ID_NAMED record
// whose f is the name as a CHAR list (the form 'name'~ makes), of the value's type and
// ranks, or a VERB of ranks 127 when the name has no value.
Array* named_reference(Array* name) {
    if (!name) return nullptr;
    Array* v = value_of(name);
    if (v && is_noun(v)) return hold_value(v);
    uint32_t type = VERB;
    int mrank = UNBOUNDED, lrank = UNBOUNDED, rrank = UNBOUNDED;
    if (v && is_part_of_speech(v)) {
        FunctionRecord* r = function_of(v);
        type = v->type;
        mrank = r->mrank;
        lrank = r->lrank;
        rrank = r->rrank;
    }
    Array** cached = reuse_named_references && name->atoms > 0
                         ? &reference_cache[reference_cache_index(name)]
                         : nullptr;
    if (cached && *cached && (*cached)->type == type && !error_pending()) {
        FunctionRecord* r = function_of(*cached);
        if (r->mrank == mrank && r->lrank == lrank && r->rrank == rrank && same_name(r->f, name)) {
            add_ref_deep(*cached);  // the counts of the entries made next
            return push_temp(*cached);
        }
    }
    Array* ref = named_reference_of(name, type, mrank, lrank, rrank);
    if (cached && ref) {
        release_deep(*cached);
        add_ref_deep(ref);
        *cached = ref;
    }
    return ref;
}

// ---- $: ----------------------------------------------------------------------------

// $: y: the self-reference applied to y; ranks 127. limit error: 174 calls already active.
Array* self_monad(Array* y, Array* self) {
    if (!y || !poll_break()) return nullptr;
    if (call_context.depth >= CALL_LIMIT || stack_exhausted()) return signal_error(LIMIT_ERROR);
    if (!call_context.self_reference) return signal_error(DOMAIN_ERROR);
    CallScope scope;
    ++call_context.depth;
    return apply_monad(y, call_context.self_reference);
}

// x $: y: the self-reference applied to x and y.
Array* self_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y || !poll_break()) return nullptr;
    if (call_context.depth >= CALL_LIMIT || stack_exhausted()) return signal_error(LIMIT_ERROR);
    if (!call_context.self_reference) return signal_error(DOMAIN_ERROR);
    CallScope scope;
    ++call_context.depth;
    return apply_dyad(x, y, call_context.self_reference);
}

}  // namespace zu
