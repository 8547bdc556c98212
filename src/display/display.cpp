// display/display.cpp: the default format of nouns (numbers in the language's notation,
// right-aligned in columns), printing character arrays plane by plane, and showing results.
// Every atom is formatted once into a fixed slot; each result is allocated once.
#include "display/display.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include "atomic/atomic.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/atomic_rep.h"
#include "display/linear.h"
#include "display/output.h"
#include "display/record.h"
#include "exec/names.h"

namespace zu {

DisplaySettings display_settings;

static Array* show_atomic_form(Array* v, Array*) { return atomic_form(v); }
static Array* show_boxed_form(Array* v, Array*) { return boxed_form(v); }
const RepresentationBuilder representation_builders[6] = {
    nullptr, show_atomic_form, show_boxed_form, record_form, tree_form, linear_form,
};

bool init_display() {
    if (display_settings.forms) return true;
    Array* forms = new_array(INT, 1, 1, nullptr);
    if (!forms) return false;
    int_atoms(forms)[0] = 2;
    forms->count = PERMANENT;
    display_settings.forms = forms;
    return true;
}

void set_print_precision(int digits) { display_settings.precision = digits; }

// ---- atom formatters -------------------------------------------------------------
// Slot sizes: the longest text of each type plus one byte, which holds the text's length.
constexpr int BOOL_SLOT = 2;
constexpr int INT_SLOT = 12;
constexpr int FLOAT_SLOT = 29;
constexpr int COMPLEX_SLOT = 58;

int format_bool_atom(const uint8_t* atom, char* slot) {
    slot[0] = *atom ? '1' : '0';  // any non-zero byte shows as 1
    return 1;
}

int format_int_atom(const uint8_t* atom, char* slot) {
    int32_t v;
    std::memcpy(&v, atom, 4);
    char digits[12];
    int n = 0;
    uint32_t u = v < 0 ? 0u - uint32_t(v) : uint32_t(v);  // -2147483648 has no positive int
    do {
        digits[n++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    int length = 0;
    if (v < 0) slot[length++] = '_';
    while (n) slot[length++] = digits[--n];
    return length;
}

// Precision 1 to 20 keeps the general conversion within 28 characters: a sign, 20 digits,
// a point and a four-character exponent, or a fixed form of at most 26.
static int precision_in_force() { return std::clamp(display_settings.precision, 1, 20); }

int format_float_text(double v, char* text) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    if ((bits >> 32) == 0) {  // +0 or a positive subnormal below 2^-1042
        text[0] = '0';
        return 1;
    }
    if (std::isnan(v)) {
        std::memcpy(text, "_.", 2);
        return 2;
    }
    if (std::isinf(v)) {
        if (v > 0) {
            text[0] = '_';
            return 1;
        }
        std::memcpy(text, "__", 2);
        return 2;
    }
    // The printf-style general conversion: P significant digits, exponent form when the
    // decimal exponent is below -4 or at least P, trailing zeros and point removed.
    char raw[48];
    std::to_chars_result done =
        std::to_chars(raw, raw + sizeof raw, v, std::chars_format::general, precision_in_force());
    int n = done.ec == std::errc() ? int(done.ptr - raw) : 0;
    int i = 0, length = 0;
    if (n && raw[0] == '-') {
        text[length++] = '_';
        i = 1;
    } else if (n && raw[0] == '+') {
        i = 1;
    }
    for (; i < n; ++i) {
        if (raw[i] != 'e') {
            text[length++] = raw[i];
            continue;
        }
        // exponent: _ for a minus sign; no plus sign and no leading zeros
        text[length++] = 'e';
        ++i;
        if (i < n && raw[i] == '-') {
            text[length++] = '_';
            ++i;
        }
        while (i < n && (raw[i] == '+' || raw[i] == '0')) ++i;
        if (i == n) text[length++] = '0';
        for (; i < n; ++i) text[length++] = raw[i];
        break;
    }
    return length;
}

int format_float_atom(const uint8_t* atom, char* slot) {
    double v;
    std::memcpy(&v, atom, 8);
    return format_float_text(v, slot);
}

int format_complex_atom(const uint8_t* atom, char* slot) {
    Complex z;
    std::memcpy(&z, atom, 16);
    int length = format_float_text(z.re, slot);
    uint64_t bits;
    std::memcpy(&bits, &z.im, 8);
    if ((bits >> 32) == 0) return length;  // imaginary part +0 (or a positive subnormal)
    slot[length++] = 'j';
    return length + format_float_text(z.im, slot + length);
}

// ---- format_numeric_table --------------------------------------------------------

// The product of the first n axes, held at INT64_MAX: an array without atoms may have
// leading axes whose product does not fit.
static int64_t saturated_product(int64_t n, const int32_t* lengths) {
    int64_t p = 1;
    for (int64_t i = 0; i < n; ++i) {
        if (lengths[i] == 0) return 0;
        if (__builtin_mul_overflow(p, int64_t(lengths[i]), &p)) p = INT64_MAX;
    }
    return p;
}

// The shape of y with its last axis replaced by width; a scalar becomes a list.
static Array* new_text_array(Array* y, int64_t width) {
    if (width > INT32_MAX) return signal_error(WS_FULL);
    int64_t rank = y->rank ? y->rank : 1;
    int64_t rows = saturated_product(y->rank - 1, y->shape);  // 1 for a scalar or a list
    if (rows && width > INT32_MAX / rows) return signal_error(WS_FULL);
    Array* r = new_array(CHAR, rows * width, rank, y->shape);
    if (!r) return nullptr;
    r->shape[rank - 1] = int32_t(width);
    return r;
}

// BOOL atoms are one character each: the line is the digits with single blanks between.
static Array* format_bool_table(Array* y) {
    int64_t c = y->rank ? y->shape[y->rank - 1] : 1;
    Array* r = new_text_array(y, 2 * c - 1);
    if (!r) return nullptr;
    char* out = char_atoms(r);
    std::memset(out, ' ', size_t(r->atoms));
    const uint8_t* in = bool_atoms(y);
    int64_t w = 2 * c - 1;
    int64_t rows = y->atoms / c;
    for (int64_t i = 0; i < rows; ++i, in += c, out += w)
        for (int64_t k = 0; k < c; ++k) out[2 * k] = in[k] ? '1' : '0';
    return r;
}

Array* format_numeric_table(Array* y, int slot_size, AtomFormatter formatter) {
    if (!y) return nullptr;
    if (y->atoms == 0) return new_text_array(y, y->rank ? y->shape[y->rank - 1] : 0);
    if (y->type == BOOL) return format_bool_table(y);
    Mark m = temp_mark();
    int64_t c = y->rank ? y->shape[y->rank - 1] : 1;
    int64_t rows = y->atoms / c;
    // The slots: raw bytes in an array of 8-byte words, so that the TempStack owns them.
    int64_t scratch_bytes = int64_t(y->atoms) * slot_size;
    Array* scratch = new_array(FLOAT, (scratch_bytes + 7) / 8, 1, nullptr);
    Array* widths = new_array(INT, c, 1, nullptr);
    if (!scratch || !widths) return keep_result(nullptr, m);
    char* slots = reinterpret_cast<char*>(atoms_of(scratch));
    int32_t* width = int_atoms(widths);
    std::fill(width, width + c, 1);
    const uint8_t* atom = atoms_of(y);
    size_t size = atom_size(y->type);
    char* slot = slots;
    int64_t formatted = 0;
    for (int64_t i = 0; i < rows; ++i) {
        for (int64_t k = 0; k < c; ++k, atom += size, slot += slot_size) {
            if ((++formatted & 0xFFFF) == 0 && !poll_break()) return keep_result(nullptr, m);
            int length = formatter(atom, slot);
            slot[slot_size - 1] = char(length);
            width[k] = std::max(width[k], int32_t(length));
        }
    }
    int64_t w = c - 1;  // the blanks between columns
    for (int64_t k = 0; k < c; ++k) w += width[k];
    Array* r = new_text_array(y, w);
    if (!r) return keep_result(nullptr, m);
    char* out = char_atoms(r);
    std::memset(out, ' ', size_t(r->atoms));
    slot = slots;
    for (int64_t i = 0; i < rows; ++i, out += w) {
        int64_t end = 0;  // where the text of column k ends: right-aligned in its column
        for (int64_t k = 0; k < c; ++k, slot += slot_size) {
            end += width[k];
            int length = uint8_t(slot[slot_size - 1]);
            std::memcpy(out + end - length, slot, size_t(length));
            end += 1;
        }
    }
    return keep_result(r, m);
}

// ---- format_default --------------------------------------------------------------

// The BOXED array of the contents of a BOXFILL array (the fills are not shown).
static Array* contents_of_boxfill(Array* y) {
    Array* r = new_array(BOXED, y->atoms, y->rank, y->shape);
    if (!r) return nullptr;
    Array** in = box_atoms(y);
    Array** out = box_atoms(r);
    for (int32_t i = 0; i < y->atoms; ++i) out[i] = in[2 * i + 1];
    return r;
}

// The empty CHAR array shown for a noun without atoms: the shape of y, but a table with
// no rows and no columns (its leading axes kept) for a boxed y.
static Array* empty_text(Array* y) {
    bool boxes = y->type & (BOXED | BOXFILL);
    int64_t rank = boxes ? std::max(y->rank, 2) : y->rank;
    Array* r = new_array(CHAR, 0, rank, nullptr);
    if (!r) return nullptr;
    int64_t lead = rank - y->rank;  // 0, or the axes added to a boxed scalar or list
    for (int64_t i = 0; i < rank; ++i) r->shape[i] = i < lead ? 0 : y->shape[i - lead];
    if (boxes) r->shape[rank - 1] = r->shape[rank - 2] = 0;
    return r;
}

Array* format_default(Array* y) {
    if (!y) return nullptr;
    if (!is_noun(y)) return nullptr;  // no text for other types, and no error
    if (y->atoms == 0) return empty_text(y);
    switch (y->type) {
    case CHAR: return copy_array(y);
    case BOOL: return format_numeric_table(y, BOOL_SLOT, format_bool_atom);
    case INT: return format_numeric_table(y, INT_SLOT, format_int_atom);
    case FLOAT: return format_numeric_table(y, FLOAT_SLOT, format_float_atom);
    case COMPLEX: return format_numeric_table(y, COMPLEX_SLOT, format_complex_atom);
    case BOXED: return format_boxed(y);
    case BOXFILL: {
        Mark m = temp_mark();
        return keep_result(format_boxed(contents_of_boxfill(y)), m);
    }
    default: return nullptr;
    }
}

// ---- printing --------------------------------------------------------------------

int64_t empty_lines_before(int64_t lead_rank, const int32_t* lead, int64_t rows, int64_t plane) {
    int64_t k = plane * rows;  // the rows written before this plane
    int64_t gaps = 0;
    int64_t product = rows;
    for (int64_t a = lead_rank - 1; a >= 1; --a) {
        if (k % product) return gaps;  // a larger product, a multiple of this one, cannot divide
        ++gaps;
        product *= lead[a];
    }
    if (k % product == 0) ++gaps;
    return gaps;
}

static int64_t gap_before(const Array* t, int64_t plane) {
    return empty_lines_before(t->rank - 2, t->shape, t->shape[t->rank - 2], plane);
}

// The layout of a character array: p planes of r rows of c characters.
namespace {
struct TableLayout {
    int64_t planes, rows, columns;
};
}  // namespace
static TableLayout layout_of(const Array* t) {
    TableLayout l{1, 1, 1};
    if (t->rank >= 1) l.columns = t->shape[t->rank - 1];
    if (t->rank >= 2) l.rows = t->shape[t->rank - 2];
    if (t->rank >= 3) l.planes = saturated_product(t->rank - 2, t->shape);
    return l;
}

bool print_table(Array* t) {
    if (!t || t->type != CHAR) return false;
    TableLayout l = layout_of(t);
    if (l.rows == 0) return !error_pending();
    const char* row = char_atoms(t);
    for (int64_t p = 0; p < l.planes; ++p) {
        if (p) {
            for (int64_t g = gap_before(t, p); g > 0; --g) write_text("\n");
        }
        for (int64_t i = 0; i < l.rows; ++i, row += l.columns) {
            write_counted(l.columns, row);
            if (poll_interrupt()) return false;
        }
    }
    return true;
}

Array* to_table(Array* t) {
    if (!t) return nullptr;
    if (t->type != CHAR) return signal_error(DOMAIN_ERROR);
    if (t->rank == 2) return t;
    TableLayout l = layout_of(t);
    int64_t lines;
    if (__builtin_mul_overflow(l.planes, l.rows, &lines) || lines > INT32_MAX)
        return signal_error(WS_FULL);
    if (t->rank >= 3 && lines)
        for (int64_t p = 1; p < l.planes; ++p) lines += gap_before(t, p);
    if (lines > INT32_MAX || (lines && l.columns > INT32_MAX / lines)) return signal_error(WS_FULL);
    int32_t shape[2] = {int32_t(lines), int32_t(l.columns)};
    Array* r = new_array(CHAR, lines * l.columns, 2, shape);
    if (!r) return nullptr;
    if (t->rank < 3) {
        std::memcpy(char_atoms(r), char_atoms(t), size_t(t->atoms));
        return r;
    }
    char* out = char_atoms(r);
    const char* in = char_atoms(t);
    size_t plane_bytes = size_t(l.rows * l.columns);
    if (!lines) return r;
    for (int64_t p = 0; p < l.planes; ++p) {
        if (p) {
            size_t gap = size_t(gap_before(t, p) * l.columns);  // empty lines are blank rows
            std::memset(out, ' ', gap);
            out += gap;
        }
        std::memcpy(out, in, plane_bytes);
        out += plane_bytes;
        in += plane_bytes;
    }
    return r;
}

// ---- display_result --------------------------------------------------------------

// Shows a noun (false for null), for a UTF-8 terminal when the output goes to one.
static bool print_noun(Array* v) {
    if (v && display_settings.utf8 && (v->type & (BOXED | BOXFILL)) && v->atoms) return print_boxed_for_terminal(v);
    return print_table(format_default(v));
}

static bool is_letter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A named reference: ~ applied to a character list that holds the name.
static bool is_name_reference(Array* v) {
    FunctionRecord* r = function_of(v);
    return r->id == ID_NAMED && r->f && (r->f->type & (CHAR | NAME));
}

// Shows a verb, adverb or conjunction in each form of display_settings.forms, in order.
static bool display_entity(Array* v) {
    Array* name = nullptr;
    if (is_name_reference(v)) {
        Array* text = function_of(v)->f;
        if (text->atoms && is_letter(atoms_of(text)[0])) {
            Array* key = new_array(NAME, text->atoms, 1, nullptr);
            if (!key) return false;
            std::memcpy(atoms_of(key), atoms_of(text), size_t(text->atoms));
            Array* value = value_of(key);
            if (!value) {
                signal_error(VALUE_ERROR);
                return false;
            }
            name = text;
            if (is_noun(value)) return print_noun(value);
            v = value;
        }
    }
    static const int32_t standard_forms[1] = {2};
    const int32_t* codes = standard_forms;
    int64_t count = 1;
    if (display_settings.forms) {
        Array* forms = to_int(display_settings.forms);
        if (!forms) return false;
        codes = int_atoms(forms);
        count = forms->atoms;
    }
    for (int64_t i = 0; i < count; ++i) {
        int32_t code = codes[i];
        if (code < 1 || code > 5) {
            signal_error(INDEX_ERROR);
            return false;
        }
        if (!print_noun(representation_builders[code](v, name))) return false;
    }
    return true;
}

Array* display_result(Array* v) {
    if (!v) return nullptr;
    Mark m = temp_mark();
    bool shown = true;
    if (is_noun(v)) {
        shown = print_noun(v);
    } else if (is_part_of_speech(v)) {
        shown = display_entity(v);
    }
    pop_to(m);  // v was made before the mark, so it stays
    return shown ? v : nullptr;
}

}  // namespace zu
