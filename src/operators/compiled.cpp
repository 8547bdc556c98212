// operators/compiled.cpp: the compiled runner of explicit verbs. Each line is walked once,
// as the parser would walk it given the part of speech of every name it reads, into
// straight-line steps: name reads, verb applications and assignments. A run keeps its
// names in a frame of values where real scalars need no arrays, and calls explicit verbs
// directly. Every step checks what it assumed; when a name now has another part of
// speech, or a step needs what only a run through the parser has (its local table, for a
// verb that may read names), the run is handed to the parser at that very point, with the
// parser's stack rebuilt as it would stand there.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include "atomic/arith.h"
#include "atomic/atomic_table.h"
#include "atomic/circle.h"
#include "atomic/compare.h"
#include "core/errors.h"
#include "core/function.h"
#include "exec/names.h"
#include "exec/parser.h"
#include "exec/reduce.h"
#include "operators/explicit.h"

namespace zu {

using namespace sentence;

namespace {

constexpr int MAX_LOCALS = 32;      // names a frame keeps: x. y. $., labels, locals
constexpr int MAX_LINE_WORDS = 60;  // longer lines leave their definition to the parser
constexpr int MAX_LINES = 256;
constexpr int MAX_SLOTS = 48;  // values one line computes
// Operands 0 and up index one array of values: the frame's names, then the line's slots.
constexpr int FIRST_SLOT = MAX_LOCALS;
constexpr int X_LOCAL = 0, Y_LOCAL = 1, SUITE_LOCAL = 2;
constexpr int16_t NO_OPERAND = INT16_MIN;
constexpr int MAX_CONSTANTS = 12;  // words one line takes as operands

// ---- the code block -----------------------------------------------------------------
// An INT block made with the definition: a head, the names of the frame, a record for
// each line and the steps of all lines. It is filled on the first run; a block whose
// owner is not the lines it sits beside is a copy (from a deep copy of the definition)
// and is filled again for its own lines.

enum CodeState : int32_t { UNCOMPILED, READY, THROUGH_PARSER };

struct CodeHead {
    Array* owner;
    int32_t state;
    int32_t runs;
    int32_t handovers;
    int32_t step_room;
    int16_t line_count;
    int16_t local_count;
    int16_t label_count;
    int16_t fixed_locals;  // x. y. $. and the labels, bound as a run starts
    uint8_t dyadic;
};

struct Step;

struct LineCode {
    // Into this block, which never moves; a copy of the block is compiled anew before
    // any run uses it.
    Step* first_step;
    Array** tokens;  // the words themselves, in the queue
    Value* words;    // the line's words as values
    int16_t steps;
    int16_t slots;
    int16_t result;  // the operand that is the line's value
    int16_t first_constant;
    uint8_t constant_count;
    uint8_t fused;   // the arguments it reads straight from the frame
    // The words the steps take as operands, as values, copied to the slots from
    // first_constant on as the line starts, so that every operand of a step is a slot.
    Value constants[MAX_CONSTANTS];
    int16_t constant_word[MAX_CONSTANTS];
    Array* queue;
};

// The steps before NAMED_MONAD run no code of the user's and assign no name.
enum Op : uint8_t {
    READ,          // a name's value
    PRIMITIVE_MONAD,
    PRIMITIVE_DYAD,
    ATOMIC_DYAD,   // a primitive that works atom by atom: scalars without arrays
    FROM_DYAD,     // {: a scalar index into a list without arrays
    // ATOMIC_DYAD for + - * < <: > >: = ~: <. >., with two integer scalars done in place
    PLUS_DYAD, MINUS_DYAD, TIMES_DYAD, LESS_DYAD, LESS_EQUAL_DYAD, GREATER_DYAD,
    GREATER_EQUAL_DYAD, EQUAL_DYAD, NOT_EQUAL_DYAD, MIN_DYAD, MAX_DYAD,
    JUMP_DYAD,     // FROM_DYAD whose item the line's last step assigns to $.: a jump
    // > i { a ; b: the link is made (LINK_LATER) and the item selected (PASS) only when
    // the choice of a or b itself (SELECT_PAIR, at the open) cannot be made
    LINK_LATER, PASS, SELECT_PAIR,
    NAMED_MONAD,   // a verb read from a name
    NAMED_DYAD,
    SELF_MONAD,    // $:
    SELF_DYAD,
    ASSIGN_LOCAL,
    ASSIGN_GLOBAL,
};

// Operands: 0 and up a slot of the line's values, below 0 the word -1 - operand. The
// fields every run reads come first.
struct Step {
    uint8_t op;
    uint8_t expected;        // READ: the type bit of the part of speech assumed
    uint8_t id;              // the primitive's id
    uint8_t fresh;           // NAMED calls: the value read is still the name's
    int16_t a, b;            // the noun operands (y of a monad; x and y of a dyad)
    int16_t out;             // the slot written, -1 for none
    int16_t verb_slot;       // NAMED calls: the slot of the reference
    int16_t local;           // READ and ASSIGN_LOCAL: the frame's name, -1 for a global
    int16_t word;            // READ: the name; ASSIGN: the target
    int16_t word_a, word_b;  // the operands, a word as itself rather than its slot
    int16_t c;               // SELECT_PAIR: b's slot; a is the index and b a's
    int16_t link;            // SELECT_PAIR: the LINK_LATER step, this many steps back
    // What the step last found, good while global_changes stays at known_changes: a
    // read's verb value (null for a name without a value) with its part of speech and
    // reference information; a named call's callee and that callee's code (null when the
    // callee is not a compiled explicit verb of this valence).
    uint8_t known;
    uint8_t known_bit;
    uint32_t known_info;
    uint64_t known_changes;
    Array* known_value;
    CodeHead* known_code;
    Array* verb;             // the primitive applied
    const AtomicRow* row;    // ATOMIC_DYAD
    int32_t cache;           // a global name: the slot it was last found in, -1 for none
    uint32_t erasures;       // global_erasures when it was found there
};

inline CodeHead* head_of(Array* block) { return reinterpret_cast<CodeHead*>(int_atoms(block)); }
inline Array** local_names(CodeHead* h) { return reinterpret_cast<Array**>(h + 1); }
inline LineCode* line_codes(CodeHead* h) {
    return reinterpret_cast<LineCode*>(local_names(h) + MAX_LOCALS);
}
inline Step* steps_of(CodeHead* h) { return reinterpret_cast<Step*>(line_codes(h) + h->line_count); }
// The words of the lines as values: INT and BOOL scalars kept out of their arrays.
inline Value* word_values(CodeHead* h) { return reinterpret_cast<Value*>(steps_of(h) + h->step_room); }

constexpr int NOUN_BIT = 2;  // the bit of INT stands for every noun
constexpr int VERB_BIT = 7, ASSIGN_BIT = 13, MARK_BIT = 14;

inline int bit_of_type(uint32_t type) { return __builtin_ctz(type); }
inline int class_bit(Array* v) {  // a value's part of speech; a name without one is a verb
    if (!v) return VERB_BIT;
    return (v->type & NOUN) ? NOUN_BIT : bit_of_type(v->type);
}

inline bool is_one_byte_name(Array* w, uint8_t id) { return w->atoms == 1 && atoms_of(w)[0] == id; }

// ---- the walk of a line ------------------------------------------------------------------
// The parser's own loop over the parts of speech alone. Compiling, it writes a step for
// every name read and every action; rebuilding a stack, it reads the parts of speech from
// the steps written and stops before step stop.

struct Entry {
    uint8_t bit;
    int16_t ref;
};

struct Walk {
    // in
    Array* queue;
    Step* steps;
    int room;
    int stop;           // -1 when compiling
    Array** names;      // the frame's names (compiling)
    int local_count;
    // out
    Entry stack[MAX_LINE_WORDS + 8];
    int depth;
    int64_t next;
    int count;          // steps written or passed
    int slots;
    int16_t result;
    uint8_t fused;      // the arguments read straight from the frame
};

static int local_index(Array* name, Array** names, int count) {
    for (int k = 0; k < count; ++k)
        if (same_name(names[k], name)) return k;
    return -1;
}

// Primitives whose dyad is their atomic row's on any arguments, and = and ~:, whose dyad
// on two real scalars is the row's too.
static bool is_plain_atomic(Array* verb) {
    static const DyadRoutine routines[] = {
        plus,      minus,      times,        divide,        residue, power,   binomial,
        circle,    less_than,  less_equal,   greater_than,  greater_equal,    minimum,
        maximum,   gcd,        lcm,          nor,           nand,    equal,   not_equal};
    for (DyadRoutine r : routines)
        if (function_of(verb)->dyad == r) return atomic_row_of(id_of(verb)) != nullptr;
    return false;
}

// The step of an atomic dyad: one that does two integer scalars in place when there is.
static uint8_t integer_op_of(uint8_t id) {
    switch (id) {
    case ID_PLUS: return PLUS_DYAD;
    case ID_MINUS: return MINUS_DYAD;
    case ID_TIMES: return TIMES_DYAD;
    case ID_LESS_THAN: return LESS_DYAD;
    case ID_LESS_EQUAL: return LESS_EQUAL_DYAD;
    case ID_GREATER_THAN: return GREATER_DYAD;
    case ID_GREATER_EQUAL: return GREATER_EQUAL_DYAD;
    case ID_EQUAL: return EQUAL_DYAD;
    case ID_NOT_EQUAL: return NOT_EQUAL_DYAD;
    case ID_MINIMUM: return MIN_DYAD;
    case ID_MAXIMUM: return MAX_DYAD;
    default: return ATOMIC_DYAD;
    }
}

// The step of a verb application; false when the verb is not one compiled code applies.
static bool call_step(Walk& w, Step& s, Entry verb, bool dyad) {
    Array** words = box_atoms(w.queue);
    if (verb.ref < 0) {
        Array* v = words[-1 - verb.ref];
        if (v->type != VERB) return false;
        uint8_t id = id_of(v);
        s.verb = v;
        s.id = id;
        if (id == ID_SELF) s.op = dyad ? SELF_DYAD : SELF_MONAD;
        else if (id == ID_EXECUTE) return false;  // ". runs sentences among the caller's names
        else if (!dyad) s.op = PRIMITIVE_MONAD;
        else if (is_plain_atomic(v)) s.op = integer_op_of(id), s.row = atomic_row_of(id);
        else if (id == ID_FROM) s.op = FROM_DYAD;
        else s.op = PRIMITIVE_DYAD;
        return true;
    }
    // A verb in a slot was read from a name: no other step leaves one.
    for (int k = 0; k < w.count; ++k) {
        if (w.steps[k].out == verb.ref) {
            if (w.steps[k].op != READ) return false;
            s.op = dyad ? NAMED_DYAD : NAMED_MONAD;
            s.verb_slot = verb.ref;
            s.local = w.steps[k].local;
            s.word = w.steps[k].word;
            // Only reads and primitives between the name's read and its call: nothing can
            // have changed its value, which the call then takes as it was read.
            s.fresh = 1;
            for (int j = k + 1; j < w.count - 1; ++j) s.fresh &= w.steps[j].op < NAMED_MONAD;
            return true;
        }
    }
    return false;
}

// Makes (compiling) or passes the next step; false when compiling fails or the walk
// has reached its stop.
static Step* next_step(Walk& w) {
    if (w.stop >= 0) return w.count == w.stop ? nullptr : &w.steps[w.count++];
    if (w.count >= w.room) return nullptr;
    Step& s = w.steps[w.count++];
    s = Step{};
    s.out = -1;
    s.local = -1;
    s.cache = -1;
    return &s;
}

enum WalkEnd { WALKED, STOPPED, NOT_COMPILED };

// x. (in a dyad) and y. are always bound to nouns in a frame; a line that assigns neither
// reads them straight from the frame as operands, with no step of their own. The frame's
// index of such an argument, or -1.
static int fused_argument(const Walk& w, Array* word) {
    if ((w.fused & 1) && is_one_byte_name(word, ID_X)) return X_LOCAL;
    if ((w.fused & 2) && is_one_byte_name(word, ID_Y)) return Y_LOCAL;
    return -1;
}

// The arguments a line may read straight from the frame (see fused_argument).
static uint8_t fusable_arguments(Array* queue, bool dyadic) {
    Array** words = box_atoms(queue);
    bool x = dyadic, y = true;
    for (int64_t k = 1; k + 1 < queue->atoms; ++k) {
        if (words[k]->type != NAME || words[k + 1]->type != ASSIGN) continue;
        if (is_one_byte_name(words[k], ID_X)) x = false;
        if (is_one_byte_name(words[k], ID_Y)) y = false;
    }
    return uint8_t((x ? 1 : 0) | (y ? 2 : 0));
}

// The walk as the reducer drives it: its actions write (or pass) steps, its words become
// entries that name the word or the slot of its value.
struct LineWalk {
    Walk& w;
    WalkEnd end;  // why the walk stopped, when it did
    static int bit(const Entry& e) { return e.bit; }
    bool stop() {
        end = w.stop < 0 ? NOT_COMPILED : STOPPED;
        return false;
    }
    bool act(const Rule& rule, Entry* top, Entry& result) {
        bool compiling = w.stop < 0;
        Array** words = box_atoms(w.queue);
        if (rule.action == PAREN) {
            result = top[-2];
            return true;
        }
        if (rule.action == MONAD || rule.action == MONAD_LATER || rule.action == DYAD) {
            Step* s = next_step(w);
            if (!s) return stop();
            if (compiling) {
                bool dyad = rule.action == DYAD;
                Entry verb = rule.action == MONAD ? top[-2] : top[-3];
                if (!call_step(w, *s, verb, dyad)) return stop();
                if (dyad) s->a = top[-2].ref, s->b = top[-4].ref;
                else s->a = rule.action == MONAD ? top[-3].ref : top[-4].ref;
                if (w.slots >= MAX_SLOTS) return stop();
                s->out = int16_t(FIRST_SLOT + w.slots++);
            }
            result = {uint8_t(NOUN_BIT), s->out};
            return true;
        }
        if (rule.action != IS) {
            end = NOT_COMPILED;  // adverbs, conjunctions, trains: the parser's work
            return false;
        }
        // Only a name taking a noun: the value is the result, no slot of its own.
        Step* s = next_step(w);
        if (!s) return stop();
        if (compiling) {
            Entry target = top[-1], value = top[-3];
            if (target.ref >= 0 || value.bit != NOUN_BIT) return stop();
            Array* name = words[-1 - target.ref];
            Array* copula = words[-1 - top[-2].ref];
            if (name->type != NAME || is_protected_name(name)) return stop();
            s->word = int16_t(-1 - target.ref);
            s->a = value.ref;
            if (int_atoms(copula)[0] == 1) {
                s->op = ASSIGN_LOCAL;
                s->local = int16_t(local_index(name, w.names, w.local_count));
                if (s->local < 0) return stop();
            } else {
                s->op = ASSIGN_GLOBAL;
            }
        }
        result = top[-3];
        return true;
    }
    int shift(Entry* top, Entry& entry) {
        if (w.next < 0) return 0;
        bool compiling = w.stop < 0;
        Array* word = box_atoms(w.queue)[w.next];
        int bit = (word->type & NOUN) ? NOUN_BIT : bit_of_type(word->type);
        entry = {uint8_t(bit), int16_t(-1 - w.next)};
        int fused = word->type == NAME ? fused_argument(w, word) : -1;
        if (fused >= 0 && top[-1].bit != ASSIGN_BIT) {
            entry = {uint8_t(NOUN_BIT), int16_t(fused)};  // the frame's name is the operand
        } else if (word->type == NAME && top[-1].bit != ASSIGN_BIT) {
            Step* s = next_step(w);
            if (!s) return stop(), -1;
            if (compiling) {
                s->op = READ;
                s->word = int16_t(w.next);
                s->local = int16_t(local_index(word, w.names, w.local_count));
                if (s->local >= 0) {
                    s->expected = NOUN_BIT;  // arguments, labels, locals: nouns assumed
                } else {
                    Array* v = lookup(word, global_symbols);
                    s->expected = uint8_t(class_bit(v == mark ? nullptr : v));
                }
                if (w.slots >= MAX_SLOTS) return stop(), -1;
                s->out = int16_t(FIRST_SLOT + w.slots++);
            }
            entry = {s->expected, s->out};
        }
        --w.next;
        return 1;
    }
};

static WalkEnd walk_line(Walk& w) {
    int64_t atoms = w.queue->atoms;
    bool compiling = w.stop < 0;
    if (atoms - 4 > MAX_LINE_WORDS) return NOT_COMPILED;
    w.depth = 0;
    w.count = 0;
    w.slots = 0;
    for (int i = 0; i < 4; ++i) w.stack[w.depth++] = {uint8_t(MARK_BIT), int16_t(-atoms)};
    w.next = atoms - 5;
    LineWalk walk{w, WALKED};
    int64_t depth = w.depth;
    bool walked = reduce(walk, w.stack, depth);
    w.depth = int(depth);
    if (!walked) return walk.end;
    if (!compiling) return WALKED;
    Entry* value = sentence_value(walk, w.stack, depth, VALUE | MARK);
    if (!value) return NOT_COMPILED;  // "syntax error" every time: the parser says so
    w.result = value->ref;
    return WALKED;
}

// ---- compiling ------------------------------------------------------------------------

static bool add_local(CodeHead* h, Array* name) {
    Array** names = local_names(h);
    if (local_index(name, names, h->local_count) >= 0) return true;
    if (h->local_count >= MAX_LOCALS) return false;
    names[h->local_count++] = name;
    return true;
}

// Gives each word a step of the line takes as an operand a slot of its own.
static bool constants_to_slots(LineCode& line, const Walk& w) {
    line.constant_count = 0;
    line.first_constant = int16_t(FIRST_SLOT + w.slots);
    auto slot_of = [&](int16_t ref) -> int16_t {
        if (ref >= 0 || ref == NO_OPERAND) return ref;
        int k = 0;
        while (k < line.constant_count && line.constant_word[k] != ref) ++k;
        if (k == line.constant_count) {
            if (k >= MAX_CONSTANTS || w.slots + k >= MAX_SLOTS) return NO_OPERAND;
            line.constant_word[k] = ref;
            line.constants[k] = line.words[-1 - ref];
            ++line.constant_count;
        }
        return int16_t(line.first_constant + k);
    };
    for (int k = 0; k < w.count; ++k) {
        Step& s = w.steps[k];
        s.word_a = s.a;
        s.word_b = s.b;
        if (s.op == READ) continue;
        s.a = slot_of(s.a);
        if (s.a == NO_OPERAND) return false;
        bool dyad = s.op == PRIMITIVE_DYAD || (s.op >= ATOMIC_DYAD && s.op <= JUMP_DYAD) || s.op == NAMED_DYAD ||
                    s.op == SELF_DYAD;
        if (dyad) {
            s.b = slot_of(s.b);
            if (s.b == NO_OPERAND) return false;
        }
    }
    line.slots = int16_t(w.slots + line.constant_count);
    return true;
}

// True when no step but step j reads slot out.
static bool read_once(const Step* steps, int count, int j, int16_t out) {
    for (int k = 0; k < count; ++k) {
        const Step& s = steps[k];
        if (k == j || s.op == READ) continue;
        if (s.a == out || s.b == out || s.verb_slot == out) return false;
    }
    return true;
}

// > i { a ; b among the steps: the open chooses a or b itself, and the link and the
// selection are made only when it cannot.
static void pair_selections(Step* steps, int count) {
    for (int j = 1; j < count; ++j) {
        Step& open = steps[j];
        Step& from = steps[j - 1];
        if (open.op != PRIMITIVE_MONAD || open.id != ID_GREATER_THAN || from.op != FROM_DYAD || open.a != from.out ||
            !read_once(steps, count, j, from.out))
            continue;
        int l = j - 2;
        while (l >= 0 && steps[l].out != from.b) --l;
        if (l < 0) continue;
        Step& link = steps[l];
        if (link.op != PRIMITIVE_DYAD || link.id != ID_LINK || !read_once(steps, count, j - 1, link.out)) continue;
        link.op = LINK_LATER;
        from.op = PASS;
        open.op = SELECT_PAIR;
        open.a = from.a;
        open.b = link.a;
        open.c = link.b;
        open.link = int16_t(j - l);
    }
}

// Fills the block for lines and labels; false when some line cannot be compiled.
static bool compile_code(CodeHead* h, Array* lines, Array* labels) {
    h->local_count = 0;
    add_local(h, x_name());
    add_local(h, y_name());
    add_local(h, suite_name());
    h->label_count = int16_t(labels->atoms / 2);
    for (int k = 0; k < h->label_count; ++k)
        if (!add_local(h, box_atoms(labels)[2 * k])) return false;
    h->fixed_locals = h->local_count;
    // Every name a line assigns with =. is a name of the frame.
    for (int64_t i = 0; i < lines->atoms; ++i) {
        Array* queue = box_atoms(lines)[i];
        Array** words = box_atoms(queue);
        for (int64_t k = 1; k + 1 < queue->atoms; ++k)
            if (words[k]->type == NAME && words[k + 1]->type == ASSIGN && int_atoms(words[k + 1])[0] == 1 &&
                !add_local(h, words[k]))
                return false;
    }
    Step* steps = steps_of(h);
    int used = 0;
    int32_t words_used = 0;
    for (int64_t i = 0; i < lines->atoms; ++i) {
        Walk w;
        w.queue = box_atoms(lines)[i];
        w.steps = steps + used;
        w.room = h->step_room - used;
        w.stop = -1;
        w.names = local_names(h);
        w.local_count = h->local_count;
        w.fused = fusable_arguments(w.queue, h->dyadic);
        if (walk_line(w) != WALKED) return false;
        LineCode& line = line_codes(h)[i];
        line.queue = w.queue;
        line.first_step = steps + used;
        line.tokens = box_atoms(w.queue);
        line.words = word_values(h) + words_used;
        Array** words = box_atoms(w.queue);
        for (int64_t k = 0; k < w.queue->atoms; ++k) {
            Array* a = words[k];
            Value& v = word_values(h)[words_used + k];
            v = array_value(a);
            if (a->rank == 0 && a->type == INT) v = int_value(int_atoms(a)[0]);
            if (a->rank == 0 && a->type == BOOL) v = bool_value(bool_atoms(a)[0]);
        }
        words_used += int32_t(w.queue->atoms);
        line.steps = int16_t(w.count);
        line.slots = int16_t(w.slots);
        line.fused = w.fused;
        line.result = w.result;
        if (!constants_to_slots(line, w)) return false;
        // $. =. i { lines, the line's value the item: the choice of the next line.
        if (w.count >= 2) {
            Step& from = w.steps[w.count - 2];
            Step& suite = w.steps[w.count - 1];
            if (from.op == FROM_DYAD && suite.op == ASSIGN_LOCAL && suite.local == SUITE_LOCAL &&
                suite.a == from.out && line.result == from.out)
                from.op = JUMP_DYAD;
        }
        pair_selections(w.steps, w.count);
        used += w.count;
    }
    return true;
}

// The block's code for these lines, compiled now if need be; null when the lines run
// through the parser.
static CodeHead* code_for(Array* block, Array* lines, Array* labels, bool dyadic) {
    if (block->type != INT || block->atoms == 0) return nullptr;
    CodeHead* h = head_of(block);
    if (h->owner == lines) {
        if (h->state == READY) return h;
        if (h->state == THROUGH_PARSER) return nullptr;
    }
    h->owner = lines;
    h->runs = h->handovers = 0;
    h->dyadic = dyadic;
    h->state = compile_code(h, lines, labels) ? READY : THROUGH_PARSER;
    return h->state == READY ? h : nullptr;
}

// ---- values ------------------------------------------------------------------------------

inline Value tail_value(int64_t from) { return {(uint64_t(from) << 32) | TAIL_TAG}; }
inline Value named_value(Array* v) { return {reinterpret_cast<uint64_t>(v) | NAMED_TAG}; }
inline Array* named_in(Value v) { return reinterpret_cast<Array*>(v.bits & ~uint64_t(7)); }

// What a reference read from a name records: the part of speech and the ranks its value
// had, which a later call checks and a hand-over rebuilds the reference from.
// The type bit above bit 24; below it the bytes mrank, lrank, rrank of the record.
inline uint32_t reference_info(Array* v, int type_bit) {
    if (!v) return uint32_t(VERB_BIT) << 24 | UNBOUNDED << 16 | UNBOUNDED << 8 | UNBOUNDED;
    zu_assert(v->rank == 0);  // a record is a scalar: its atoms found without the rank
    FunctionRecord* r = reinterpret_cast<FunctionRecord*>(reinterpret_cast<uint8_t*>(v) + header_bytes(0));
    static_assert(offsetof(FunctionRecord, lrank) == offsetof(FunctionRecord, mrank) + 1 &&
                  offsetof(FunctionRecord, rrank) == offsetof(FunctionRecord, mrank) + 2);
    uint32_t ranks;
    std::memcpy(&ranks, &r->mrank, 4);  // and the id above them, which goes
    return uint32_t(type_bit) << 24 | (ranks & 0xFFFFFF);
}
inline int info_type_bit(uint32_t info) { return int(info >> 24); }
inline int info_rank(uint32_t info, int k) { return int(info >> (8 * k)) & 0xFF; }  // m l r

// A BOOL or INT scalar's value and type, kept out of an array or in one.
inline bool integer_scalar(Value v, int32_t* i, uint32_t* type) {
    uint64_t tag = tag_of(v);
    if (tag == INT_TAG || tag == BOOL_TAG) {
        *type = tag == INT_TAG ? INT : BOOL;
        *i = int_in(v);
        return true;
    }
    if (tag != ARRAY_TAG || !v.bits) return false;
    Array* a = array_in(v);
    if (a->rank != 0) return false;
    *type = a->type;
    if (a->type == INT) std::memcpy(i, atoms_of(a), 4);
    else if (a->type == BOOL) *i = atoms_of(a)[0];
    else return false;
    return true;
}

// A real scalar's type and atom (in atom, 8 bytes of room).
inline bool real_scalar(Value v, uint32_t* type, uint8_t* atom) {
    int32_t i;
    if (integer_scalar(v, &i, type)) {
        if (*type == BOOL) atom[0] = uint8_t(i);
        else std::memcpy(atom, &i, 4);
        return true;
    }
    if (!is_array_value(v) || array_in(v)->rank != 0 || array_in(v)->type != FLOAT) return false;
    *type = FLOAT;
    std::memcpy(atom, atoms_of(array_in(v)), 8);
    return true;
}

// The value of one real atom: an INT or BOOL scalar as it is, a FLOAT one in an array.
inline bool atom_value(uint32_t type, const void* atom, Value* out) {
    if (type == BOOL) {
        *out = bool_value(*static_cast<const uint8_t*>(atom));
    } else if (type == INT) {
        int32_t i;
        std::memcpy(&i, atom, 4);
        *out = int_value(i);
    } else {
        double d;
        std::memcpy(&d, atom, 8);
        Array* a = scalar_float(d);
        if (!a) return false;
        *out = array_value(a);
    }
    return true;
}

inline bool is_noun_value(Value v) {
    uint64_t tag = tag_of(v);
    return tag == INT_TAG || tag == BOOL_TAG || (is_array_value(v) && (array_in(v)->type & NOUN));
}

// ---- a run in a frame ----------------------------------------------------------------

struct Frame {
    ExplicitRun* run;
    CodeHead* code;
    Value* locals;
    int8_t order[MAX_LOCALS];  // the other names of the frame in the order they were bound
    int order_count;
    bool arrays;  // some name has been bound to an array
    Mark loop;
};

// What one run of a line computes: a value for each slot, and the reference information
// of the slots that hold references.
struct LineValues {
    Value slots[FIRST_SLOT + MAX_SLOTS + 4];  // the frame's names first: Frame::locals
    uint32_t info[MAX_SLOTS];  // by slot less FIRST_SLOT
};

// A frame name takes a hold of an array it is bound to; the frame notes that it has one.
inline void hold_local(Frame& f, Value v) {
    if (is_array_value(v)) {
        add_ref_deep(array_in(v));
        f.arrays = true;
    }
}
inline void drop_local(Value v) {
    if (is_array_value(v)) release_deep(array_in(v));
}

// Binds a frame name; the new value's hold is taken before the old one's goes.
inline void set_local(Frame& f, int k, Value v) {
    hold_local(f, v);
    Value old = f.locals[k];
    f.locals[k] = v;
    if (old.bits) drop_local(old);
    else if (k >= f.code->fixed_locals) f.order[f.order_count++] = int8_t(k);
}

inline Array* name_at(Array* table, int s) { return box_atoms(table)[2 * s]; }

// The value of a global name, through the slot the step found it in last time: still
// its slot while no name has left the table.
inline Array* global_value(Step& s, Array* name) {
    Array* table = global_symbols;
    int slot = s.cache;
    if (slot < 0 || s.erasures != global_erasures) {
        slot = find_slot(name, table, false);
        if (slot < 0 || !name_at(table, slot)) return nullptr;  // never assigned
        s.cache = slot;
        s.erasures = global_erasures;
    }
    Array* v = box_atoms(table)[2 * slot + 1];
    return v == mark ? nullptr : v;
}

// A name read as the parser reads it; false for a hand-over (*failed set after an error).
[[gnu::always_inline]] inline bool read_name(Frame& f, Step& s, Array* word, LineValues& values, bool* failed) {
    if (error_pending()) return *failed = true, false;
    Value* out = &values.slots[s.out];
    if (s.local >= 0 && f.locals[s.local].bits) {
        Value v = f.locals[s.local];
        if (tag_of(v) == TAIL_TAG) {  // $. read: the list it stands for
            Array* t = tail_list(int_in(v), f.run->n);
            if (!t) return *failed = true, false;
            v = array_value(t);
            set_local(f, s.local, v);
        }
        if (s.expected != NOUN_BIT || !is_noun_value(v)) return false;
        if (is_array_value(v)) {
            add_ref_deep(array_in(v));  // held as the parser holds a name's value
            push_temp(array_in(v));
        }
        *out = v;
        return true;
    }
    // Not bound in the frame: the global value. x. and y. are read as values, other names
    // as references unless they are nouns. A verb found before is still the value while
    // no global value has changed.
    if (s.known && s.known_changes == global_changes) {
        if (s.known_bit != s.expected) return false;
        *out = named_value(s.known_value);
        values.info[s.out - FIRST_SLOT] = s.known_info;
        return true;
    }
    Array* v = global_value(s, word);
    bool argument = s.local == X_LOCAL || s.local == Y_LOCAL;
    if (argument && !v) return *failed = true, signal_error(VALUE_ERROR), false;
    int bit = class_bit(v);
    if (bit != s.expected) return false;
    if (v && (v->type & NOUN)) {
        add_ref_deep(v);
        push_temp(v);
        *out = array_value(v);
        return true;
    }
    if (argument) return false;
    *out = named_value(v);
    values.info[s.out - FIRST_SLOT] = reference_info(v, bit);
    s.known = 1;
    s.known_bit = uint8_t(bit);
    s.known_info = values.info[s.out - FIRST_SLOT];
    s.known_changes = global_changes;
    s.known_value = v;
    return true;
}

// An operand's value: its slot, or the word as a value.
inline Value operand(const Value* slots, const Value* words, int16_t ref) {
    return ref >= 0 ? slots[ref] : words[-1 - ref];
}
// An operand as an array: the word itself rather than a copy of a scalar word.
inline Array* operand_array(const Value* slots, Array** words, int16_t ref) {
    return ref >= 0 ? array_of(slots[ref]) : words[-1 - ref];
}

// A primitive applied to the arrays of operands x (-1 in a monad) and y, with the
// primitive as the self-reference as at sentence level; *out an array value.
[[gnu::noinline]] static bool apply_primitive(Array* verb, const Value* slots, Array** words, int16_t x, int16_t y,
                                              Value* out) {
    Array* ya = operand_array(slots, words, y);
    Array* xa = x != NO_OPERAND ? operand_array(slots, words, x) : nullptr;
    if (!ya || (x != NO_OPERAND && !xa)) return false;
    Array* r = apply_in_sentence(xa, ya, verb);
    if (!r) return false;
    *out = array_value(r);
    return true;
}

// x { y for an integer scalar index into a real list, the item as a value; 0 when the
// general verb must do it, -1 after an error.
static int select_atom(Value x, Value y, Value* out) {
    int32_t index;
    uint32_t tx;
    if (!integer_scalar(x, &index, &tx) || !is_array_value(y)) return 0;
    Array* list = array_in(y);
    if (list->rank != 1 || !(list->type & (BOOL | INT | FLOAT))) return 0;
    int64_t i = index;
    if (i < 0) i += list->atoms;
    if (i < 0 || i >= list->atoms) return 0;  // index error: the verb reports it
    size_t size = list->type == BOOL ? 1 : list->type == INT ? 4 : 8;
    return atom_value(list->type, atoms_of(list) + size_t(i) * size, out) ? 1 : -1;
}

// The frame's run of the lines (below); false after a failure.
static bool run_frame(ExplicitRun& run, CodeHead* code, const Value* x, Value y, Value* out);

// The labels and the text of a run, which only labels, reports and hand-overs need.
static void fill_texts(ExplicitRun& run) {
    FunctionRecord* record = function_of(run.self);
    run.labels = box_atoms(record->h)[run.dyadic ? DYAD_LABELS : MONAD_LABELS];
    run.text = run.dyadic ? record->g : record->f;
}

// The compiled code of self's valence when it is ready to run, with the run made for it
// (all but its start, labels and text); null otherwise. A verb's record is a scalar and its body a list:
// their atoms are found without reading their ranks, which shortens the chain of loads
// every call waits on.
inline CodeHead* ready_code(Array* self, bool dyadic, ExplicitRun* run) {
    zu_assert(self->rank == 0 && function_of(self)->h->rank == 1);
    FunctionRecord* record = reinterpret_cast<FunctionRecord*>(reinterpret_cast<uint8_t*>(self) + header_bytes(0));
    Array** body = reinterpret_cast<Array**>(reinterpret_cast<uint8_t*>(record->h) + header_bytes(1));
    run->self = self;
    run->dyadic = dyadic;
    run->lines = body[dyadic ? DYAD_LINES : MONAD_LINES];
    Array* block = body[dyadic ? DYAD_CODE : MONAD_CODE];
    if (block->type != INT) return nullptr;
    CodeHead* h = reinterpret_cast<CodeHead*>(reinterpret_cast<uint8_t*>(block) + header_bytes(1));
    if (h->owner != run->lines || h->state != READY) return nullptr;
    run->n = h->line_count;  // compiled lines are never empty
    return h;
}

// An explicit verb v called from a step, as a named call or $: calls it. Returns 1 done,
// 0 failed, -1 for a hand-over (v is not an explicit verb of this valence).
[[gnu::always_inline]] inline int call_explicit(Array* v, const Value* x, Value y, Value* out, bool named,
                                                Step* step) {
    // A named call's callee is a global value: while no global value has changed since the
    // step last saw it, it is that very verb, and its code is the code found then.
    ExplicitRun run;
    CodeHead* code = nullptr;
    bool known = step && step->known && step->known_changes == global_changes && step->known_value == v &&
                 step->known_code;
    if (known) {
        code = step->known_code;
        run.self = v;
        run.dyadic = x != nullptr;
        run.lines = code->owner;
        run.n = code->line_count;
    } else {
        if (!v || !is_explicit_valence(v, x != nullptr)) return -1;
        code = ready_code(v, x != nullptr, &run);
        if (step && code) {
            step->known = 1;
            step->known_changes = global_changes;
            step->known_value = v;
            step->known_code = code;
        }
    }
    if ((message_drain || break_count || error_pending()) && !poll_break()) return 0;
    // (run_values makes the check of the C++ stack that a named call makes)
    if (call_context.depth >= CALL_LIMIT) return signal_error(LIMIT_ERROR), 0;
    RunningCall call;
    CallScope scope;  // gives back the caller's table too when a hand-over took another
    bool registered = named && !(call_context.running_calls && call_context.running_calls->value == v);
    if (registered) enter_named_call(&call, v);
    if (named) call_context.self_reference = v;
    ++call_context.depth;
    bool ok;
    if (code && code->state == READY && !stack_exhausted()) {
        run.start = temp_mark();
        ok = run_frame(run, code, x, y, out);
    } else {
        ok = run_values(v, x, &y, out);
    }
    if (registered) leave_named_call(&call);
    return ok ? 1 : 0;
}

// x f y for the commonest primitives on two integer scalars, one of them INT, done here
// as the INT slots of their rows do it: sums, differences and products that do not fit
// are FLOAT (the exact 64-bit value rounded once, as the FLOAT routines round it).
// 1 done, 0 not one of these, -1 after an error.
inline int integer_dyad(uint8_t id, int32_t x, int32_t y, Value* z) {
    int64_t r;
    switch (id) {
    case ID_PLUS: r = int64_t(x) + y; break;
    case ID_MINUS: r = int64_t(x) - y; break;
    case ID_TIMES: r = int64_t(x) * y; break;
    case ID_LESS_THAN: *z = bool_value(x < y); return 1;
    case ID_LESS_EQUAL: *z = bool_value(x <= y); return 1;
    case ID_GREATER_THAN: *z = bool_value(x > y); return 1;
    case ID_GREATER_EQUAL: *z = bool_value(x >= y); return 1;
    case ID_EQUAL: *z = bool_value(x == y); return 1;
    case ID_NOT_EQUAL: *z = bool_value(x != y); return 1;
    case ID_MINIMUM: *z = int_value(x < y ? x : y); return 1;
    case ID_MAXIMUM: *z = int_value(x > y ? x : y); return 1;
    default: return 0;
    }
    if (r >= INT32_MIN && r <= INT32_MAX) {
        *z = int_value(int32_t(r));
        return 1;
    }
    Array* a = scalar_float(double(r));
    if (!a) return -1;
    *z = array_value(a);
    return 1;
}

// The INT value of r, or no value (0) when r does not fit in 32 bits.
inline Value fitting_int(int64_t r) {
    return r >= INT32_MIN && r <= INT32_MAX ? int_value(int32_t(r)) : Value{0};
}

// x f y of an atomic dyad on two real scalars, the result a value: 1 done, 0 when the
// primitive itself must take the arguments, -1 after an error. Out of line: the frame's
// routine keeps to the common cases.
[[gnu::noinline]] static int scalar_dyad_value(const Step& s, Value a, Value b, Value* out) {
    int32_t ix, iy;
    uint32_t jx, jy;
    if (integer_scalar(a, &ix, &jx) && integer_scalar(b, &iy, &jy) && ((jx | jy) & INT)) {
        int done = integer_dyad(s.id, ix, iy, out);
        if (done) return done;
    }
    uint32_t tx, ty, tz;
    alignas(8) uint8_t px[8], py[8], pz[8];
    if (!real_scalar(a, &tx, px) || !real_scalar(b, &ty, py)) return 0;
    int done = scalar_atoms_dyad(*s.row, tx, px, ty, py, &tz, pz);
    if (done == ATOMS_FAILED) return -1;
    if (done == NOT_DONE) return 0;
    return atom_value(tz, pz, out) ? 1 : -1;
}

// True when a and b are INT or BOOL scalars kept out of arrays, not both BOOL (two BOOLs
// take the BOOL slots of the rows): the case integer_dyad takes. (1 and 0 are BOOL words.)
inline bool integer_pair(Value a, Value b) {
    constexpr uint64_t pairs = uint64_t(1) << (INT_TAG << 3 | INT_TAG) | uint64_t(1) << (INT_TAG << 3 | BOOL_TAG) |
                               uint64_t(1) << (BOOL_TAG << 3 | INT_TAG);
    return (pairs >> ((a.bits & 7) << 3 | (b.bits & 7))) & 1;
}

static Array* frame_name(Frame& f, int k) { return local_names(f.code)[k]; }

// The frame's names as values in a fresh local table, bound in the order the parser's run
// would have bound them, so that every name lands in the same slot.
static Array* table_of_frame(Frame& f, Array** suite) {
    Array* table = acquire_table();
    if (!table) return nullptr;
    call_context.local_symbols = table;
    slot_marks = {table, 0};
    // The labels in their order, x. y. $. as a run starts; then the others as they were
    // first bound. A name is bound once, with its value now, where it first came.
    int label_count = f.code->label_count;
    int count = label_count + 3 + f.order_count;
    uint64_t bound = 0;
    static_assert(MAX_LOCALS <= 64);
    for (int j = 0; j < count; ++j) {
        int k = j < label_count ? local_index(box_atoms(f.run->labels)[2 * j], local_names(f.code),
                                              f.code->local_count)
                : j < label_count + 3 ? j - label_count
                                      : f.order[j - label_count - 3];
        Value v = f.locals[k];
        if (!v.bits || (bound >> k & 1)) continue;
        bound |= uint64_t(1) << k;
        Array* a = tag_of(v) == TAIL_TAG ? tail_list(int_in(v), f.run->n) : array_of(v);
        if (!a || !bind_local(frame_name(f, k), a, table, true)) return table;
        if (k == SUITE_LOCAL) *suite = a;
    }
    return table;
}

inline void drop_frame(Frame& f) {
    if (!f.arrays) return;
    for (int k = 0; k < f.code->local_count; ++k) drop_local(f.locals[k]);
}

// The array a slot's value stands for on the parser's stack: a reference is rebuilt from
// the name of the step that read it.
static Array* entry_of(const LineCode& line, Step* steps, const LineValues& values, int16_t ref) {
    Value v = values.slots[ref];
    if (ref < FIRST_SLOT) return is_array_value(v) ? hold_value(array_in(v)) : array_of(v);
    if (tag_of(v) != NAMED_TAG) return array_of(v);
    Array** words = box_atoms(line.queue);
    for (int k = 0; k < line.steps; ++k) {
        if (steps[k].out == ref) {
            uint32_t info = values.info[ref - FIRST_SLOT];
            return named_reference_of(words[steps[k].word], uint32_t(1) << info_type_bit(info),
                                      info_rank(info, 0), info_rank(info, 1), info_rank(info, 2));
        }
    }
    return signal_error(SYSTEM_ERROR);
}

// Hands the run over to the parser at step k of line i: the frame becomes the local table
// and the parser's stack is rebuilt from the line's walk up to that step.
[[gnu::noinline, gnu::cold]] static Array* hand_over(Frame& f, int64_t i, int k, LineValues& values) {
    ++f.code->handovers;
    if (f.code->handovers >= 8 && f.code->handovers * 4 > f.code->runs) f.code->state = THROUGH_PARSER;
    const LineCode& line = line_codes(f.code)[i];
    Walk w;
    w.queue = line.queue;
    w.steps = line.first_step;
    w.room = line.steps;
    w.stop = k;
    w.names = nullptr;
    w.local_count = 0;
    w.fused = line.fused;
    walk_line(w);
    // A link made later is made now: the parser's stack may hold it.
    bool linked = true;
    for (int j = 0; linked && j < k; ++j) {
        Step& link = line.first_step[j];
        if (link.op == LINK_LATER)
            linked = apply_primitive(link.verb, values.slots, line.tokens, link.word_a, link.word_b,
                                     &values.slots[link.out]);
    }
    // A frame's run leaves the caller's names in place: they are the ones to come back
    // (the call's scope gives the table back).
    f.run->caller_marks = slot_marks;
    fill_texts(*f.run);
    Array* suite = nullptr;
    Array* table = table_of_frame(f, &suite);
    Array* entries[MAX_LINE_WORDS + 8];
    Array** words = box_atoms(line.queue);
    bool made = linked && table && suite;
    for (int j = 0; made && j < w.depth; ++j) {
        int16_t ref = w.stack[j].ref;
        entries[j] = ref < 0 ? words[-1 - ref] : entry_of(line, w.steps, values, ref);
        made = entries[j] != nullptr;
    }
    drop_frame(f);  // the table and the entries have their own holds now
    if (!made) {
        // Only a failed allocation gets here: end the run as a failing line would.
        if (!error_pending()) signal_error(WS_FULL);
        if (!table) {
            slot_marks = f.run->caller_marks;
            end_explicit_run();
            return keep_result(nullptr, f.run->start);
        }
        suite = nullptr;
    }
    ResumedLine resumed{entries, w.depth, w.next};
    return continue_run(*f.run, table, i, suite, f.loop, made ? &resumed : nullptr);
}

// The frame's run of the lines from line 0; false after a failure. The steps of each line
// run in turn, each ending in a jump of its own to the next step's code (a jump for each
// kind of step predicts far better than one shared jump would).
static bool run_frame(ExplicitRun& run, CodeHead* code, const Value* x, Value y, Value* out) {
    static const void* const code_of_op[] = {
        &&read,          &&primitive_monad, &&primitive_dyad, &&atomic_dyad,   &&from_dyad,
        &&plus_dyad,     &&minus_dyad,      &&times_dyad,     &&less_dyad,     &&less_equal_dyad,
        &&greater_dyad,  &&greater_equal_dyad, &&equal_dyad,  &&not_equal_dyad, &&min_dyad,
        &&max_dyad,      &&jump_dyad,       &&link_later,     &&pass,          &&select_pair,
        &&named_call,    &&named_call,      &&self_call,
        &&self_call,     &&assign_local,    &&assign_global};
    static_assert(std::size(code_of_op) == ASSIGN_GLOBAL + 1);
    Frame f;
    f.run = &run;
    f.code = code;
    f.order_count = 0;
    f.arrays = false;
    LineValues values;
    Value* const slots = values.slots;
    f.locals = slots;
    // x. y. and $. are written without reading what was there; the rest are cleared.
    f.locals[X_LOCAL].bits = 0;
    f.locals[Y_LOCAL] = y;
    f.locals[SUITE_LOCAL] = tail_value(1);
    hold_local(f, y);
    for (int k = 3, count = code->local_count; k < count; ++k) f.locals[k].bits = 0;
    ++code->runs;
    // Nothing in a frame's run reads names through a table, so local_symbols stays as the
    // caller left it until a hand-over.
    begin_explicit_run();
    if (code->label_count) fill_texts(run);
    const int64_t n = run.n;
    bool ok = true;
    for (int k = 0; ok && k < code->label_count; ++k) {
        int32_t i = int_atoms(box_atoms(run.labels)[2 * k + 1])[0];
        Array* list = tail_list(i, n);  // the kept list when there is one
        int local = local_index(box_atoms(run.labels)[2 * k], local_names(code), code->local_count);
        // A label named y. or $. (or x. in a dyad) is bound again at once to the argument
        // or the suite, as the parser's run binds them after the labels.
        bool rebound = local == Y_LOCAL || local == SUITE_LOCAL || (local == X_LOCAL && x);
        if (list && !rebound) set_local(f, local, array_value(list));
        ok = list != nullptr;
    }
    if (x) {
        f.locals[X_LOCAL] = *x;
        hold_local(f, *x);
    }
    f.loop = code->label_count ? temp_mark() : run.start;  // labels alone push arrays

    Value r{0};
    bool have = false;
    int64_t i = 0;
    const LineCode* line;
    Array** tokens;
    const Value* words;
    Step* first;
    Step* end;
    Step* p;
    int done;
    Array* callee;  // of a named call or $:
    bool named;
#define ZU_NEXT_STEP                     \
    do {                                 \
        if (++p == end) goto line_done;  \
        goto *code_of_op[p->op];         \
    } while (0)
    if (!ok) goto finish;
    goto next_line;  // the call that started the run has polled

jumped:
    // A run polls for a break where a loop could turn: at each jump (and each call).
    if ((message_drain || break_count || error_pending()) && !poll_break()) {
        ok = false;
        goto finish;
    }
next_line:
    line = &line_codes(code)[i];
    tokens = line->tokens;
    words = line->words;
    first = line->first_step;
    end = first + line->steps;
    p = first;
    if (p == end) goto line_done;  // a line of one word: its value is the word's or the name's
    {
        // The first four always (slots past the line's own are free), the rest one by one.
        const Value* __restrict from = line->constants;
        Value* __restrict to = slots + line->first_constant;
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        to[3] = from[3];
        for (int k = 4, count = line->constant_count; k < count; ++k) to[k] = from[k];
    }
    goto *code_of_op[p->op];

read: {
    bool failed = false;
    if (!read_name(f, *p, tokens[p->word], values, &failed)) {
        if (failed) goto line_failed;
        goto handed_over;
    }
    ZU_NEXT_STEP;
}
atomic_dyad:
    done = scalar_dyad_value(*p, slots[p->a], slots[p->b], &slots[p->out]);
    if (done < 0) goto line_failed;
    if (done) ZU_NEXT_STEP;
    goto primitive_dyad;
    // Two integer scalars, not both BOOL, as the INT slots of the rows do them: sums,
    // differences and products that do not fit are left to the row's FLOAT routines.
#define ZU_INTEGER_STEP(label, result)                             \
    label: {                                                       \
        Value a = slots[p->a], b = slots[p->b];                    \
        if (integer_pair(a, b)) {                                  \
            const int64_t u = int_in(a), v = int_in(b);            \
            Value z = result;                                      \
            if (z.bits) {                                          \
                slots[p->out] = z;                                 \
                ZU_NEXT_STEP;                                      \
            }                                                      \
        }                                                          \
        goto atomic_dyad;                                          \
    }
    ZU_INTEGER_STEP(plus_dyad, fitting_int(u + v))
    ZU_INTEGER_STEP(minus_dyad, fitting_int(u - v))
    ZU_INTEGER_STEP(times_dyad, fitting_int(u * v))
    ZU_INTEGER_STEP(less_dyad, bool_value(u < v))
    ZU_INTEGER_STEP(less_equal_dyad, bool_value(u <= v))
    ZU_INTEGER_STEP(greater_dyad, bool_value(u > v))
    ZU_INTEGER_STEP(greater_equal_dyad, bool_value(u >= v))
    ZU_INTEGER_STEP(equal_dyad, bool_value(u == v))
    ZU_INTEGER_STEP(not_equal_dyad, bool_value(u != v))
    ZU_INTEGER_STEP(min_dyad, int_value(int32_t(u < v ? u : v)))
    ZU_INTEGER_STEP(max_dyad, int_value(int32_t(u > v ? u : v)))
#undef ZU_INTEGER_STEP
jump_dyad:
    // An INT or BOOL item is the next line at once: assigned to $., the line's value,
    // and the line ends (its last step, the assignment, is done here). Otherwise the
    // assignment step takes the item as it is.
    done = select_atom(slots[p->a], slots[p->b], &slots[p->out]);
    if (done < 0) goto line_failed;
    if (!done) goto primitive_dyad;
    {
        Value v = slots[p->out];
        if (tag_of(v) != INT_TAG && tag_of(v) != BOOL_TAG) ZU_NEXT_STEP;
        r = v;
        have = true;
        Value old = f.locals[SUITE_LOCAL];
        int64_t next = int_in(v);
        bool ends = next < 0 || next >= n;
        f.locals[SUITE_LOCAL] = ends ? v : tail_value(n);  // a scalar suite leaves no rest
        drop_local(old);
        if (ends) goto finish;
        i = next;
        pop_to(f.loop);  // the values of the line are not needed once another runs
        goto jumped;
    }
link_later:
pass:
    ZU_NEXT_STEP;
select_pair: {
    // Item 0 (or _2) of a ; b is a boxed, item 1 (or _1) b boxed unless b is boxed
    // already: the open gives back a or b.
    int32_t index;
    uint32_t type;
    Value b = slots[p->c];
    if (integer_scalar(slots[p->a], &index, &type) && index >= -2 && index <= 1 &&
        !(is_array_value(b) && array_in(b)->type == BOXED)) {
        slots[p->out] = index == 0 || index == -2 ? slots[p->b] : b;
        ZU_NEXT_STEP;
    }
    Step* link = p - p->link;
    Step* from = p - 1;
    if (!apply_primitive(link->verb, slots, tokens, link->word_a, link->word_b, &slots[link->out]) ||
        !apply_primitive(from->verb, slots, tokens, from->word_a, from->word_b, &slots[from->out]) ||
        !apply_primitive(p->verb, slots, tokens, NO_OPERAND, p->word_a, &slots[p->out]))
        goto line_failed;
    ZU_NEXT_STEP;
}
from_dyad:
    done = select_atom(slots[p->a], slots[p->b], &slots[p->out]);
    if (done < 0) goto line_failed;
    if (done) ZU_NEXT_STEP;
    goto primitive_dyad;  // an index error or a case the verb itself must take
primitive_dyad:
    if (!apply_primitive(p->verb, slots, tokens, p->word_a, p->word_b, &slots[p->out])) goto line_failed;
    ZU_NEXT_STEP;
primitive_monad:
    if (!apply_primitive(p->verb, slots, tokens, NO_OPERAND, p->word_a, &slots[p->out])) goto line_failed;
    ZU_NEXT_STEP;
named_call: {
    // Called with the value read with the name, unless a step between could have changed
    // it: then the name's value now, in this run's scope, where a frame name that is
    // bound is a noun, so the parser takes over.
    Array* v = named_in(slots[p->verb_slot]);
    if (!p->fresh) {
        if (p->local >= 0 && f.locals[p->local].bits) goto handed_over;
        if (!(p->known && p->known_changes == global_changes)) v = global_value(*p, tokens[p->word]);
        else v = p->known_value;
        if (v && bit_of_type(v->type) != info_type_bit(values.info[p->verb_slot - FIRST_SLOT])) goto handed_over;
    }
    callee = v;
    named = true;
    goto call;
}
self_call:
    callee = call_context.self_reference;
    named = false;  // its own value, which no step can know: the callee can be any verb
call: {
    Value a = slots[p->a];
    Step* known = named ? p : nullptr;
    done = p->op == NAMED_DYAD || p->op == SELF_DYAD
               ? call_explicit(callee, &a, slots[p->b], &slots[p->out], named, known)
               : call_explicit(callee, nullptr, a, &slots[p->out], named, known);
    if (done == 0) goto line_failed;
    if (done < 0) goto handed_over;
    ZU_NEXT_STEP;
}
assign_local: {
    Value a = slots[p->a];
    if (!is_noun_value(a)) goto handed_over;
    set_local(f, p->local, a);
    ZU_NEXT_STEP;
}
assign_global: {
    Array* value = operand_array(slots, tokens, p->word_a);
    if (!value || !assign(tokens[p->word], value, global_symbols)) goto line_failed;
    ZU_NEXT_STEP;
}
#undef ZU_NEXT_STEP

line_done: {
    r = operand(slots, words, line->result);
    have = true;
    // The next line is the first item of $. as the line left it.
    Value s = f.locals[SUITE_LOCAL];
    int64_t next = -1, from = -1;
    uint64_t tag = tag_of(s);
    if (tag == TAIL_TAG) {
        next = int_in(s) < n ? int_in(s) : -1;
        from = next + 1;
    } else if (tag == INT_TAG || tag == BOOL_TAG) {
        next = int_in(s);
        if (next < 0 || next >= n) next = -1;
        from = n;
    } else {
        Array* rest;
        next = next_line_of(array_in(s), n, &from, &rest, f.loop);
        if (next == -2) ok = false;
        if (next >= 0 && from < 0) {
            set_local(f, SUITE_LOCAL, array_value(rest));
            i = next;
            goto jumped;
        }
    }
    if (next < 0) goto finish;
    i = next;
    pop_to(f.loop);  // the values of the line are not needed once another runs
    set_local(f, SUITE_LOCAL, tail_value(from));
    if (tag == TAIL_TAG) goto next_line;
    goto jumped;
}

line_failed:
    if (report_errors) {
        fill_texts(run);
        report_line(run.text, i);
    }
    ok = false;
    goto finish;

handed_over: {
    Array* result = hand_over(f, i, int(p - first), values);
    if (!result) return false;
    if (!is_noun(result)) return signal_error(SYNTAX_ERROR), false;
    *out = array_value(result);
    return true;
}

finish:
    // The value of the last line: a copy of an array, which may share storage with the
    // frame's values or the body's tokens; a scalar as it is; a reference is no noun.
    Array* result = nullptr;
    bool scalar = false;
    if (ok && have) {
        uint64_t tag = tag_of(r);
        if (tag == INT_TAG || tag == BOOL_TAG) {
            scalar = true;
        } else if (tag == NAMED_TAG) {
            ok = false;
            signal_error(SYNTAX_ERROR);
        } else {
            Array* a = array_in(r);
            result = has_refs(a) ? deep_copy(a) : copy_array(a);
            ok = result != nullptr;
        }
    }
    drop_frame(f);
    if (result) result = keep_result(result, run.start);
    else pop_to(run.start);
    end_explicit_run();
    if (!ok || !have) return false;
    if (scalar) {
        *out = r;
        return true;
    }
    if (!is_noun(result)) return signal_error(SYNTAX_ERROR), false;
    *out = array_value(result);
    return true;
}

}  // namespace

// ZU_ENGINE=parser in the environment: no line is compiled, every run goes through the
// parser (the two engines are tested against each other so).
const bool parser_only = [] {
    const char* engine = std::getenv("ZU_ENGINE");
    return engine && std::strcmp(engine, "parser") == 0;
}();

Array* new_code_block(Array* lines) {
    int64_t n = lines->atoms;
    if (n == 0 || n > MAX_LINES) return empty;
    int64_t steps = 0, all_words = 0;
    for (int64_t i = 0; i < n; ++i) {
        int64_t words = box_atoms(lines)[i]->atoms - 4;
        if (words > MAX_LINE_WORDS) return empty;
        steps += 2 * words + 2;
        all_words += words + 4;
    }
    size_t bytes = sizeof(CodeHead) + MAX_LOCALS * sizeof(Array*) + size_t(n) * sizeof(LineCode) +
                   size_t(steps) * sizeof(Step) + size_t(all_words) * sizeof(Value);
    Array* block = new_array(INT, int64_t((bytes + 3) / 4), 1, nullptr);
    if (!block) return nullptr;
    std::memset(int_atoms(block), 0, size_t(block->atoms) * 4);
    CodeHead* h = head_of(block);
    h->state = UNCOMPILED;
    h->line_count = int16_t(n);
    h->step_room = int32_t(steps);
    return block;
}


Array* array_of(Value v) {
    switch (tag_of(v)) {
    case ARRAY_TAG: return v.bits ? array_in(v) : signal_error(SYSTEM_ERROR);
    case INT_TAG: return scalar_int(int_in(v));
    case BOOL_TAG: return scalar_bool(int_in(v) != 0);
    default: return signal_error(SYSTEM_ERROR);
    }
}

bool run_values(Array* self, const Value* x, const Value* y, Value* out) {
    if (stack_exhausted()) return signal_error(LIMIT_ERROR), false;
    CallScope scope;  // a hand-over makes a table current
    bool dyadic = x != nullptr;
    ExplicitRun run;
    if (CodeHead* h = ready_code(self, dyadic, &run)) {
        run.start = temp_mark();
        return run_frame(run, h, x, *y, out);
    }
    Array* block = box_atoms(function_of(self)->h)[dyadic ? DYAD_CODE : MONAD_CODE];
    fill_texts(run);
    run.n = run.lines->atoms;
    if (run.n == 0) return signal_error(DOMAIN_ERROR), false;
    CodeHead* code = parser_only ? nullptr : code_for(block, run.lines, run.labels, dyadic);
    if (code) {
        run.start = temp_mark();
        return run_frame(run, code, x, *y, out);
    }
    Array* xa = x ? array_of(*x) : nullptr;
    Array* ya = array_of(*y);
    if (!ya || (x && !xa)) return false;
    Array* r = run_with_table(xa, ya, self);
    if (!r) return false;
    if (!is_noun(r)) return signal_error(SYNTAX_ERROR), false;
    *out = array_value(r);
    return true;
}

}  // namespace zu
