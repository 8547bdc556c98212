// exec/parser.cpp: the parser (13 patterns over the top four entries of a stack, words
// moved on from the right), its actions, hooks, forks, trains of adverbs and conjunctions
// and bidents. The stack is a plain array as long as the sentence, so no sentence,
// however long or deeply parenthesised, makes the parser itself recurse.
#include "exec/parser.h"
#include <array>
#include <cstring>
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "exec/box.h"
#include "exec/names.h"
#include "exec/rank.h"
#include "exec/reduce.h"

namespace zu {

bool assignment_last;

// ---- hooks and forks ----------------------------------------------------------------

// (f g) y is y f (g y); ranks 127.
static Array* hook_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    FunctionRecord* r = function_of(self);
    Mark m = temp_mark();
    Array* gy = apply_monad(y, r->g);
    return keep_result(apply_dyad(y, gy, r->f), m);
}

// x (f g) y is x f (g y).
static Array* hook_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    FunctionRecord* r = function_of(self);
    Mark m = temp_mark();
    Array* gy = apply_monad(y, r->g);
    return keep_result(apply_dyad(x, gy, r->f), m);
}

// f g: a verb (ID_HOOK) of ranks 127. domain error: f or g not a verb.
Array* hook(Array* f, Array* g) {
    if (!f || !g) return nullptr;
    if (f->type != VERB || g->type != VERB) return signal_error(DOMAIN_ERROR);
    return make_function({.id = ID_HOOK, .type = VERB, .monad = hook_monad, .dyad = hook_dyad,
                          .f = f, .g = g, .mrank = UNBOUNDED, .lrank = UNBOUNDED,
                          .rrank = UNBOUNDED});
}

// (f g h) y is (f y) g (h y), h applied first; cells of the fork's monadic rank.
static Array* fork_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    FunctionRecord* r = function_of(self);
    if (y->rank > r->mrank) return rank_monad(y, self, r->mrank, fork_monad);
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    Array* hy = apply_monad(y, r->h);
    if (!hy) return keep_result(nullptr, m);  // a failed definition leaves no error pending
    Array* fy = apply_monad(y, r->f);
    return keep_result(apply_dyad(fy, hy, r->g), m);
}

// x (f g h) y is (x f y) g (x h y), x h y first; cells of the fork's left and right ranks.
static Array* fork_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    FunctionRecord* r = function_of(self);
    if (x->rank > r->lrank || y->rank > r->rrank)
        return rank_dyad(x, y, self, r->lrank, r->rrank, fork_dyad);
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    Array* hy = apply_dyad(x, y, r->h);
    if (!hy) return keep_result(nullptr, m);
    Array* fy = apply_dyad(x, y, r->f);
    return keep_result(apply_dyad(fy, hy, r->g), m);
}

static int larger(int a, int b) { return a > b ? a : b; }

// f g h: a verb (ID_FORK) whose every rank is the larger of f's and h's.
// domain error: any of the three not a verb.
Array* fork(Array* f, Array* g, Array* h) {
    if (!f || !g || !h) return nullptr;
    if (f->type != VERB || g->type != VERB || h->type != VERB) return signal_error(DOMAIN_ERROR);
    return make_function({.id = ID_FORK, .type = VERB, .monad = fork_monad, .dyad = fork_dyad,
                          .f = f, .g = g, .h = h, .mrank = larger(mrank_of(f), mrank_of(h)),
                          .lrank = larger(lrank_of(f), lrank_of(h)),
                          .rrank = larger(rrank_of(f), rrank_of(h))});
}

// ---- trains of adverbs and conjunctions -----------------------------------------------
// The routines read the train's elements from f, g (and h) of their own record; u and v
// are the operands the train is applied to.

// u (A1 A2) is (u A1) A2, and u (A1 A2 A3) is ((u A1) A2) A3.
static Array* adverb_train(Array* u, Array* self) {
    if (!u) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    FunctionRecord* r = function_of(self);
    Mark m = temp_mark();
    Array* t = apply_adverb(apply_adverb(u, r->f), r->g);
    return keep_result(r->h ? apply_adverb(t, r->h) : t, m);
}

// u (A C) is (u A) C u.
static Array* train_ac(Array* u, Array* self) {
    if (!u) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    FunctionRecord* r = function_of(self);
    Mark m = temp_mark();
    return keep_result(apply_conjunction(apply_adverb(u, r->f), u, r->g), m);
}

// u T v for a train T that makes a conjunction. The first element gives the left part,
// u A or u C v. Adverbs after it apply to that part in turn: u (C A) v is (u C v) A and
// u (C A1 A2) v is ((u C v) A1) A2. Otherwise the last element gives the right part, v A
// or u C v, made second, and the middle element joins the two: u (A1 C A3) v is
// (u A1) C (v A3), u (C1 C2 C3) v is (u C1 v) C2 (u C3 v), and u (C1 V C2) v is the fork
// (u C1 v) V (u C2 v).
static Array* conjunction_train(Array* u, Array* v, Array* self) {
    if (!u || !v) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    FunctionRecord* r = function_of(self);
    Mark m = temp_mark();
    Array* left = r->f->type == ADVERB ? apply_adverb(u, r->f) : apply_conjunction(u, v, r->f);
    if (r->g->type == ADVERB) {
        Array* t = apply_adverb(left, r->g);
        return keep_result(r->h ? apply_adverb(t, r->h) : t, m);
    }
    Array* right = r->h->type == ADVERB ? apply_adverb(v, r->h) : apply_conjunction(u, v, r->h);
    if (r->g->type == VERB) return keep_result(fork(left, r->g, right), m);
    return keep_result(apply_conjunction(left, right, r->g), m);
}

// Two elements (ID_TRAIN2): adverb adverb and adverb conjunction give adverbs, conjunction
// adverb a conjunction. domain error: two conjunctions, or anything else.
static Array* train2(Array* a, Array* b) {
    uint32_t ta = a->type, tb = b->type;
    if (ta == ADVERB && tb == ADVERB)
        return make_function({.id = ID_TRAIN2, .type = ADVERB, .monad = adverb_train, .f = a,
                              .g = b});
    if (ta == ADVERB && tb == CONJUNCTION)
        return make_function({.id = ID_TRAIN2, .type = ADVERB, .monad = train_ac, .f = a, .g = b});
    if (ta == CONJUNCTION && tb == ADVERB)
        return make_function({.id = ID_TRAIN2, .type = CONJUNCTION, .dyad = conjunction_train,
                              .f = a, .g = b});
    return signal_error(DOMAIN_ERROR);
}

// Three elements (ID_TRAIN3): three adverbs give an adverb; the six kinds of conjunction
// trains, by the kinds of their first, middle and last element, a conjunction.
// domain error: any other combination (a noun in the middle, say).
static Array* train3(Array* a, Array* b, Array* c) {
    constexpr uint32_t A = ADVERB, C = CONJUNCTION, V = VERB;
    static constexpr uint32_t conjunctions[][3] = {{A, C, A}, {A, C, C}, {C, V, C},
                                                   {C, A, A}, {C, C, A}, {C, C, C}};
    uint32_t ta = a->type, tb = b->type, tc = c->type;
    if (ta == A && tb == A && tc == A)
        return make_function({.id = ID_TRAIN3, .type = ADVERB, .monad = adverb_train, .f = a, .g = b,
                              .h = c});
    for (const uint32_t* kinds : conjunctions)
        if (ta == kinds[0] && tb == kinds[1] && tc == kinds[2])
            return make_function({.id = ID_TRAIN3, .type = CONJUNCTION, .dyad = conjunction_train,
                                  .f = a, .g = b, .h = c});
    return signal_error(DOMAIN_ERROR);
}

// ---- bidents ----------------------------------------------------------------------------

// u (C n): u C n, the conjunction in f and its right operand in g.
static Array* bident_right(Array* u, Array* self) {
    if (!u) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    FunctionRecord* r = function_of(self);
    return apply_conjunction(u, r->g, r->f);
}

// u (n C): n C u, the left operand in f and the conjunction in g.
static Array* bident_left(Array* u, Array* self) {
    if (!u) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    FunctionRecord* r = function_of(self);
    return apply_conjunction(r->f, u, r->g);
}

static bool is_operand(Array* a) { return a->type & (uint32_t(NOUN) | VERB); }

// A conjunction with one operand given: an adverb (ID_BIDENT), the two in sentence order.
// extra is 1 for a boxed left operand of @. ` `: and 2 for a boxed right operand of ` ^:.
static Array* bident(Array* a, Array* b) {
    if (a->type == CONJUNCTION && is_operand(b)) {
        uint8_t id = id_of(a);
        int extra = b->type == BOXED && (id == ID_TIE || id == ID_POWER_CONJUNCTION) ? 2 : 0;
        return make_function({.id = ID_BIDENT, .type = ADVERB, .monad = bident_right, .f = a,
                              .g = b, .extra = extra});
    }
    if (is_operand(a) && b->type == CONJUNCTION) {
        uint8_t id = id_of(b);
        int extra = a->type == BOXED && (id == ID_AGENDA || id == ID_TIE || id == ID_EVOKE_GERUND) ? 1 : 0;
        return make_function({.id = ID_BIDENT, .type = ADVERB, .monad = bident_left, .f = a, .g = b,
                              .extra = extra});
    }
    return signal_error(DOMAIN_ERROR);
}

// ---- assignment ---------------------------------------------------------------------------

static Array* assignment_table;  // the table of the multiple assignment in progress

// One pair of a multiple assignment: the opened target item names the opened value item.
static Array* assign_item(Array* target, Array* value, Array*) {
    if (!target || !value) return nullptr;
    Mark m = temp_mark();
    Array* t = target->type == BOXED ? open(target, nullptr) : target;
    if (!t) return keep_result(nullptr, m);
    if (t->rank > 1 || (t->atoms && !(t->type & (uint32_t(CHAR) | NAME)))) {
        pop_to(m);
        return signal_error(ILL_FORMED_NAME);
    }
    Array* name = name_of_value(t);
    Array* v = open(value, nullptr);
    if (v == value) v = copy_array(v);  // the driver reuses its cell for the next pair
    if (!assign(name, v, assignment_table)) return keep_result(nullptr, m);
    pop_to(m);
    return zero;
}

// t =. v or t =: v. A name target takes v in the chosen table; a noun target names the
// items of v, one name per item. The value of the assignment is v.
static Array* assignment(Array* target, Array* copula, Array* value) {
    bool local = call_context.local_symbols && int_atoms(copula)[0] == 1;
    Array* table = local ? call_context.local_symbols : global_symbols;
    if (target->type == NAME) return assign(target, value, table) ? value : nullptr;
    if (!is_noun(value)) return signal_error(DOMAIN_ERROR);
    // No pairs at all: nothing to name. (The driver would call once on fill cells, which
    // are not names.)
    bool no_targets = target->rank && target->shape[0] == 0;
    bool no_values = value->rank && value->shape[0] == 0;
    if (no_targets || no_values) {
        if (target->rank && value->rank && target->shape[0] != value->shape[0])
            return signal_error(LENGTH_ERROR);
        return value;
    }
    Mark m = temp_mark();
    Array* saved = assignment_table;
    assignment_table = table;
    Array* self = make_function({.id = ID_GLOBAL_ASSIGN, .type = VERB, .dyad = assign_item});
    Array* done = self ? rank_dyad(target, value, self, -1, -1, assign_item) : nullptr;
    assignment_table = saved;
    pop_to(m);
    return done ? value : nullptr;
}

// ---- the parser ---------------------------------------------------------------------------

using namespace sentence;


static inline int type_bit(const Array* a) {
    zu_assert(a->type && !(a->type & (a->type - 1)) && a->type < (uint32_t(1) << TYPE_BITS));
    return __builtin_ctz(a->type);
}

// A verb applied at sentence level: the verb is the self-reference while it runs. $:
// itself leaves it alone, or $: y inside a definition would apply $: to itself forever.
Array* apply_in_sentence(Array* x, Array* y, Array* verb) {
    CallScope scope;
    if (id_of(verb) != ID_SELF) call_context.self_reference = verb;
    return x ? apply_dyad(x, y, verb) : apply_monad(y, verb);
}

// An entry of the parser's stack: a value and its type bit, found once when the entry is
// pushed rather than at every rule match.
struct ParserEntry {
    Array* value;
    int bit;
};

// The action of a rule on the entries below the stack top e: entry k is e[-k].
static Array* run_action(Action action, const ParserEntry* e) {
    switch (action) {
    case MONAD: return apply_in_sentence(nullptr, e[-3].value, e[-2].value);
    case MONAD_LATER: return apply_in_sentence(nullptr, e[-4].value, e[-3].value);
    case DYAD: return apply_in_sentence(e[-2].value, e[-4].value, e[-3].value);
    case ADVERB_RULE: return apply_adverb(e[-2].value, e[-3].value);
    case CONJUNCTION_RULE: return apply_conjunction(e[-2].value, e[-4].value, e[-3].value);
    case FORK: return fork(e[-2].value, e[-3].value, e[-4].value);
    case HOOK: return hook(e[-2].value, e[-3].value);
    case TRAIN3: return train3(e[-2].value, e[-3].value, e[-4].value);
    case TRAIN2: return train2(e[-2].value, e[-3].value);
    case BIDENT:
    case BIDENT_LEFT: return bident(e[-2].value, e[-3].value);
    case IS: return assignment(e[-1].value, e[-2].value, e[-3].value);
    case PAREN: return e[-2].value;
    }
    return nullptr;
}

// The value a word has on the stack: names are evaluated unless they are the target of
// the copula on their right. x. and y. must have values; other names are evoked (a noun
// value is the noun itself, anything else a named reference).
static Array* stacked_word(Array* word, Array* top) {
    if (word->type != NAME || top->type == ASSIGN) return word;
    if (word->atoms == 1 && (atoms_of(word)[0] == ID_X || atoms_of(word)[0] == ID_Y))
        return hold_value(value_or_error(word));
    return named_reference(word);
}

Array* (*positions_of_ones_hook)(Array* m);

// m # i. n with a BOOL list m of n atoms, when the next word leaves # two arguments: the
// positions of m's ones are made directly, and # on the stack gives way to ], which
// passes them on (the list of all n positions is never made). Null when it does not apply.
static Array* positions_idiom(ParserEntry* e, Array* next_word) {
    Array *m = e[-1].value, *copy_verb = e[-2].value, *iota = e[-3].value, *n = e[-4].value;
    bool fits = m->type == BOOL && m->rank == 1 && copy_verb->type == VERB && id_of(copy_verb) == ID_TALLY &&
                function_of(copy_verb)->dyad == row_of_id(ID_TALLY).dyad && iota->type == VERB && id_of(iota) == ID_INTEGERS &&
                function_of(iota)->monad == row_of_id(ID_INTEGERS).monad && n->rank == 0 &&
                ((n->type == INT && int_atoms(n)[0] == m->atoms) || (n->type == BOOL && bool_atoms(n)[0] == m->atoms));
    // a name or a parenthesis could still make a conjunction that takes m as its operand
    if (!fits || !next_word || !(next_word->type & (EDGE | uint32_t(NOUN) | VERB | ADVERB))) return nullptr;
    Array* pass = token_for(ID_RIGHT);
    Array* r = pass ? positions_of_ones_hook(m) : nullptr;
    if (r) e[-2] = {pass, type_bit(pass)};
    return r;
}

namespace {
// The parser's walk of a sentence: its actions compute, its words are evaluated as they
// move on.
struct SentenceWalk {
    Array** words;
    int64_t next;  // the word moved on next, -1 when none is left
    static int bit(const ParserEntry& e) { return e.bit; }
    bool act(const Rule& rule, ParserEntry* top, ParserEntry& result) {
        assignment_last = rule.action == IS;
        Array* r = nullptr;
        if (rule.action == MONAD_LATER && next >= 0) {
            r = positions_idiom(top, words[next]);
            if (!r && error_pending()) return false;  // the positions could not be made
        }
        if (!r) r = run_action(rule.action, top);
        if (!r) return false;
        result = {r, type_bit(r)};
        return true;
    }
    int shift(ParserEntry* top, ParserEntry& entry) {
        if (next < 0) return 0;
        zu_assert(words[next]);
        if (!words[next]) return -1;
        Array* word = stacked_word(words[next--], top[-1].value);
        if (!word) return -1;
        entry = {word, type_bit(word)};
        return 1;
    }
};
}  // namespace

// The value of a sentence: its token queue is mark, tokens, four marks. Returns the mark
// for an empty sentence and null after an error.
Array* parse(Array* queue) {
    if (!queue) return nullptr;
    return parse_from(queue, queue->atoms - 5, nullptr, 0);
}

// The parser from a given state: the stack holds entries (bottom first; the four starting
// marks when there are none) and next is the word moved on next.
Array* parse_from(Array* queue, int64_t next, Array* const* entries, int64_t count) {
    assignment_last = false;
    if (!queue) return nullptr;
    if (queue->type != BOXED || queue->rank != 1 || queue->atoms < 5 || next > queue->atoms - 5)
        return signal_error(SYSTEM_ERROR);
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    // The stack never holds more than the words plus the four starting marks. Its top is
    // the last element: entry k is stack[depth - k].
    StackRoom<ParserEntry> room;
    ParserEntry* stack = room.get(queue->atoms + count);
    if (!stack) return signal_error(WS_FULL);
    int64_t depth = 0;
    if (entries) {
        for (; depth < count; ++depth) stack[depth] = {entries[depth], type_bit(entries[depth])};
    } else {
        for (; depth < 4; ++depth) stack[depth] = {mark, __builtin_ctz(uint32_t(MARK))};
    }
    SentenceWalk walk{box_atoms(queue), next};
    if (!reduce(walk, stack, depth)) return nullptr;
    ParserEntry* value = sentence_value(walk, stack, depth, VALUE | MARK);
    return value ? value->value : signal_error(SYNTAX_ERROR);
}

}  // namespace zu
