// operators/dot.cpp: the inner product and the expansion by minors (.), even and odd parts
// (.. .:), the fit conjunction (!.), boolean functions and verb information (b.), and the
// derivative (D., not available). Derived verbs read their operands back from their own
// record: f the left operand, g the right one, h what was built once from them.
#include "operators/dot.h"
#include <cmath>
#include <cstring>
#include <utility>
#include "atomic/arith.h"
#include "atomic/atomic.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/display.h"
#include "display/format.h"
#include "display/linear.h"
#include "exec/box.h"
#include "exec/names.h"
#include "exec/parser.h"
#include "exec/rank.h"
#include "operators/compose.h"
#include "operators/insert.h"
#include "operators/inverse.h"
#include "verbs/product.h"
#include "verbs/search.h"
#include "verbs/select.h"
#include "verbs/shape.h"

namespace zu {

static inline bool is_verb(const Array* a) { return a && a->type == VERB; }
static bool fits_int(double v) { return v >= -2147483648.0 && v <= 2147483647.0; }

// ---- . --------------------------------------------------------------------------------

// A verb with the given id and left and right ranks 0 (the primitive itself, as written).
static bool is_scalar_primitive(Array* v, uint8_t id) {
    return is_verb(v) && id_of(v) == id && lrank_of(v) == 0 && rrank_of(v) == 0;
}

// u is +/ and v is *: the matrix product has a routine of its own.
static bool is_sum_of_products(Array* u, Array* v) {
    return is_scalar_primitive(v, ID_TIMES) && is_verb(u) && id_of(u) == ID_INSERT &&
           is_scalar_primitive(function_of(u)->f, ID_PLUS);
}

// The verb of the general inner product, u@(v"(lv+1, _)): each (lv+1)-cell of x is
// combined by v with the whole of y and u is applied to each such result.
static Array* inner_verb(Array* u, Array* v) {
    Mark m = temp_mark();
    int lv = lrank_of(v);
    Array* ranks = int_pair(lv >= UNBOUNDED ? UNBOUNDED : lv + 1, UNBOUNDED);
    Array* ranked = rank_conjunction(v, ranks, nullptr);
    return keep_result(atop(u, ranked, nullptr), m);
}

// x u . v y: the general inner product, through the verb kept in h.
static Array* inner_product(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    return apply_dyad(x, y, function_of(self)->h);
}

// x +/ . * y: the matrix product of numeric arrays.
static Array* sum_of_products(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    return matrix_product(x, y);
}

// The minors of a table y of n rows and w columns (w at least 2): for each row i, the
// table y without row i and without its first column; shape n, n-1, w-1. Atoms are moved
// as raw bytes (boxes as references).
static Array* minors_of(Array* y) {
    int64_t n = y->shape[0], w = y->shape[1];
    int32_t shape[3] = {int32_t(n), int32_t(n ? n - 1 : 0), int32_t(w - 1)};
    Mark m = temp_mark();
    Array* r = new_array(y->type, n * shape[1] * shape[2], 3, shape);
    if (!r) return nullptr;
    size_t size = atom_size(y->type);
    size_t run = size_t(w - 1) * size, row = size_t(w) * size;
    const uint8_t* from = atoms_of(y);
    uint8_t* to = atoms_of(r);
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < n; ++j) {
            if (j == i) continue;
            std::memcpy(to, from + size_t(j) * row + size, run);
            to += run;
        }
    return keep_result(r, m);
}

// The first column of a table y as a list.
static Array* first_column(Array* y) {
    int64_t n = y->shape[0], w = y->shape[1];
    Mark m = temp_mark();
    Array* r = new_array(y->type, n, 1, nullptr);
    if (!r) return nullptr;
    size_t size = atom_size(y->type);
    for (int64_t i = 0; i < n; ++i)
        std::memcpy(atoms_of(r) + size_t(i) * size, atoms_of(y) + size_t(i * w) * size, size);
    return keep_result(r, m);
}

// u . v y: the expansion by minors along the first column; monadic rank 2. No columns:
// v's identity element (v/ of an empty list); one column: u on the ravel; otherwise u
// applied to the first column combined by v with the values of u . v on the minors. So
// -/ . * is the determinant and +/ . * the permanent.
static Array* minors_expansion(Array* y, Array* self) {
    if (!y) return nullptr;
    FunctionRecord* r = function_of(self);
    if (y->rank > r->mrank) return rank_monad(y, self, r->mrank, minors_expansion);
    if (stack_exhausted()) return signal_error(LIMIT_ERROR);
    Mark m = temp_mark();
    int64_t w = y->rank == 2 ? y->shape[1] : 1;
    if (w == 0) return keep_result(apply_monad(empty, insert_adverb(r->g, nullptr)), m);
    if (w == 1) return keep_result(apply_monad(ravel(y, nullptr), r->f), m);
    Array* values = apply_monad(minors_of(y), self);
    if (!values) return keep_result(nullptr, m);
    return keep_result(apply_dyad(first_column(y), values, r->h), m);
}

// u is -/ and v is *: the expansion computes a determinant.
static bool is_determinant(Array* u, Array* v) {
    return is_scalar_primitive(v, ID_TIMES) && is_verb(u) && id_of(u) == ID_INSERT &&
           is_scalar_primitive(function_of(u)->f, ID_MINUS);
}

// From this many columns on, the expansion of a square real table (n! products) gives way
// to elimination (n^3 steps); below it the expansion's own arithmetic is kept.
constexpr int64_t ELIMINATION_SIZE = 9;

// The determinant of a square BOOL, INT or FLOAT table by Gaussian elimination with
// partial pivoting. An integer table has an integral determinant: it is rounded and given
// as INT when it fits in 32 bits.
static Array* eliminated_determinant(Array* y) {
    Mark m = temp_mark();
    Array* a = convert_type(y, FLOAT);  // a copy to work in
    if (!a) return keep_result(nullptr, m);
    int64_t n = y->shape[0];
    double* t = float_atoms(a);
    double det = 1;
    for (int64_t k = 0; k < n && det != 0; ++k) {
        int64_t p = k;
        for (int64_t i = k + 1; i < n; ++i)
            if (std::fabs(t[i * n + k]) > std::fabs(t[p * n + k])) p = i;
        double pivot = t[p * n + k];
        if (pivot == 0) {
            det = 0;
            break;
        }
        if (p != k) {
            for (int64_t j = k; j < n; ++j) std::swap(t[p * n + j], t[k * n + j]);
            det = -det;
        }
        det *= pivot;
        const double* top = t + k * n;
        for (int64_t i = k + 1; i < n; ++i) {
            if (poll_interrupt()) return keep_result(nullptr, m);
            double* row = t + i * n;
            double f = row[k] / pivot;
            if (f == 0) continue;
            for (int64_t j = k + 1; j < n; ++j) row[j] -= f * top[j];
        }
    }
    if (y->type != FLOAT) {
        det = std::nearbyint(det);
        if (fits_int(det)) return keep_result(scalar_int(int32_t(det)), m);
    }
    return keep_result(scalar_float(det), m);
}

// -/ . * y: the expansion by minors, by elimination for large square real tables.
static Array* determinant(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 2) return rank_monad(y, self, 2, determinant);
    if (y->rank == 2 && y->shape[0] == y->shape[1] && y->shape[0] >= ELIMINATION_SIZE &&
        (y->type & (BOOL | INT | FLOAT)))
        return eliminated_determinant(y);
    return minors_expansion(y, self);
}

// u . v: the inner product (dyad) and the expansion by minors (monad); ranks 2, _, _.
// domain error: an operand that is not a verb.
Array* dot(Array* u, Array* v, Array* self) {
    if (!u || !v) return nullptr;
    if (!is_verb(u) || !is_verb(v)) return signal_error(DOMAIN_ERROR);
    Mark m = temp_mark();
    Array* h = inner_verb(u, v);
    if (!h) return keep_result(nullptr, m);
    MonadRoutine monad = is_determinant(u, v) ? determinant : minors_expansion;
    DyadRoutine dyad = is_sum_of_products(u, v) ? sum_of_products : inner_product;
    return keep_result(make_function({.id = ID_DOT, .type = VERB, .monad = monad, .dyad = dyad,
                                      .f = u, .g = v, .h = h, .mrank = 2, .lrank = UNBOUNDED,
                                      .rrank = UNBOUNDED}),
                       m);
}

// ---- .. .: ------------------------------------------------------------------------------

// The fork u (-:@:c) (u&v), c the primitive + or -: (u y c u (v y)) halved. Its ranks
// are, for each valence, the larger of u's rank and v's monadic rank.
static Array* parts_fork(Array* u, Array* v, uint8_t combine) {
    if (!u || !v) return nullptr;
    if (!is_verb(u) || !is_verb(v)) return signal_error(DOMAIN_ERROR);
    Mark m = temp_mark();
    Array* middle = at(token_for(ID_MATCH), token_for(combine), nullptr);
    return keep_result(fork(u, middle, bond(u, v, nullptr)), m);
}

// u..v: the even part, (u y + u v y) halved (^ .. - is the hyperbolic cosine).
Array* even(Array* u, Array* v, Array* self) { return parts_fork(u, v, ID_PLUS); }

// u.:v: the odd part, (u y - u v y) halved (^ .: - is the hyperbolic sine).
Array* odd(Array* u, Array* v, Array* self) { return parts_fork(u, v, ID_MINUS); }

// ---- !. -------------------------------------------------------------------------------

// The largest tolerance a fit accepts (2^-34).
constexpr double TOLERANCE_LIMIT = 5.820766091e-11;

// A tolerance as a FLOAT scalar from 0 to the limit (with infinite, +infinity too).
// domain error: not convertible, negative (negative zero included), too large;
// rank error: not a scalar.
static Array* tolerance_of(Array* n, bool infinite) {
    if (!n) return nullptr;
    Mark m = temp_mark();
    Array* t = convert_or_fail(n, FLOAT);
    if (!t) return keep_result(nullptr, m);
    if (t->rank) return keep_result(signal_error(RANK_ERROR), m);
    double v = float_atoms(t)[0];
    bool in_range = !std::signbit(v) && (v <= TOLERANCE_LIMIT || (infinite && std::isinf(v)));
    if (!in_range) return keep_result(signal_error(DOMAIN_ERROR), m);  // NaN fails too
    return keep_result(t, m);
}

// Applications of u with the comparison tolerance t; afterwards the tolerance is the
// standard one again (not the one in force before: an outer fit does not carry over).
static Array* monad_with_tolerance(Array* y, Array* u, double t) {
    tolerance.comparison = t;
    Array* z = apply_monad(y, u);
    tolerance.comparison = tolerance.standard;
    return z;
}

static Array* dyad_with_tolerance(Array* x, Array* y, Array* u, double t) {
    tolerance.comparison = t;
    Array* z = apply_dyad(x, y, u);
    tolerance.comparison = tolerance.standard;
    return z;
}

// (u!.t) y and x (u!.t) y for the tolerant primitives; t is kept in g as a FLOAT scalar.
static Array* tolerant_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    FunctionRecord* r = function_of(self);
    return monad_with_tolerance(y, r->f, float_atoms(r->g)[0]);
}

static Array* tolerant_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    FunctionRecord* r = function_of(self);
    return dyad_with_tolerance(x, y, r->f, float_atoms(r->g)[0]);
}

// x <!.t y and x >!.t y: the comparison with tolerance t, t checked when the dyad runs.
static Array* checked_tolerant_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    FunctionRecord* r = function_of(self);
    Mark m = temp_mark();
    Array* t = tolerance_of(r->g, false);
    if (!t) return keep_result(nullptr, m);
    return keep_result(dyad_with_tolerance(x, y, r->f, float_atoms(t)[0]), m);
}

// <!.f y: a box of y that carries the fill f (a BOXFILL scalar holding copies of f and
// y); a plain box when f matches 0.
static Array* box_with_fill(Array* y, Array* self) {
    if (!y) return nullptr;
    Array* f = function_of(self)->g;
    Mark m = temp_mark();
    Array* same = match(f, zero, nullptr);
    if (!same) return keep_result(nullptr, m);
    if (bool_atoms(same)[0]) return keep_result(box(y, nullptr), m);
    Array* fill = copy_array(f);
    Array* content = copy_array(y);
    Array* r = fill && content ? new_array(BOXFILL, 1, 0, nullptr) : nullptr;
    if (!r) return keep_result(nullptr, m);
    box_atoms(r)[0] = fill;
    box_atoms(r)[1] = content;
    return keep_result(r, m);
}

// >!.t y: the fills of the boxes of y, opened (all 0 for plain boxes). domain error: y not
// boxed.
static Array* fills_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->type != BOXED && y->type != BOXFILL) return signal_error(DOMAIN_ERROR);
    Mark m = temp_mark();
    return keep_result(open(fills_of(y), nullptr), m);
}

// A real scalar (BOOL, INT or FLOAT) as a double; false for any other array or a value
// that is not finite.
static bool finite_real_scalar(Array* a, double* v) {
    if (a->rank) return false;
    switch (a->type) {
    case BOOL: *v = bool_atoms(a)[0]; return true;
    case INT: *v = int_atoms(a)[0]; return true;
    case FLOAT: *v = float_atoms(a)[0]; return std::isfinite(*v);
    default: return false;
    }
}

// The series of real scalars x and k in doubles, as times and plus would compute it step by
// step: a product with a zero factor is zero, and a value stays INT while every product
// and factor so far has fitted in 32 bits. The break is polled every million steps.
static Array* real_series(double x, bool x_int, double k, bool k_int, int32_t n) {
    double r = 1, f = x;
    bool r_int = true, f_int = x_int;
    for (int32_t i = 0; i < n; ++i) {
        if ((i & 0xfffff) == 0xfffff && poll_interrupt()) return nullptr;
        r = r == 0 || f == 0 ? 0 : r * f;
        r_int = r_int && f_int && fits_int(r);
        f += k;
        f_int = f_int && k_int && fits_int(f);
    }
    return r_int ? scalar_int(int32_t(r)) : scalar_float(r);
}

// x ^!.k n: the product series x * (x+k) * (x+2k) ... of n factors, starting from ones of
// the shape of k; ranks 0 and 0. domain error: n not a non-negative integer.
static Array* product_series(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank || y->rank) return rank_dyad(x, y, self, 0, 0, product_series);
    Array* k = function_of(self)->g;
    Mark m = temp_mark();
    Array* count = to_int(y);
    if (!count) return keep_result(nullptr, m);
    int32_t n = int_atoms(count)[0];
    if (n < 0) return keep_result(signal_error(DOMAIN_ERROR), m);
    double a, b;
    if (finite_real_scalar(x, &a) && finite_real_scalar(k, &b))
        return keep_result(real_series(a, x->type != FLOAT, b, k->type != FLOAT, n), m);
    Array* result = new_array(INT, k->atoms, k->rank, k->shape);
    if (!result) return keep_result(nullptr, m);
    for (int32_t i = 0; i < k->atoms; ++i) int_atoms(result)[i] = 1;
    Array* factor = x;
    for (int32_t i = 0; i < n; ++i) {
        Array* next = times(result, factor, nullptr);
        Array* step = next ? plus(factor, k, nullptr) : nullptr;
        if (!step) return keep_result(nullptr, m);
        keep_results(next, step, nullptr, m);  // only the latest product and factor stay
        result = next;
        factor = step;
    }
    return keep_result(result, m);
}

// ^!.k y: the series from e, the base of natural logarithms.
static Array* product_series_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    Array* e = scalar_float(std::exp(1.0));
    return keep_result(product_series(e, y, self), m);
}

// count fill items of the item shape of y (a scalar when y is a scalar): f reshaped when f
// is a scalar, the fill atom of y's type when f is empty, else the items of f taken in
// turn, each with its atoms repeated to the item shape.
static Array* fill_items(Array* f, Array* y, int64_t count) {
    Mark m = temp_mark();
    int64_t item_rank = y->rank ? y->rank - 1 : 0;
    int64_t item_atoms = y->rank ? axis_product(item_rank, y->shape + 1) : 1;
    Array* pattern = f->atoms ? f : fill_scalar(y);
    if (!pattern) return keep_result(nullptr, m);
    int64_t pattern_items = pattern->rank ? pattern->shape[0] : 1;
    int64_t pattern_atoms = pattern->atoms / pattern_items;  // atoms of one item, at least 1
    int32_t shape[MAX_RANK + 1];
    shape[0] = int32_t(count);
    if (item_rank) std::memcpy(shape + 1, y->shape + 1, 4 * size_t(item_rank));
    int64_t rank = y->rank ? item_rank + 1 : 0;
    Array* r = new_array(pattern->type, count * item_atoms, rank, shape);
    if (!r) return keep_result(nullptr, m);
    size_t size = atom_size(pattern->type);
    uint8_t* to = atoms_of(r);
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* item = atoms_of(pattern) + size_t((i % pattern_items) * pattern_atoms) * size;
        for (int64_t j = 0; j < item_atoms; ++j, to += size)
            std::memcpy(to, item + size_t(j % pattern_atoms) * size, size);
    }
    return keep_result(r, m);
}

// x |.!.f y: y shifted x items (towards the front for positive x), the items shifted out
// dropped and fill items supplied at the other end; x is held to -n..n for n items. Left
// rank 0, right rank unbounded. A scalar y stays for x = 0 and is the fill otherwise.
static Array* shift_with_fill(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank) return rank_dyad(x, y, self, 0, UNBOUNDED, shift_with_fill);
    Array* f = function_of(self)->g;
    Mark m = temp_mark();
    Array* amount = to_int(x);
    if (!amount) return keep_result(nullptr, m);
    int64_t s = int_atoms(amount)[0];
    int64_t n = y->rank ? y->shape[0] : 1;
    if (s > n) s = n;
    if (s < -n) s = -n;
    if (s == 0) return keep_result(copy_array(y), m);
    if (!y->rank) return keep_result(fill_items(f, y, 1), m);
    Array* fill = fill_items(f, y, s < 0 ? -s : s);
    Array* kept = fill ? drop(scalar_int(int32_t(s)), y, nullptr) : nullptr;
    if (!kept) return keep_result(nullptr, m);
    return keep_result(s > 0 ? append(kept, fill, nullptr) : append(fill, kept, nullptr), m);
}

// |.!.f y: y shifted one item towards the end, f in front.
static Array* shift_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    return shift_with_fill(minus_one, y, self);
}

// x {.!.f y: take with f as the fill of overtaken positions; the default fill afterwards.
static Array* take_with_fill(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    FunctionRecord* r = function_of(self);
    take_fill = r->g;
    Array* z = apply_dyad(x, y, r->f);
    take_fill = empty;
    return z;
}

// (":!.p) y: the default format with p significant digits.
static Array* format_with_digits(Array* y, Array* self) {
    if (!y) return nullptr;
    return format_at_precision(y, int_atoms(function_of(self)->g)[0]);
}

// u's own routines, for the valence the fit leaves unchanged.
static Array* own_monad(Array* y, Array* self) { return apply_monad(y, function_of(self)->f); }
static Array* own_dyad(Array* x, Array* y, Array* self) {
    return apply_dyad(x, y, function_of(self)->f);
}

// A primitive that takes a comparison tolerance: * = | <. <: >. >: +. *. -: ~. ~: #: e. i.
static bool takes_tolerance(uint8_t id) {
    switch (id) {
    case ID_TIMES: case ID_EQUAL: case ID_RESIDUE: case ID_MINIMUM: case ID_LESS_EQUAL:
    case ID_MAXIMUM: case ID_GREATER_EQUAL: case ID_GCD: case ID_LCM: case ID_MATCH: case ID_NUB:
    case ID_NOT_EQUAL: case ID_ANTIBASE: case ID_MEMBER: case ID_INTEGERS: return true;
    default: return false;
    }
}

// u!.n: the primitive u customised by the noun n (by u): a comparison tolerance for the
// tolerant primitives; box with fill and less than (<); fills of boxes and greater than
// (>); product series (^); shift with fill (|.); take with fill ({.); significant digits
// of the format monad (":). Ranks are u's. domain error: u not a verb, n not a noun, u
// not one of these, a bad n (see the checks below); rank error: n of the wrong rank.
Array* fit(Array* u, Array* n, Array* self) {
    if (!u || !n) return nullptr;
    if (!is_verb(u) || !is_noun(n)) return signal_error(DOMAIN_ERROR);
    FunctionRecord* r = function_of(u);
    MonadRoutine monad = nullptr;
    DyadRoutine dyad = nullptr;
    Mark m = temp_mark();
    Array* g = n;
    uint8_t id = r->id;
    if (takes_tolerance(id)) {
        g = tolerance_of(n, false);
        monad = tolerant_monad;
        dyad = tolerant_dyad;
    } else if (id == ID_LESS_THAN) {  // <
        monad = box_with_fill;
        dyad = checked_tolerant_dyad;
    } else if (id == ID_GREATER_THAN) {  // >
        g = tolerance_of(n, true);
        monad = fills_monad;
        dyad = checked_tolerant_dyad;
    } else if (id == ID_POWER) {  // ^
        if (!is_numeric(n)) return signal_error(DOMAIN_ERROR);
        monad = product_series_monad;
        dyad = product_series;
    } else if (id == ID_ROTATE) {  // |.
        monad = shift_monad;
        dyad = shift_with_fill;
    } else if (id == ID_TAKE) {  // {.: a scalar or empty fill
        if (n->rank > 1) return signal_error(RANK_ERROR);
        if (n->rank == 1 && n->atoms) return signal_error(LENGTH_ERROR);
        monad = own_monad;
        dyad = take_with_fill;
    } else if (id == ID_FORMAT) {  // ": an integer scalar from 1 to 20
        g = to_int(n);
        if (g && g->rank) g = signal_error(RANK_ERROR);
        if (g && (int_atoms(g)[0] < 1 || int_atoms(g)[0] > 20)) g = signal_error(DOMAIN_ERROR);
        monad = format_with_digits;
        dyad = own_dyad;
    } else {
        return signal_error(DOMAIN_ERROR);
    }
    if (!g) return keep_result(nullptr, m);
    return keep_result(make_function({.id = ID_FIT, .type = VERB, .monad = monad, .dyad = dyad,
                                      .f = u, .g = g, .mrank = r->mrank, .lrank = r->lrank,
                                      .rrank = r->rrank}),
                       m);
}

// ---- b. -------------------------------------------------------------------------------

// The value of boolean function k on (a, b): digit 2a+b of k, most significant first.
static inline uint8_t boolean_value(int k, uint8_t a, uint8_t b) {
    return uint8_t((k >> (3 - 2 * a - b)) & 1);
}

// x k b. y over a run of boolean atoms, one routine per function number.
template <int K>
static bool boolean_run(const void* xv, const void* yv, void* zv, int64_t n, int stride) {
    const uint8_t* x = static_cast<const uint8_t*>(xv);
    const uint8_t* y = static_cast<const uint8_t*>(yv);
    uint8_t* z = static_cast<uint8_t*>(zv);
    if (stride == LEFT_FIXED)
        for (int64_t i = 0; i < n; ++i) z[i] = boolean_value(K, x[0], y[i]);
    else if (stride == RIGHT_FIXED)
        for (int64_t i = 0; i < n; ++i) z[i] = boolean_value(K, x[i], y[0]);
    else
        for (int64_t i = 0; i < n; ++i) z[i] = boolean_value(K, x[i], y[i]);
    return true;
}

static const AtomRun boolean_runs[16] = {
    boolean_run<0>,  boolean_run<1>,  boolean_run<2>,  boolean_run<3>,
    boolean_run<4>,  boolean_run<5>,  boolean_run<6>,  boolean_run<7>,
    boolean_run<8>,  boolean_run<9>,  boolean_run<10>, boolean_run<11>,
    boolean_run<12>, boolean_run<13>, boolean_run<14>, boolean_run<15>,
};

// One pair of boolean atoms: row 2x+y of the truth table h (shape 4, $m), of shape $m.
static Array* boolean_cell(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Array* h = function_of(self)->h;
    int64_t k = h->atoms / 4;
    int row = 2 * bool_atoms(x)[0] + bool_atoms(y)[0];
    Array* r = new_array(BOOL, k, h->rank - 1, h->shape + 1);
    if (r) std::memcpy(bool_atoms(r), bool_atoms(h) + row * k, size_t(k));
    return r;
}

// x m b. y: boolean function m on each pair of atoms (one result per number of m); ranks
// 0 and 0. domain error: x or y not boolean.
static Array* boolean_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    FunctionRecord* r = function_of(self);
    Mark m = temp_mark();
    Array* a = convert_or_fail(x, BOOL);
    Array* b = a ? convert_or_fail(y, BOOL) : nullptr;
    if (!b) return keep_result(nullptr, m);
    if (r->h->rank == 1) {  // one function: the atoms straight through its routine
        int k = 0;
        for (int j = 0; j < 4; ++j) k = 2 * k + bool_atoms(r->h)[j];
        return keep_result(agree_atomic(a, b, BOOL, boolean_runs[k]), m);
    }
    if (a->rank || b->rank) return keep_result(rank_dyad(a, b, self, 0, 0, boolean_cell), m);
    return keep_result(boolean_cell(a, b, self), m);
}

// m b. y: the function on (0, y).
static Array* boolean_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    return boolean_dyad(zero, y, self);
}

// The linear representation of a verb (display form 5).
static Array* linear_text(Array* v) { return v ? linear_rep(v) : nullptr; }

// u b. y: information about u, one atom of y at a time: 0 the ranks (monadic, left,
// right; unbounded shown as _), _1 the linear representation of the inverse, 1 that of
// the identity function. domain error: any other y.
static Array* verb_information(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank) return rank_monad(y, self, 0, verb_information);
    Array* u = function_of(self)->f;
    Mark m = temp_mark();
    Array* k = to_int(y);
    if (!k) return keep_result(nullptr, m);
    switch (int_atoms(k)[0]) {
    case 0: {
        int ranks[3] = {mrank_of(u), lrank_of(u), rrank_of(u)};
        bool bounded = ranks[0] < UNBOUNDED && ranks[1] < UNBOUNDED && ranks[2] < UNBOUNDED;
        Array* r = new_array(bounded ? INT : FLOAT, 3, 1, nullptr);
        if (!r) return keep_result(nullptr, m);
        for (int i = 0; i < 3; ++i) {
            if (bounded) int_atoms(r)[i] = ranks[i];
            else float_atoms(r)[i] = ranks[i] == UNBOUNDED ? positive_infinity : ranks[i];
        }
        return keep_result(r, m);
    }
    case -1: return keep_result(linear_text(inverse(u)), m);
    case 1: return keep_result(linear_text(identity_function(u)), m);
    default: return keep_result(signal_error(DOMAIN_ERROR), m);
    }
}

// The truth tables of the numbers m: shape 4, $m, entry (2x+y, i) the value of function
// m[i] on (x, y); m is converted to integers from -16 to 15 (negative: m + 16).
// index error: a value outside that range.
static Array* truth_table(Array* numbers) {
    Mark m = temp_mark();
    Array* k = to_int(numbers);
    if (!k) return keep_result(nullptr, m);
    int64_t n = k->atoms;
    int32_t shape[MAX_RANK + 1];
    shape[0] = 4;
    if (k->rank >= MAX_RANK) return keep_result(signal_error(LIMIT_ERROR), m);
    std::memcpy(shape + 1, k->shape, 4 * size_t(k->rank));
    Array* h = new_array(BOOL, 4 * n, k->rank + 1, shape);
    if (!h) return keep_result(nullptr, m);
    for (int64_t i = 0; i < n; ++i) {
        int32_t v = int_atoms(k)[i];
        if (v < -16 || v > 15) return keep_result(signal_error(INDEX_ERROR), m);
        int f = v < 0 ? v + 16 : v;
        for (int j = 0; j < 4; ++j) bool_atoms(h)[j * n + i] = uint8_t((f >> (3 - j)) & 1);
    }
    return keep_result(h, m);
}

// m b. (a noun m): the boolean functions m, ranks _ 0 0; u b. (a verb u): the verb
// information, rank 0. domain error: an operand that is neither.
Array* boolean_adverb(Array* u, Array* self) {
    if (!u) return nullptr;
    if (is_verb(u))
        return make_function({.id = ID_BOOLEAN, .type = VERB, .monad = verb_information, .f = u});
    if (!is_noun(u)) return signal_error(DOMAIN_ERROR);
    Mark m = temp_mark();
    Array* h = truth_table(u);
    if (!h) return keep_result(nullptr, m);
    return keep_result(make_function({.id = ID_BOOLEAN, .type = VERB, .monad = boolean_monad,
                                      .dyad = boolean_dyad, .f = u, .h = h, .mrank = UNBOUNDED}),
                       m);
}

// ---- D. -------------------------------------------------------------------------------

// u D. v: the derivative is not available.
Array* derivative(Array* u, Array* v, Array* self) {
    if (!u || !v) return nullptr;
    return signal_error(NONCE_ERROR);
}

}  // namespace zu
