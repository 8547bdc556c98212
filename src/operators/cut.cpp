// operators/cut.cpp: the cut conjunction ;. : u on runs of items delimited by frets
// (n = 1, -1, 2, -2, 3, -3) and u on a rectangular subarray (n = 0).
// Pieces are new arrays of y's type, rank at least 1; the results are opened into one.
#include "operators/cut.h"
#include <cstring>
#include <vector>
#include "atomic/atomic.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "exec/box.h"
#include "exec/rank.h"
#include "verbs/search.h"
#include "verbs/shape.h"

namespace zu {

// ---- pieces --------------------------------------------------------------------------

struct Piece {
    int64_t start, length;
};

// The pieces the frets f[0..m-1] mark: for n = 1 and -1 each begins at a 1 and runs to the
// next 1 (items before the first 1 belong to none); for 2 and -2 each ends at a 1 and
// starts after the previous one (items after the last 1 belong to none). Negative n
// leaves the fret item out.
static std::vector<Piece> pieces_of(const uint8_t* f, int64_t m, int n) {
    std::vector<Piece> pieces;
    bool begins = n == 1 || n == -1;
    bool exclude = n < 0;
    if (begins) {
        int64_t start = -1;
        for (int64_t i = 0; i <= m; ++i) {
            if (i < m && !f[i]) continue;
            if (start >= 0) pieces.push_back({start + exclude, i - start - exclude});
            start = i;
        }
    } else {
        int64_t start = 0;
        for (int64_t i = 0; i < m; ++i) {
            if (!f[i]) continue;
            pieces.push_back({start, i + 1 - start - exclude});
            start = i + 1;
        }
    }
    return pieces;
}

// Items start to start+length-1 of y as a new array of rank at least 1.
static Array* piece_array(Array* y, int64_t start, int64_t length) {
    int rank = y->rank ? y->rank : 1;
    int32_t shape[MAX_RANK];
    shape[0] = int32_t(length);
    for (int a = 1; a < y->rank; ++a) shape[a] = y->shape[a];
    int64_t n = item_count(y);
    int64_t k = n ? y->atoms / n : item_size(y);
    Array* r = new_array(y->type, length * k, rank, shape);
    if (!r) return nullptr;
    size_t bytes = size_t(k) * atom_size(y->type);
    if (length) std::memcpy(atoms_of(r), atoms_of(y) + size_t(start) * bytes, size_t(length) * bytes);
    return r;
}

static Array* empty_bool_list() { return new_array(BOOL, 0, 1, nullptr); }

// u's monad on each piece, the results opened.
static Array* apply_to_pieces(Array* y, Array* u, const std::vector<Piece>& pieces) {
    Mark m = temp_mark();
    Array* results = new_array(BOXED, int64_t(pieces.size()), 1, nullptr);
    if (!results) return nullptr;
    for (size_t i = 0; i < pieces.size(); ++i) {
        Array* z = apply_monad(piece_array(y, pieces[i].start, pieces[i].length), u);
        if (!z) return keep_result(nullptr, m);
        box_atoms(results)[i] = z;
    }
    return keep_result(open(results, nullptr), m);
}

Array* cut_by_frets(Array* x, Array* y, Array* u, int n) {
    if (!x || !y || !u) return nullptr;
    if (n == 3 || n == -3) n = n > 0 ? 2 : -2;
    Mark m = temp_mark();
    int64_t items = item_count(y);
    if (x->rank == 0) {  // one fret value for every item
        Array* r = new_array(x->type, items, 1, nullptr);
        if (!r) return nullptr;
        size_t size = atom_size(x->type);
        if (!fill_bytes(size_t(items) * size, atoms_of(r), size, atoms_of(x))) return nullptr;
        x = r;
    }
    if (x->atoms != items) return keep_result(signal_error(LENGTH_ERROR), m);  // 1 0 <;.1 'abc'
    Array* f = x->type == BOOL ? x : convert_type(x, BOOL);
    if (!f) return keep_result(nullptr, m);
    if (std::memchr(bool_atoms(f), 1, size_t(items)) == nullptr)
        return keep_result(empty_bool_list(), m);  // no piece: u is not applied
    return keep_result(apply_to_pieces(y, u, pieces_of(bool_atoms(f), items, n)), m);
}

// ---- the fret monads and dyad ----------------------------------------------------------

static inline Array* cut_verb(Array* self) { return function_of(self)->f; }
static inline int cut_kind(Array* self) { return int_atoms(function_of(self)->g)[0]; }

// x u;.n y: frets from the list x; left rank 1.
static Array* fret_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank > 1) return rank_dyad(x, y, self, 1, UNBOUNDED, fret_dyad);
    return cut_by_frets(x, y, cut_verb(self), cut_kind(self));
}

// u;.n y: the frets are the items of y that match its first item (n = 1, -1) or its last
// (n = 2, -2, 3, -3). No items: the empty BOOL list.
static Array* general_fret_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    int64_t items = item_count(y);
    if (items == 0) return empty_bool_list();
    Mark m = temp_mark();
    int n = cut_kind(self);
    Array* fret = piece_array(y, n == 1 || n == -1 ? 0 : items - 1, 1);
    Array* frets = member(y, fret, nullptr);
    return keep_result(cut_by_frets(frets, y, cut_verb(self), n), m);
}

// u;.n y for u one of < , $ {. [ # ] {: and y a BOOL, CHAR or NAME list: the result is
// built from the pieces directly, exactly as u on each piece would give it.
static Array* fast_fret_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank != 1 || !(y->type & (BOOL | CHAR | NAME))) return general_fret_monad(y, self);
    int64_t items = y->atoms;
    if (items == 0) return empty_bool_list();
    Mark m = temp_mark();
    int n = cut_kind(self);
    const uint8_t* a = atoms_of(y);
    uint8_t fret = n == 1 || n == -1 ? a[0] : a[items - 1];
    Array* frets = new_array(BOOL, items, 1, nullptr);  // counted scratch, freed by the pop
    if (!frets) return nullptr;
    uint8_t* f = bool_atoms(frets);
    for (int64_t i = 0; i < items; ++i) f[i] = a[i] == fret;
    std::vector<Piece> pieces = pieces_of(f, items, n == 3 || n == -3 ? (n > 0 ? 2 : -2) : n);
    int64_t q = int64_t(pieces.size()), w = 0;
    for (const Piece& p : pieces) w = p.length > w ? p.length : w;
    uint8_t fill = y->type == BOOL ? 0 : ' ';
    Array* r = nullptr;
    switch (id_of(cut_verb(self))) {
    case ID_TALLY:    // #
    case ID_SHAPE: {  // $
        int32_t shape[2] = {int32_t(q), 1};
        r = new_array(INT, q, id_of(cut_verb(self)) == ID_TALLY ? 1 : 2, shape);
        if (r)
            for (int64_t i = 0; i < q; ++i) int_atoms(r)[i] = int32_t(pieces[size_t(i)].length);
        break;
    }
    case ID_LESS_THAN:  // <
        r = new_array(BOXED, q, 1, nullptr);
        if (!r) break;
        for (int64_t i = 0; i < q; ++i) {
            Array* b = piece_array(y, pieces[size_t(i)].start, pieces[size_t(i)].length);
            if (!b) return keep_result(nullptr, m);
            box_atoms(r)[i] = b;
        }
        break;
    case ID_TAKE:  // {.
    case ID_TAIL:  // {:  an empty piece gives the fill
        r = new_array(y->type, q, 1, nullptr);
        if (!r) break;
        for (int64_t i = 0; i < q; ++i) {
            const Piece& p = pieces[size_t(i)];
            atoms_of(r)[i] = p.length == 0 ? fill : a[id_of(cut_verb(self)) == ID_TAKE ? p.start : p.start + p.length - 1];
        }
        break;
    default: {  // , [ ]: the pieces as rows, padded with fill
        if (q * w > INT32_MAX) return keep_result(signal_error(LIMIT_ERROR), m);
        int32_t shape[2] = {int32_t(q), int32_t(w)};
        r = new_array(y->type, q * w, 2, shape);
        if (!r) break;
        std::memset(atoms_of(r), fill, size_t(q * w));
        for (int64_t i = 0; i < q; ++i) {
            const Piece& p = pieces[size_t(i)];
            std::memcpy(atoms_of(r) + i * w, a + p.start, size_t(p.length));
        }
        break;
    }
    }
    return keep_result(r, m);
}

// ---- subarrays ---------------------------------------------------------------------------

// u on the block of y given by starts and signed lengths, one per axis of y: |length|
// items from the start along each axis (fill past the end), reversed where the length is
// negative. A start that was given negative counts from the end and ends the block there.
static Array* subarray_of(Array* y, const int64_t* given_start, const int64_t* given_length, int k) {
    int r = y->rank;
    std::vector<int64_t> start(size_t(r) + 1), length(size_t(r) + 1);
    std::vector<bool> reversed(size_t(r) + 1);
    for (int a = 0; a < r; ++a) {
        int64_t axis = y->shape[a];
        int64_t s = a < k ? given_start[a] : 0;
        int64_t l = a < k ? given_length[a] : axis;
        int64_t size = l < 0 ? -l : l;
        if (a < k) {
            // a start of 0 on an empty axis gives an empty block there
            bool valid = (s >= -axis && s < axis) || (s == 0 && axis == 0);
            if (!valid) return signal_error(INDEX_ERROR);
            if (s < 0) {
                s = s + axis + 1 - size;  // the block ends at the given position
                if (s < 0 || s >= axis) return signal_error(LENGTH_ERROR);
            }
        }
        start[size_t(a)] = s;
        length[size_t(a)] = size;
        reversed[size_t(a)] = l < 0;
    }
    std::vector<int32_t> shape(size_t(r) + 1);
    int64_t total = 1;
    for (int a = 0; a < r; ++a) {
        if (length[size_t(a)] > INT32_MAX) return signal_error(LIMIT_ERROR);
        shape[size_t(a)] = int32_t(length[size_t(a)]);
        total *= length[size_t(a)];
        if (total > INT32_MAX) return signal_error(LIMIT_ERROR);
    }
    for (int a = 0; a < r; ++a)
        if (!length[size_t(a)]) total = 0;
    Array* block = new_array(y->type, total, r, shape.data());
    if (!block || total == 0) return block;
    size_t size = atom_size(y->type);
    const void* fill = fill_atom(y->type);
    std::vector<int64_t> stride(size_t(r) + 1, 1), digit(size_t(r) + 1, 0);
    for (int a = r - 2; a >= 0; --a) stride[size_t(a)] = stride[size_t(a) + 1] * y->shape[a + 1];
    uint8_t* out = atoms_of(block);
    const uint8_t* in = atoms_of(y);
    for (int64_t p = 0; p < total; ++p) {
        int64_t offset = 0;
        bool inside = true;
        for (int a = 0; a < r; ++a) {
            size_t i = size_t(a);
            int64_t d = reversed[i] ? length[i] - 1 - digit[i] : digit[i];
            int64_t source = start[i] + d;
            if (source >= y->shape[a]) inside = false;
            offset += source * stride[i];
        }
        std::memcpy(out + size_t(p) * size, inside ? in + size_t(offset) * size : fill, size);
        for (int a = r - 1; a >= 0; --a) {
            if (++digit[size_t(a)] < length[size_t(a)]) break;
            digit[size_t(a)] = 0;
        }
    }
    return block;
}

// x u;.0 y: x is a 2-row table of starts and lengths for the leading axes of y; left rank 2.
// rank error: x not a table; length error: not 2 rows, or more columns than y has axes.
static Array* subarray_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank > 2) return rank_dyad(x, y, self, 2, UNBOUNDED, subarray_dyad);
    Mark m = temp_mark();
    Array* t = to_int(x);
    if (!t) return nullptr;
    if (t->rank != 2) return keep_result(signal_error(RANK_ERROR), m);
    int k = t->shape[1];
    if (t->shape[0] != 2 || k > y->rank) return keep_result(signal_error(LENGTH_ERROR), m);
    std::vector<int64_t> starts(size_t(k) + 1), lengths(size_t(k) + 1);
    for (int a = 0; a < k; ++a) {
        starts[size_t(a)] = int_atoms(t)[a];
        lengths[size_t(a)] = int_atoms(t)[k + a];
    }
    Array* block = subarray_of(y, starts.data(), lengths.data(), k);
    return keep_result(apply_monad(block, cut_verb(self)), m);
}

// u;.0 y: u on y reversed along every axis (starts 0, lengths minus the shape).
static Array* subarray_monad(Array* y, Array* self) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    std::vector<int64_t> starts(size_t(y->rank) + 1, 0), lengths(size_t(y->rank) + 1);
    for (int a = 0; a < y->rank; ++a) lengths[size_t(a)] = -int64_t(y->shape[a]);
    Array* block = subarray_of(y, starts.data(), lengths.data(), y->rank);
    return keep_result(apply_monad(block, cut_verb(self)), m);
}

// ---- ;. ------------------------------------------------------------------------------------

// The primitives whose fret monad on a list is built without applying them.
static bool has_fast_fret_monad(Array* u) {
    uint8_t id = id_of(u);
    switch (id) {
    case ID_LESS_THAN: case ID_APPEND: case ID_SHAPE: case ID_TAKE: case ID_LEFT: case ID_TALLY:
    case ID_RIGHT: case ID_TAIL:
        return function_of(u)->monad == row_of_id(id).monad;
    default: return false;
    }
}

// u;.n: the cut of kind n. domain error: u not a verb, n not a noun, not an integer or
// outside -3 to 3; rank error: n not a scalar.
Array* cut(Array* u, Array* n, Array* self) {
    if (!u || !n) return nullptr;
    if (u->type != VERB || !is_noun(n)) return signal_error(DOMAIN_ERROR);
    Mark m = temp_mark();
    Array* v = to_int(n);
    if (!v) return keep_result(nullptr, m);
    if (v->rank != 0) return keep_result(signal_error(RANK_ERROR), m);  // <;.1 2
    int32_t kind = int_atoms(v)[0];
    if (kind < -3 || kind > 3) return keep_result(signal_error(DOMAIN_ERROR), m);
    if (error_pending()) return keep_result(nullptr, m);
    Array* g = scalar_int(kind);
    if (!g) return keep_result(nullptr, m);
    MonadRoutine monad = kind == 0 ? subarray_monad : has_fast_fret_monad(u) ? fast_fret_monad : general_fret_monad;
    DyadRoutine dyad = kind == 0 ? subarray_dyad : fret_dyad;
    Array* r = make_function({.id = ID_CUT, .type = VERB, .monad = monad, .dyad = dyad, .f = u,
                              .g = g, .mrank = UNBOUNDED, .lrank = kind == 0 ? 2 : 1,
                              .rrank = UNBOUNDED});
    return keep_result(r, m);
}

}  // namespace zu
