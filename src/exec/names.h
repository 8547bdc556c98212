// exec/names.h: the symbol tables: looking names up and assigning them, the running
// definition's context, the text of a name, holding a looked-up value for the length of a
// computation, releasing a local table's holdings, and the self-reference $:.
#pragma once
#include <cstdint>
#include "core/array.h"
#include "core/errors.h"  // stack_exhausted

namespace zu {

// The call context: what a call changes for its length and gives back as it returns.
struct RunningCall;
struct CallContext {
    Array* local_symbols;        // the running definition's table, null at the top level
    Array* self_reference;       // what $: applies
    int depth;                   // nested $: and named calls
    RunningCall* running_calls;  // the innermost named call registered (see below)
};
extern CallContext call_context;
// Saves the call context where it is made and gives it back where it ends, on every path
// out of the call.
class CallScope {
public:
    CallScope() : saved_(call_context) {}
    ~CallScope() { call_context = saved_; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    CallContext saved_;
};
constexpr int CALL_LIMIT = 174;

int find_slot(Array* name, Array* table, bool insert);
Array* lookup(Array* name, Array* table);
Array* value_of(Array* name);
Array* value_or_error(Array* name);
bool remove_binding(Array* name, Array* table, bool keep, bool clear_name);
Array* assign(Array* name, Array* value, Array* table);
Array* name_from_text(Array* a);
Array* name_of_value(Array* a);
int erase_name(Array* name, bool protected_service);
Array* new_symbol_table(int slots);
// A named reference: the record a name denoting a verb, adverb or conjunction evaluates to.
Array* named_reference(Array* name);
// $: : the self-reference applied.
Array* self_monad(Array* y, Array* self);
Array* self_dyad(Array* x, Array* y, Array* self);

// Gives a (and everything reachable from it) one more hold owned by the TempStack, so that
// it survives a reassignment of the name it came from until the next pop. Returns a, or
// null when an error is pending.
Array* hold_value(Array* a);
// Releases every name and value a table holds and empties its slots; the table itself
// stays. (A local table from new_symbol_table is ended with release_deep instead.)
void release_symbols(Array* table);
// While set, named_reference keeps the records it makes and gives them out again for the
// same name (see names.cpp); forget_named_references gives the kept records up. Explicit
// definitions set it while any of them runs and forget when the outermost one ends.
extern bool reuse_named_references;
void forget_named_references();
// The slots of one table of at most 64 slots that have been given a name since it was
// last empty: bit s for slot s. assign keeps it for that table only; whoever sets table
// (a running definition, for its local table) marks its own direct stores too.
struct SlotMarks {
    Array* table;
    uint64_t slots;
};
extern SlotMarks slot_marks;
// A call of a value through a name, registered for the length of the call: a slot that
// lets go of the value meanwhile first gives the call a deep hold of its own, which
// leave_named_call gives up.
struct RunningCall {
    Array* value;
    bool held;
    RunningCall* outer;
};
void enter_named_call(RunningCall* call, Array* v);
void leave_named_call(RunningCall* call);
// The innermost call registered. A call of the value it runs, made while it runs, needs no
// registration of its own: the value cannot go before that call ends.
// (call_context.running_calls)
// The record a name denoting a value of this type and these ranks evaluates to.
Array* named_reference_of(Array* name, uint32_t type, int mrank, int lrank, int rrank);
// The break and pending-error poll of a call: false when the call must not go on.
bool poll_break();
// Raised whenever a name leaves its slot of the global table. A name keeps its slot from
// its first assignment until then, so a slot found for a name stays its slot while this
// count is unchanged.
extern uint32_t global_erasures;
// Raised whenever a value of the global table is assigned or erased: while it is unchanged,
// every global name has the value it had, the very same array.
extern uint64_t global_changes;
// True when two names have the same bytes.
inline bool same_name(Array* a, Array* b) {
    if (a == b) return true;
    if (a->atoms != b->atoms) return false;
    const uint8_t* p = atoms_of(a);
    const uint8_t* q = atoms_of(b);
    for (int64_t i = 0; i < a->atoms; ++i)  // names are short: no call for the compare
        if (p[i] != q[i]) return false;
    return true;
}
// True when the name ends in ':' (it cannot be reassigned once it has a value).
bool is_protected_name(Array* name);
}  // namespace zu
