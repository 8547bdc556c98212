// display/format.cpp: the format verb ": : its monad is the default format of the display,
// its dyad writes each number of y in a field described by x (width, decimals, fixed or
// exponent form) and joins the fields into one character list. Every field is converted
// by a printf-style conversion into a scratch area, then rewritten in the language's notation.
#include "display/format.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include "atomic/atomic.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/display.h"
#include "exec/rank.h"

namespace zu {

// ---- ": y ------------------------------------------------------------------------

// ": y: the default format of any noun (a character array whose last axis is a line);
// rank unbounded. A character y gives a copy of itself.
Array* format_verb(Array* y, Array* self) {
    if (!y) return nullptr;
    if (!is_noun(y)) return signal_error(DOMAIN_ERROR);
    return format_default(y);
}

Array* format_at_precision(Array* y, int digits) {
    if (!y) return nullptr;
    set_print_precision(digits);
    Array* z = format_verb(y, nullptr);
    set_print_precision(6);  // the standard precision, not the one in force before
    return z;
}

// ---- x ": y ----------------------------------------------------------------------

// A field code x = w.d: w the width (0 for free width), d the decimals, and the notation
// (exponent when x is negative, negative zero included).
struct FieldCode {
    int width;
    int decimals;
    bool exponent;
};

// Decodes one code: k = the tolerant floor of 10 times |x|, w = k / 10, d = k mod 10.
// limit error: |x| of 500 or more (the field must fit the scratch area).
static bool decode_code(double x, FieldCode* code) {
    double a = std::fabs(x) * 10;
    if (!(a < 6000)) {  // NaN and the infinities too
        signal_error(LIMIT_ERROR);
        return false;
    }
    int64_t k = int64_t(tolerant_floor(a));
    if (k >= 5000) {
        signal_error(LIMIT_ERROR);
        return false;
    }
    code->width = int(k / 10);
    code->decimals = int(k % 10);
    code->exponent = std::signbit(x);
    return true;
}

// Scratch space of one field: below 500 characters for any width and the widest fixed
// conversion of the largest double (309 digits, a sign, a point and 9 decimals).
constexpr int FIELD_SCRATCH = 512;

// The converted text of v for one code, before its rewriting.
static int convert_field(double v, const FieldCode& c, char* text) {
    int n;
    if (c.exponent) n = std::snprintf(text, FIELD_SCRATCH, " %- *.*e", c.width - 1, c.decimals, v);
    else if (c.width) n = std::snprintf(text, FIELD_SCRATCH, "%*.*f", c.width, c.decimals, v);
    else n = std::snprintf(text, FIELD_SCRATCH, " %.*f", c.decimals, v);
    return n < 0 ? 0 : n >= FIELD_SCRATCH ? FIELD_SCRATCH - 1 : n;
}

// Rewrites the converted text of one field of width w (0: free width) into out in the
// language's notation; returns its length. Leading blanks stay; - becomes _; an infinity or
// NaN becomes _ __ or _. at the right end of the field; a number that starts with a point
// gets a 0 before it; the exponent loses its + sign and its leading zeros; an exponent
// field is padded with blanks on the right back to w.
static int fix_field(int w, double v, const char* text, int n, char* out) {
    int i = 0, length = 0;
    while (i < n && text[i] == ' ') out[length++] = text[i++];
    if (std::isnan(v) || std::isinf(v)) {
        const char* symbol = std::isnan(v) ? "_." : v > 0 ? "_" : "__";
        int s = int(std::strlen(symbol));
        if (w > 1) {
            std::memset(out, ' ', size_t(w));
            std::memcpy(out + w - s, symbol, size_t(s));
            return w;
        }
        length = w == 0 && i > 0 ? 1 : 0;  // free width: the template's leading blank
        if (length) out[0] = ' ';
        std::memcpy(out + length, symbol, size_t(s));
        return length + s;
    }
    if (i < n && text[i] == '-') {
        out[length++] = '_';
        ++i;
    }
    if (i < n && text[i] == '.') out[length++] = '0';  // .5 reads 0.5
    for (; i < n; ++i) {
        if (text[i] != 'e') {
            out[length++] = text[i];
            continue;
        }
        out[length++] = 'e';
        ++i;
        if (i < n && text[i] == '-') {
            out[length++] = '_';
            ++i;
        }
        while (i < n && (text[i] == '+' || text[i] == '0')) ++i;
        if (i == n || text[i] == ' ') out[length++] = '0';  // an exponent of zeros keeps one
        for (; i < n && text[i] != ' '; ++i) out[length++] = text[i];
        break;  // the left-justified conversion's trailing blanks are restored below
    }
    while (length < w) out[length++] = ' ';
    return length;
}

// The growing result of the dyad: a CHAR list whose capacity doubles when it is full.
struct TextBuffer {
    Array* list = nullptr;
    int64_t used = 0;
};

static bool append_text(TextBuffer& b, const char* text, int64_t n) {
    if (n == 0) return true;
    int64_t capacity = b.list ? b.list->atoms : 0;
    if (b.used + n > capacity) {
        int64_t wanted = b.used + n;
        if (wanted > INT32_MAX) {
            signal_error(LIMIT_ERROR);
            return false;
        }
        int64_t grown = capacity * 2 > wanted ? capacity * 2 : wanted;
        if (grown < 64) grown = 64;
        if (grown > INT32_MAX) grown = INT32_MAX;
        Array* list = new_array(CHAR, grown, 1, nullptr);
        if (!list) return false;
        if (b.used) std::memcpy(char_atoms(list), char_atoms(b.list), size_t(b.used));
        b.list = list;
    }
    std::memcpy(char_atoms(b.list) + b.used, text, size_t(n));
    b.used += n;
    return true;
}

// The atoms of y as doubles: booleans and integers converted, a complex atom's real part.
static double number_at(Array* y, int64_t i) {
    switch (y->type) {
    case BOOL: return bool_atoms(y)[i];
    case INT: return int_atoms(y)[i];
    case FLOAT: return float_atoms(y)[i];
    default: return complex_atoms(y)[i].re;
    }
}

// x ": y: each number of y written in the field that the matching code of x describes,
// the fields joined into one CHAR list; ranks 1 and 1 (tables format row by row).
// length error: atom counts that differ with neither of them 1; domain error: y not
// numeric, x not convertible to FLOAT; limit error: a code of magnitude 500 or more.
Array* format_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (x->rank > 1 || y->rank > 1) return rank_dyad(x, y, self, 1, 1, format_dyad);
    int64_t nx = x->atoms, ny = y->atoms;
    if (nx != ny && nx != 1 && ny != 1) return signal_error(LENGTH_ERROR);  // 1 2 ": 1 2 3
    int64_t fields = nx == 0 || ny == 0 ? 0 : nx > ny ? nx : ny;
    if (ny && !(y->type & NUMERIC)) return signal_error(DOMAIN_ERROR);  // 5 ": 'a'
    Mark m = temp_mark();
    Array* codes = convert_or_fail(x, FLOAT);
    if (!codes) return keep_result(nullptr, m);
    TextBuffer buffer;
    FieldCode code{};
    char text[FIELD_SCRATCH], field[FIELD_SCRATCH + 8];
    for (int64_t i = 0; i < fields; ++i) {
        if ((nx > 1 || i == 0) && !decode_code(float_atoms(codes)[nx > 1 ? i : 0], &code))
            return keep_result(nullptr, m);
        double v = number_at(y, ny > 1 ? i : 0);
        int n = convert_field(v, code, text);
        int length = fix_field(code.width, v, text, n, field);
        const char* start = field;
        // the first free-width fixed field: no blank before it
        if (i == 0 && !code.exponent && code.width == 0 && length && field[0] == ' ') {
            ++start;
            --length;
        }
        if (code.width > 0 && length > code.width) {  // too long for its field
            std::memset(field, '*', size_t(code.width));
            start = field;
            length = code.width;
        }
        if (!append_text(buffer, start, length)) return keep_result(nullptr, m);
    }
    Array* r = new_array(CHAR, buffer.used, 1, nullptr);
    if (!r) return keep_result(nullptr, m);
    if (buffer.used) std::memcpy(char_atoms(r), char_atoms(buffer.list), size_t(buffer.used));
    return keep_result(r, m);
}

}  // namespace zu
