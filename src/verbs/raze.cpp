// verbs/raze.cpp: raze and link (;), execute and its fallback dyad (".), and the words of
// a text (;:).
// Raze copies the contents of the boxes in one pass when they share a type and a shape
// of items; anything else is joined by append, which brings types and item shapes together.
#include "verbs/raze.h"
#include <algorithm>
#include <cstring>
#include "atomic/atomic.h"
#include "core/array.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "exec/box.h"
#include "exec/parser.h"
#include "exec/rank.h"
#include "verbs/shape.h"
#include "words/words.h"

namespace zu {

// ---- ; --------------------------------------------------------------------------
// The type a right-to-left chain of appends gives contents whose items already agree:
// an empty content takes no part unless everything so far is empty. 0 when two contents
// with atoms have incompatible types.
static uint32_t chain_type(Array** contents, int64_t n) {
    uint32_t t = contents[n - 1]->type;
    bool any_atoms = contents[n - 1]->atoms != 0;
    for (int64_t i = n - 2; i >= 0; --i) {
        Array* c = contents[i];
        if (c->atoms == 0) {
            if (!any_atoms) t = std::max(t, c->type);
        } else if (!any_atoms) {
            t = c->type;
            any_atoms = true;
        } else if (!(t = join_type(c->type, t))) {
            return 0;
        }
    }
    return t;
}

// General join: from the last content, each earlier one appended in front of the result
// so far. Only the running result is kept between steps.
static Array* general_join(Array** contents, int64_t n) {
    Mark m = temp_mark();
    Array* r = contents[n - 1];
    for (int64_t i = n - 2; i >= 0; --i) {
        r = keep_result(append(contents[i], r, nullptr), m);
        if (!r) return nullptr;
    }
    if (r->rank == 0) r = ravel(r, nullptr);  // ; <5 is a one-item list
    return keep_result(r, m);
}

// ; y: the contents of the boxes of y joined item by item in ravel order (a non-boxed or
// empty y gives its ravel); rank unbounded. domain error: contents of incompatible types;
// limit error: a result over 32 bits of atoms.
Array* raze(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->atoms == 0 || y->type != BOXED) return ravel(y, nullptr);
    Array** contents = box_atoms(y);
    int64_t n = y->atoms;
    Array* first = contents[0];
    int rank = 1;
    bool one_type = true;
    for (int64_t i = 0; i < n; ++i) {
        rank = std::max(rank, int(contents[i]->rank));
        one_type &= contents[i]->type == first->type;
    }
    // the items agree when every content is a scalar or list, or every content has the
    // full rank and the item shape of the first
    bool items_agree = true;
    if (rank > 1)
        for (int64_t i = 0; i < n && items_agree; ++i)
            items_agree = contents[i]->rank == rank &&
                          std::equal(first->shape + 1, first->shape + rank, contents[i]->shape + 1);
    if (!items_agree) return general_join(contents, n);
    Mark m = temp_mark();
    uint32_t t = one_type ? first->type : chain_type(contents, n);
    if (!t) return signal_error(DOMAIN_ERROR);  // ; (<1 2) , <'ab'
    int64_t items = 0, atoms = 0;
    for (int64_t i = 0; i < n; ++i) {
        items += rank > 1 ? contents[i]->shape[0] : contents[i]->atoms;
        atoms += contents[i]->atoms;
    }
    if (items > INT32_MAX || atoms > INT32_MAX) return signal_error(LIMIT_ERROR);
    int32_t shape[MAX_RANK];
    shape[0] = int32_t(items);
    std::copy(first->shape + 1, first->shape + rank, shape + 1);
    Array* r = new_array(t, atoms, rank, shape);
    if (!r) return nullptr;
    size_t size = atom_size(t);
    uint8_t* to = atoms_of(r);
    for (int64_t i = 0; i < n; ++i) {
        Array* c = contents[i];
        if (c->atoms == 0) continue;
        if (c->type != t) {
            Mark step = temp_mark();
            Array* converted = to_common_type(c, t);
            if (!converted) return keep_result(nullptr, m);
            std::memcpy(to, atoms_of(converted), size_t(c->atoms) * size);
            if (!has_refs(converted)) pop_to(step);  // boxes made by the conversion stay
        } else {
            std::memcpy(to, atoms_of(c), size_t(c->atoms) * size);
        }
        to += size_t(c->atoms) * size;
    }
    return keep_result(r, m);  // boxes among the contents get entries of their own
}

// x ; y: (< x) , y when y is a non-empty boxed array, else (< x) , < y; ranks unbounded.
// Errors are those of append (a boxed table y whose rows cannot take another box).
Array* link(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    Array* left = box(x, nullptr);
    Array* right = (y->type & (BOXED | BOXFILL)) && y->atoms ? y : box(y, nullptr);
    return keep_result(append(left, right, nullptr), m);
}

// y as a character list: y itself when it is one, else a copy of its atoms (an empty
// list of another type, or one character).
static Array* as_char_list(Array* y) {
    if (y->type == CHAR && y->rank == 1) return y;
    Array* line = new_array(CHAR, y->atoms, 1, nullptr);
    if (line) std::memcpy(char_atoms(line), atoms_of(y), size_t(y->atoms));
    return line;
}

// ---- ". -----------------------------------------------------------------------------
// ". y: the value of the sentence y; rank 1. An empty sentence gives an empty list, an
// assignment its value; a table is executed row by row. domain error: y neither
// characters nor empty; syntax error: the value is a verb, adverb or conjunction.
// Errors of the sentence are reported as they happen and give null.
Array* execute(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 1) return rank_monad(y, self, 1, execute);  // the rows of a table
    if (y->atoms && y->type != CHAR) return signal_error(DOMAIN_ERROR);  // ". 1 2
    Mark m = temp_mark();
    Array* line = as_char_list(y);
    if (!line) return nullptr;
    Array* value = parse(tokenize(form_words(line), line));
    assignment_last = false;
    if (!value) return keep_result(nullptr, m);
    if (value->type == MARK) {
        pop_to(m);
        return empty;
    }
    if (!(value->type & NOUN)) return keep_result(signal_error(SYNTAX_ERROR), m);  // ". '+'
    return keep_result(value, m);
}

// x ". y: the value of the sentence y, or when it fails the value of the sentence x;
// ranks 1 and 1. The failure of y is never reported and leaves no error pending; an
// interrupt while y runs is not a failure to recover from: it ends the line as "break".
Array* execute_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank > 1 || y->rank > 1) return rank_dyad(x, y, self, 1, 1, execute_dyad);
    Mark m = temp_mark();
    bool reports = report_errors;
    report_errors = false;
    Array* value = execute(y, nullptr);
    int failure = pending_error;
    clear_error();
    report_errors = reports;
    if (value) return keep_result(value, m);
    pop_to(m);
    if (failure == BREAK) return signal_error(BREAK);
    return execute(x, nullptr);
}

// ---- ;: ---------------------------------------------------------------------------
// ;: y: the words of the text y as a list of boxed character lists, a final comment
// included; rank 1. domain error: y neither characters nor empty; open quote.
Array* word_list(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 1) return rank_monad(y, self, 1, word_list);
    if (y->atoms && y->type != CHAR) return signal_error(DOMAIN_ERROR);
    Mark m = temp_mark();
    Array* line = as_char_list(y);
    if (!line) return nullptr;
    Array* words = form_words(line);
    if (!words) return keep_result(nullptr, m);
    int32_t count = int_atoms(words)[0];
    int64_t n = count < 0 ? -int64_t(count) : count;
    Array* r = new_array(BOXED, n, 1, nullptr);
    if (!r) return keep_result(nullptr, m);
    const int32_t* pairs = int_atoms(words) + 1;
    for (int64_t k = 0; k < n; ++k) {
        Array* word = string_noun(pairs[2 * k + 1], char_atoms(line) + pairs[2 * k]);
        if (!word) return keep_result(nullptr, m);
        box_atoms(r)[k] = word;
    }
    return keep_result(r, m);
}

}  // namespace zu
