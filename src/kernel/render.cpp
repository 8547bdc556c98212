// kernel/render.cpp: UTF-8 text and HTML tables of results for the notebook. The HTML
// of a noun is built from its atoms (numbers in the language's notation, through the
// display's own atom formatters) and, for the contents of boxes, from its default format.
#include "kernel/render.h"
#include <cstdint>
#include <new>
#include "core/errors.h"
#include "core/memory.h"
#include "display/display.h"

namespace zu::kernel {

namespace {

// The OEM character set from 0xB0 to 0xDF: shades, box drawing and blocks.
const uint16_t line_drawing[48] = {
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
};

void append_code_point(std::string* out, uint32_t u) {  // three bytes: U+0800 to U+FFFF
    out->push_back(char(0xE0 | (u >> 12)));
    out->push_back(char(0x80 | ((u >> 6) & 0x3F)));
    out->push_back(char(0x80 | (u & 0x3F)));
}

// The length of a well-formed UTF-8 sequence of three or four bytes at s, else 0.
size_t long_sequence(std::string_view s) {
    auto lead = static_cast<unsigned char>(s[0]);
    size_t n = lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (!n || s.size() < n) return 0;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
    auto second = static_cast<unsigned char>(s[1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
        return 0;  // overlong, a surrogate, or past U+10FFFF
    return n;
}

constexpr size_t HTML_LIMIT = 1 << 20;  // bytes of HTML worth sending for one result
constexpr int BOX_DEPTH_LIMIT = 32;     // boxes within boxes drawn as nested tables

const char* const table_style = "border-collapse:collapse;margin:2px 0";
const char* const number_style = "border:1px solid #d0d0d0;padding:1px 6px;text-align:right;font-family:monospace";
const char* const box_style = "border:1px solid #606060;padding:2px 4px;vertical-align:top;text-align:left";

void append_escaped(std::string* out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': *out += "&amp;"; break;
            case '<': *out += "&lt;"; break;
            case '>': *out += "&gt;"; break;
            case '"': *out += "&quot;"; break;
            default: *out += c;
        }
    }
}

struct Formatter {
    int slot;
    AtomFormatter format;
};

Formatter formatter_of(uint32_t type) {
    switch (type) {
        case BOOL: return {2, format_bool_atom};
        case INT: return {12, format_int_atom};
        case FLOAT: return {29, format_float_atom};
        default: return {58, format_complex_atom};
    }
}

// The planes of a numeric array of rank 2 or more, one table each.
bool numeric_tables(Array* v, std::string* out) {
    Formatter f = formatter_of(v->type);
    int64_t columns = v->shape[v->rank - 1], rows = v->shape[v->rank - 2];
    int64_t planes = rows && columns ? v->atoms / (rows * columns) : 0;
    size_t size = atom_size(v->type);
    const uint8_t* atom = atoms_of(v);
    char slot[64];
    for (int64_t p = 0; p < planes; ++p) {
        *out += std::string("<table style=\"") + table_style + "\">";
        for (int64_t r = 0; r < rows; ++r) {
            *out += "<tr>";
            for (int64_t c = 0; c < columns; ++c, atom += size) {
                int n = f.format(atom, slot);
                *out += std::string("<td style=\"") + number_style + "\">";
                append_escaped(out, std::string_view(slot, size_t(n)));
                *out += "</td>";
            }
            *out += "</tr>";
            if (out->size() > HTML_LIMIT) return false;
        }
        *out += "</table>";
    }
    return true;
}

// A noun as preformatted lines of its default format.
bool preformatted(Array* v, std::string* out) {
    Mark m = temp_mark();
    Array* table = to_table(format_default(v));
    if (!table) return pop_to(m), false;
    int64_t rows = table->shape[0], width = table->shape[1];
    *out += "<pre style=\"margin:0\">";
    for (int64_t r = 0; r < rows; ++r) {
        if (r) *out += '\n';
        append_escaped(out, unicode_text(std::string_view(char_atoms(table) + r * width, size_t(width))));
    }
    *out += "</pre>";
    pop_to(m);
    return out->size() <= HTML_LIMIT;
}

bool boxed_tables(Array* v, std::string* out, int depth);

// The contents of one box: nested tables for boxes and numeric tables, lines otherwise.
bool box_contents(Array* v, std::string* out, int depth) {
    if (v->type == BOXED && v->atoms) return boxed_tables(v, out, depth + 1);
    if ((v->type & (BOOL | INT | FLOAT | COMPLEX)) && v->rank >= 2 && v->atoms) return numeric_tables(v, out);
    return preformatted(v, out);
}

// A boxed array: its planes as tables of cells (a scalar or a list is one row).
bool boxed_tables(Array* v, std::string* out, int depth) {
    if (depth > BOX_DEPTH_LIMIT) return false;
    int64_t columns = v->rank ? v->shape[v->rank - 1] : 1;
    int64_t rows = v->rank >= 2 ? v->shape[v->rank - 2] : 1;
    int64_t planes = rows && columns ? v->atoms / (rows * columns) : 0;
    Array** box = box_atoms(v);
    for (int64_t p = 0; p < planes; ++p) {
        *out += std::string("<table style=\"") + table_style + "\">";
        for (int64_t r = 0; r < rows; ++r) {
            *out += "<tr>";
            for (int64_t c = 0; c < columns; ++c) {
                *out += std::string("<td style=\"") + box_style + "\">";
                if (!box_contents(*box++, out, depth)) return false;
                *out += "</td>";
            }
            *out += "</tr>";
        }
        *out += "</table>";
    }
    return out->size() <= HTML_LIMIT;
}

}  // namespace

std::string unicode_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (size_t i = 0; i < bytes.size();) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out += char(c);
            ++i;
        } else if (size_t n = long_sequence(bytes.substr(i))) {
            out.append(bytes.data() + i, n);
            i += n;
        } else {
            append_code_point(&out, c >= 0xB0 && c <= 0xDF ? line_drawing[c - 0xB0] : 0xFFFD);
            ++i;
        }
    }
    return out;
}

std::string html_of(Array* v) {
    if (!is_noun(v) || !v->atoms) return "";
    bool boxed = v->type == BOXED;
    bool table = (v->type & (BOOL | INT | FLOAT | COMPLEX | CHAR)) && v->rank >= 2;
    if (!boxed && !table) return "";
    bool was_pending = error_pending(), reports = report_errors;
    report_errors = false;  // a failure here only leaves the result without its HTML
    Mark m = temp_mark();
    std::string out;
    bool ok = false;
    try {
        ok = boxed ? boxed_tables(v, &out, 0) : v->type == CHAR ? preformatted(v, &out) : numeric_tables(v, &out);
    } catch (const std::bad_alloc&) {  // too large to send anyway
        pop_to(m);
    }
    report_errors = reports;
    if (!was_pending) clear_error();
    return ok ? out : "";
}

std::string base64(std::string_view bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

}  // namespace zu::kernel
