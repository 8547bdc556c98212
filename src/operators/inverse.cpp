// operators/inverse.cpp: the inverse of a verb, the obverse conjunction :. and the fix
// adverb f.. An inverse is looked for in the primitive table, then by the form of the
// verb (bonds, compositions, obverses, ranks, reflexes, scans), and otherwise built as the
// inverse of the linear map the verb stands for. Inverses that are only partial are
// wrapped with :. so that inverting them again gives back the verb they came from.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "atomic/arith.h"
#include "atomic/circle.h"
#include "core/errors.h"
#include "atomic/atomic.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/atomic_rep.h"
#include "exec/names.h"
#include "operators/inverse.h"
#include "exec/parser.h"
#include "exec/rank.h"
#include "operators/compose.h"
#include "operators/explicit.h"
#include "verbs/matrix.h"
#include "verbs/reorder.h"
#include "verbs/search.h"
#include "verbs/shape.h"
#include "words/words.h"

namespace zu {

static inline bool is_verb(const Array* a) { return a && a->type == VERB; }

// A primitive as it comes from the table: its id and no operands.
static bool is_bare(Array* a) {
    if (!is_part_of_speech(a)) return false;
    FunctionRecord* r = function_of(a);
    return !r->f && !r->g && !r->h;
}

// A named reference (the record a name evaluates to) keeps the name's text in f; the
// reflex u~ shares its id but holds a verb there.
static bool is_named_reference(Array* a) {
    return is_part_of_speech(a) && id_of(a) == ID_NAMED && is_noun(function_of(a)->f);
}

Array* verb_of_text(const char* text) {
    bool saved = assignment_last;
    Array* line = c_string_noun(text);
    Array* v = parse(tokenize(form_words(line), line));
    assignment_last = saved;
    if (v && !is_verb(v)) return signal_error(SYSTEM_ERROR);
    return v;
}

static Array* primitive(uint8_t id) { return token_for(id); }

static bool is_primitive(Array* a, uint8_t id) { return is_bare(a) && id_of(a) == id; }

// True when back, the verb applied to an inverse's result, is y again: equal numbers to
// within a few units in the last place of the largest of them (a matrix inverse rounds),
// other values matched exactly.
static bool gives_back(Array* y, Array* back) {
    Mark m = temp_mark();
    bool numeric = (y->type & (BOOL | INT | FLOAT)) && (back->type & (BOOL | INT | FLOAT));
    Array* a = numeric ? convert_type(y, FLOAT) : nullptr;
    Array* b = numeric ? convert_type(back, FLOAT) : nullptr;
    if (!numeric || y->rank != back->rank ||
        !std::equal(y->shape, y->shape + y->rank, back->shape)) {
        pop_to(m);
        return is_match(y, back);
    }
    if (!a || !b) return false;  // the error stands
    const double* p = float_atoms(a);
    const double* q = float_atoms(b);
    double largest = 1;
    for (int64_t i = 0; i < a->atoms; ++i) largest = std::max({largest, std::fabs(p[i]), std::fabs(q[i])});
    bool same = true;
    for (int64_t i = 0; i < a->atoms; ++i) same = same && std::fabs(p[i] - q[i]) <= 1e-9 * largest;
    pop_to(m);
    return same;
}

// ---- :. ----------------------------------------------------------------------------------

// (u :. v) y and x (u :. v) y are u's, on cells of u's ranks.
static Array* obverse_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    FunctionRecord* r = function_of(self);
    if (y->rank > r->mrank) return rank_monad(y, self, r->mrank, obverse_monad);
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    return apply_monad(y, r->f);
}

static Array* obverse_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    FunctionRecord* r = function_of(self);
    if (x->rank > r->lrank || y->rank > r->rrank)
        return rank_dyad(x, y, self, r->lrank, r->rrank, obverse_dyad);
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    return apply_dyad(x, y, r->f);
}

// u :. v: u, whose inverse is v; ranks u's. domain error: a noun operand.
Array* obverse(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (!is_verb(x) || !is_verb(y)) return signal_error(DOMAIN_ERROR);
    return make_function({.id = ID_OBVERSE, .type = VERB, .monad = obverse_monad,
                          .dyad = obverse_dyad, .f = x, .g = y, .mrank = mrank_of(x),
                          .lrank = lrank_of(x), .rrank = rrank_of(x)});
}

// ---- f. -----------------------------------------------------------------------------------

constexpr size_t EXPANSION_LIMIT = 255;

static bool same_text(Array* a, Array* b) {
    return a->atoms == b->atoms && std::memcmp(atoms_of(a), atoms_of(b), size_t(a->atoms)) == 0;
}

static Array* fix_value(Array* a, std::vector<Array*>& expanding);

// h of a record: a boxed list of verbs (gerunds, agenda) has each verb fixed.
static Array* fix_operand(Array* a, std::vector<Array*>& expanding) {
    if (!a) return nullptr;
    if (is_part_of_speech(a)) return fix_value(a, expanding);
    if (a->type != BOXED) return a;
    Array* z = nullptr;
    for (int64_t i = 0; i < a->atoms; ++i) {
        Array* item = box_atoms(a)[i];
        if (!is_part_of_speech(item)) continue;
        Array* fixed = fix_value(item, expanding);
        if (!fixed) return nullptr;
        if (fixed == item) continue;
        if (!z && !(z = copy_array(a))) return nullptr;
        box_atoms(z)[i] = fixed;
    }
    return z ? z : a;
}

// A value with its named references replaced; the value itself when it holds none.
static Array* fix_value(Array* a, std::vector<Array*>& expanding) {
    if (!a || !is_part_of_speech(a)) return a;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    FunctionRecord* r = function_of(a);
    if (is_named_reference(a)) {
        Array* name = r->f;
        for (Array* e : expanding)
            if (same_text(e, name)) return a;  // a recursive reference stays a reference
        if (expanding.size() >= EXPANSION_LIMIT) return signal_error(LIMIT_ERROR);
        Array* v = value_of(name);
        if (!v) return signal_error(VALUE_ERROR);
        // A reference stands where its kind of value was found; a value of another kind now
        // (a noun where a verb was) cannot take its place, as a call would find too.
        if (v->type != a->type) return signal_error(DOMAIN_ERROR);
        expanding.push_back(name);
        Array* fixed = fix_value(v, expanding);
        expanding.pop_back();
        return fixed;
    }
    Array* f;
    Array* g = fix_operand(r->g, expanding);
    Array* h = fix_operand(r->h, expanding);
    if ((r->g && !g) || (r->h && !h)) return nullptr;
    if ((r->id == ID_AGENDA || r->id == ID_EVOKE_GERUND) && r->h && r->h->type == BOXED) {
        // agenda and evoke-gerund: the gerund in f is rebuilt from the fixed verbs
        f = r->f;
        if (h != r->h) {
            f = new_array(BOXED, h->atoms, h->rank, h->shape);
            if (!f) return nullptr;
            for (int64_t i = 0; i < h->atoms; ++i)
                if (!(box_atoms(f)[i] = atomic_rep(box_atoms(h)[i]))) return nullptr;
        }
    } else {
        f = fix_operand(r->f, expanding);
        if (r->f && !f) return nullptr;
    }
    if (f == r->f && g == r->g && h == r->h) return a;
    return make_function({.id = r->id, .type = a->type, .monad = r->monad, .dyad = r->dyad, .f = f,
                          .g = g, .h = h, .extra = r->extra, .mrank = r->mrank, .lrank = r->lrank,
                          .rrank = r->rrank});
}

Array* fix_verb(Array* u) {
    if (!u) return nullptr;
    Mark m = temp_mark();
    std::vector<Array*> expanding;
    return keep_result(fix_value(u, expanding), m);
}

// u f.: u with its names replaced by their values; a text names the value to fix.
// domain error: a noun that is not the text of a name; value error: a name without value.
Array* fix_adverb(Array* y, Array* self) {
    if (!y) return nullptr;
    if (is_part_of_speech(y)) return fix_verb(y);
    if (y->type != CHAR || y->rank > 1 || !valid_name(y->atoms, char_atoms(y)))
        return signal_error(DOMAIN_ERROR);
    Array* v = value_or_error(y);
    return v ? fix_verb(v) : nullptr;
}

bool has_named_reference(Array* u) {
    std::vector<Array*> todo{u};
    while (!todo.empty()) {
        Array* a = todo.back();
        todo.pop_back();
        if (!a) continue;
        if (a->type == BOXED) {  // the verbs of a gerund operand
            for (int64_t i = 0; i < a->atoms; ++i) todo.push_back(box_atoms(a)[i]);
            continue;
        }
        if (!is_part_of_speech(a)) continue;
        if (is_named_reference(a)) return true;
        FunctionRecord* r = function_of(a);
        todo.push_back(r->f);
        todo.push_back(r->g);
        todo.push_back(r->h);
    }
    return false;
}

// ---- inverse ------------------------------------------------------------------------------

// The inverse found for an affine verb, checked where it is applied: (X :. v) y is X y
// when v gives back y from it, else "domain error", so that a verb that is not affine
// gets no wrong number. A scalar y gets a scalar.
static Array* checked_inverse_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    FunctionRecord* r = function_of(self);
    Mark m = temp_mark();
    Array* x = apply_monad(y, r->f);
    if (x && y->rank == 0 && x->atoms == 1) x = reshape(empty, x, nullptr);
    Array* back = apply_monad(x, r->g);
    if (!back) return keep_result(nullptr, m);
    if (!gives_back(y, back)) {
        pop_to(m);
        return signal_error(DOMAIN_ERROR);
    }
    return keep_result(x, m);
}

// The inverse of an affine verb v (v y is (M y) + c): the offset c is v applied to a list of
// zeros as long as the argument, the matrix M the rows of v applied to the identity matrix
// less c; the inverse multiplies y - c into the inverse of M, and is checked on its result.
static Array* linear_inverse(Array* v) {
    Array* offset = at(v, verb_of_text("#&0@#"), nullptr);
    Array* rows = atop(v, verb_of_text("=@i.@#"), nullptr);
    Array* matrix = fork(rows, rank_conjunction(primitive(ID_MINUS), one, nullptr), offset);
    Array* solve = fork(fork(primitive(ID_RIGHT), primitive(ID_MINUS), offset), verb_of_text("+/ . *"),
                        at(primitive(ID_MATRIX_DIVIDE), matrix, nullptr));
    if (!solve) return nullptr;
    return make_function({.id = ID_OBVERSE, .type = VERB, .monad = checked_inverse_monad,
                          .dyad = obverse_dyad, .f = solve, .g = v, .mrank = mrank_of(solve),
                          .lrank = lrank_of(solve), .rrank = rrank_of(solve)});
}

// The inverse of m&}.: a take that gives back the dropped length, filling where the drop
// took items: t {. y with t = (|m) + (the first #m axes of $y), negated where m is positive.
// An axis m does not shorten (a 0 in m) keeps its length.
static Array* undrop_inverse(Array* m, Array* v) {
    Array* counts = to_int(m);
    if (!counts) return nullptr;
    Array* sign = new_array(INT, counts->atoms, counts->rank, counts->shape);
    if (!sign) return nullptr;
    for (int64_t i = 0; i < counts->atoms; ++i)
        int_atoms(sign)[i] = int_atoms(counts)[i] > 0 ? -1 : 1;
    Array* axes = bond(tally(counts, nullptr), primitive(ID_TAKE), nullptr);  // (#m)&{.
    Array* lengths = atop(axes, primitive(ID_SHAPE), nullptr);
    Array* added = bond(magnitude(counts, nullptr), primitive(ID_PLUS), nullptr);
    Array* t = atop(bond(sign, primitive(ID_TIMES), nullptr), atop(added, lengths, nullptr), nullptr);
    return obverse(fork(t, primitive(ID_TAKE), primitive(ID_RIGHT)), v, nullptr);
}

// The inner product +/ . * (a square matrix bonded to it is inverted by matrix division).
static bool is_matrix_product(Array* w) {
    if (!is_verb(w) || id_of(w) != ID_DOT) return false;
    FunctionRecord* r = function_of(w);
    return is_verb(r->f) && id_of(r->f) == ID_INSERT && is_primitive(function_of(r->f)->f, ID_PLUS) &&
           is_primitive(r->g, ID_TIMES);
}

static bool is_square_table(Array* a) { return a->rank == 2 && a->shape[0] == a->shape[1]; }

// The inverse of m&w (y is m w y) or w&n (y is y w n).
static Array* bond_inverse(Array* v) {
    FunctionRecord* r = function_of(v);
    bool left = is_noun(r->f);
    Array* k = left ? r->f : r->g;
    Array* w = left ? r->g : r->f;
    if (is_matrix_product(w)) {  // y %. m; y +/ . * (%. n)
        if (k->rank != 2) return signal_error(RANK_ERROR);
        if (!is_square_table(k)) return signal_error(LENGTH_ERROR);
        return left ? bond(primitive(ID_MATRIX_DIVIDE), k, nullptr)
                    : bond(w, matrix_inverse(k, nullptr), nullptr);
    }
    if (!is_bare(w)) return linear_inverse(v);
    if (id_of(w) == ID_MATRIX_DIVIDE && is_square_table(k)) {  // %. (y +/ . * (%. m)); n +/ . * y
        Array* product = verb_of_text("+/ . *");
        if (!left) return bond(k, product, nullptr);
        return at(primitive(ID_MATRIX_DIVIDE), bond(product, matrix_inverse(k, nullptr), nullptr), nullptr);
    }
    switch (id_of(w)) {
    case ID_TIMES: return bond(primitive(ID_DIVIDE), k, nullptr);                     // y % k
    case ID_PLUS: return bond(primitive(ID_MINUS), k, nullptr);                       // y - k
    case ID_MINUS: return bond(k, primitive(left ? ID_MINUS : ID_PLUS), nullptr);     // m - y, n + y
    case ID_DIVIDE: return bond(k, primitive(left ? ID_DIVIDE : ID_TIMES), nullptr);  // m % y, n * y
    case ID_APPEND: {                                                                 // the items appended are dropped again: from the front or from the end
        Array* count = tally(k, nullptr);
        if (!left) count = negate(count, nullptr);
        return obverse(bond(count, primitive(ID_DROP), nullptr), v, nullptr);
    }
    case ID_POWER:  // m ^. y, n %: y
        return bond(k, primitive(left ? ID_LOGARITHM : ID_ROOT), nullptr);
    case ID_LOGARITHM:  // ^.: m ^ y, y %: n
        return left ? bond(k, primitive(ID_POWER), nullptr) : bond(primitive(ID_ROOT), k, nullptr);
    case ID_ROOT:  // %:: y ^ m, y ^. n
        return bond(primitive(left ? ID_POWER : ID_LOGARITHM), k, nullptr);
    case ID_FROM:  // (inverse permutation of m) { y; n i. y
        return left ? bond(inverse_perm(k), primitive(ID_FROM), nullptr)
                    : bond(k, primitive(ID_INTEGERS), nullptr);
    case ID_COMPLEX:  // j.: (y - m) % 0j1; y - j. n
        return left ? atop(verb_of_text("%&0j1"), bond(primitive(ID_MINUS), k, nullptr), nullptr)
                    : bond(primitive(ID_MINUS), imaginary(k, nullptr), nullptr);
    case ID_POLAR:  // r.: the inverse of r. on y % m; y % r. n
        return left ? atop(verb_of_text("(%&0j1)@^."), bond(primitive(ID_DIVIDE), k, nullptr), nullptr)
                    : bond(primitive(ID_DIVIDE), polar_unit(k, nullptr), nullptr);
    }
    if (!left) return linear_inverse(v);
    switch (id_of(w)) {
    case ID_ROTATE: return bond(negate(k, nullptr), w, nullptr);    // (-m) |. y
    case ID_TRANSPOSE: return bond(inverse_perm(k), w, nullptr);    // inverse axes |: y
    case ID_BASE: return bond(k, primitive(ID_ANTIBASE), nullptr);  // m #: y
    case ID_ANTIBASE: return bond(k, primitive(ID_BASE), nullptr);  // m #. y
    case ID_CIRCLE: return bond(negate(k, nullptr), w, nullptr);    // (-m) o. y
    case ID_DROP:                                                   // m }. y
        if (k->rank <= 1) return undrop_inverse(k, v);
        break;
    case ID_CYCLE:                                                      // (/: m C. i. # y) { y
        if (k->rank > 1) break;
        [[fallthrough]];
    case ID_ANAGRAM:                                                      // (/: m A. i. # y) { y
        if (id_of(w) == ID_ANAGRAM && k->rank != 0) break;
        return obverse(fork(atop(primitive(ID_GRADE_UP), atop(v, verb_of_text("i.@#"), nullptr), nullptr),
                            primitive(ID_FROM), primitive(ID_RIGHT)),
                       v, nullptr);
    case ID_INTEGERS:                                                      // ((# m) | y) { m
        return obverse(atop(bond(primitive(ID_FROM), k, nullptr),
                            bond(tally(k, nullptr), primitive(ID_RESIDUE), nullptr), nullptr),
                       v, nullptr);
    }
    return linear_inverse(v);
}

// The scans with inverses of their own: g/\ (prefix) and g/\. (suffix) for g among
// + * - % = ~:. The shifts move y one item and fill the vacated item.
static Array* scan_inverse(Array* v) {
    FunctionRecord* r = function_of(v);
    Array* insert = r->f;
    if (!is_verb(insert) || id_of(insert) != ID_INSERT || !is_bare(function_of(insert)->f))
        return nullptr;
    bool prefix = r->id == ID_PREFIX;
    const char* text = nullptr;
    switch (id_of(function_of(insert)->f)) {
    case ID_PLUS: text = prefix ? "] - |.!.0" : "] - 1&(|.!.0)"; break;
    case ID_TIMES: text = prefix ? "] % |.!.1" : "] % 1&(|.!.1)"; break;
    case ID_MINUS: text = prefix ? "(] - |.!.0) * $&1 _1@#" : "] + 1&(|.!.0)"; break;
    case ID_DIVIDE: text = prefix ? "(] % |.!.1) ^ $&1 _1@#" : "] * 1&(|.!.1)"; break;
    case ID_EQUAL: text = prefix ? "] = |.!.1" : "] = 1&(|.!.1)"; break;
    case ID_NOT_EQUAL: text = prefix ? "] ~: |.!.0" : "] ~: 1&(|.!.0)"; break;
    }
    if (!text) return nullptr;
    return obverse(verb_of_text(text), v, nullptr);
}

// The inverse of u~ for the primitives u that have one.
static Array* reflex_inverse(Array* v) {
    Array* u = function_of(v)->f;
    if (!is_bare(u)) return nullptr;
    switch (id_of(u)) {
    case ID_TIMES: return primitive(ID_ROOT);                                   // %:
    case ID_PLUS: return primitive(ID_MATCH);                                   // -:
    case ID_APPEND: return obverse(verb_of_text("({.~ <.@-:@#)"), v, nullptr);  // the first half
    case ID_LINK: return obverse(verb_of_text(">@{."), v, nullptr);
    case ID_LAMINATE: return obverse(primitive(ID_TAKE), v, nullptr);              // {.
    case ID_COMPLEX: return verb_of_text("%&1j1");
    case ID_POWER: {  // y ^ y = b: Newton steps on x * ln x = ln b from the logarithm of b
        Array* text = c_string_noun("(- -&b@(*^.) % >:@^.)^:_ b=.^.y.");
        Array* solver = explicit_conjunction(text, string_noun(0, ""), nullptr);
        return obverse(rank_conjunction(solver, zero, nullptr), v, nullptr);
    }
    }
    return nullptr;
}

// The inverse of a verb whose names are already fixed.
static Array* inverse_of_fixed(Array* v) {
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    if (!is_verb(v)) return signal_error(DOMAIN_ERROR);
    FunctionRecord* r = function_of(v);
    bool bare = is_bare(v);
    if (bare && row_of_id(r->id).kind == VERB && row_of_id(r->id).inverse)
        return primitive(row_of_id(r->id).inverse);
    if (r->id == ID_BOND && is_noun(r->f) != is_noun(r->g)) return bond_inverse(v);
    Array* z = nullptr;
    switch (r->id) {
    case ID_RANK:  // the inverse with the same ranks
        if (is_verb(r->f)) return rank_conjunction(inverse_of_fixed(r->f), r->h, nullptr);
        break;
    case ID_BOND:
    case ID_ATOP:
        if (is_verb(r->f) && is_verb(r->g))
            return atop(inverse_of_fixed(r->g), inverse_of_fixed(r->f), nullptr);
        break;
    case ID_APPOSE:
    case ID_AT: return at(inverse_of_fixed(r->g), inverse_of_fixed(r->f), nullptr);
    case ID_OBVERSE: return obverse(r->g, r->f, nullptr);
    case ID_POWER_CONJUNCTION:  // u^:n
        if (!r->g) break;
        if (is_verb(r->g)) return signal_error(DOMAIN_ERROR);
        if (r->g->rank > 0) return signal_error(RANK_ERROR);
        if (!r->h && !r->extra) return r->f;  // u^:_1 kept for a later inverse: u
        break;
    case ID_REFLEX: z = reflex_inverse(v); break;
    case ID_PREFIX:
    case ID_SUFFIX: z = scan_inverse(v); break;
    }
    if (z || error_pending()) return z;
    if (bare) {
        switch (r->id) {
        case ID_GCD: return obverse(verb_of_text("j./\"1\"_"), v, nullptr);               // +.
        case ID_LCM: return obverse(verb_of_text("r./\"1\"_"), v, nullptr);               // *.
        case ID_WORDS: return obverse(verb_of_text("(;@:((' '&,)&.>))\"1"), v, nullptr);  // ;:
        case ID_GRADE_DOWN: return verb_of_text("/:@|.");                                 // \:
        case ID_COMPLEX: return verb_of_text("%&0j1");                                    // j.
        case ID_CIRCLE: return bond(primitive(ID_DIVIDE), pi_value, nullptr);             // o.
        case ID_POLAR: return verb_of_text("(%&0j1)@^.");                                 // r.
        }
    }
    return linear_inverse(v);
}

Array* inverse(Array* u) {
    if (!u) return nullptr;
    Mark m = temp_mark();
    Array* v = fix_verb(u);
    if (!v) return keep_result(nullptr, m);
    if (!is_verb(v)) {
        pop_to(m);
        return signal_error(DOMAIN_ERROR);
    }
    return keep_result(inverse_of_fixed(v), m);
}

}  // namespace zu
