// display/terminal.cpp: what a terminal that shows UTF-8 is sent. Text that is valid UTF-8
// passes as it is; every other byte above 127 is shown as its code page 437 character
// (the box-drawing bytes among them become the Unicode frames). Boxed nouns are drawn
// with the Unicode frames and their cells measured in display columns, so that text with
// multi-byte characters stays aligned. The arrays themselves keep their bytes.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#include "core/errors.h"
#include "core/memory.h"
#include "display/display.h"
#include "display/output.h"
#include "exec/names.h"

namespace zu {

// Code page 437 from 0x80 to 0xFF.
static const uint16_t code_page_437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The length (2 to 4) of the valid UTF-8 sequence at p, with its code point; 0 if none.
static int sequence_at(const uint8_t* p, int64_t n, uint32_t* code) {
    uint8_t c = p[0];
    int length;
    uint32_t v, least;
    if (c >= 0xC2 && c <= 0xDF) length = 2, v = c & 0x1F, least = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) length = 3, v = c & 0x0F, least = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) length = 4, v = c & 0x07, least = 0x10000;
    else return 0;
    if (n < length) return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (p[i] & 0x3F);
    }
    if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *code = v;
    return length;
}

// Columns a code point takes: none for combining marks and zero-width characters, two for
// the wide characters of East Asian scripts and emoji, else one.
static int columns_of_code(uint32_t c) {
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
        (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0x200B && c <= 0x200F))
        return 0;
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
        (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
        (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD))
        return 2;
    return 1;
}

static void append_code(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// The horizontal line followed by a corner, a junction or a vertical line is, as a pair
// of bytes, also a letter of Latin Extended-A (0xC4 0xBF is U+013F); a frame is far the
// likelier, so such a pair in the text of a drawn table is read as frames.
static bool is_frame_pair(const uint8_t* p) {
    const unsigned char* c = display_settings.box_chars;
    return p[0] == c[10] && (p[1] == c[2] || p[1] == c[5] || p[1] == c[9]);
}

void append_terminal_text(std::string& out, const char* bytes, int64_t length) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
    for (int64_t i = 0; i < length;) {
        uint32_t code;
        int n = p[i] < 0x80 ? 0 : sequence_at(p + i, length - i, &code);
        if (n == 2 && is_frame_pair(p + i)) n = 0;
        if (n) {
            out.append(bytes + i, size_t(n));
            i += n;
        } else if (p[i] < 0x80) {
            out.push_back(bytes[i++]);
        } else {
            append_code(out, code_page_437[p[i++] - 0x80]);
        }
    }
}

int64_t terminal_cut(const char* bytes, int64_t length, int64_t at) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
    for (int64_t back = 1; back <= 3 && at - back >= 0; ++back) {
        uint32_t code;
        int n = sequence_at(p + at - back, length - (at - back), &code);
        if (n > back) return at - back;  // a sequence that starts before the cut and ends after it
    }
    return at;
}

int64_t terminal_columns_of(const char* bytes, int64_t length) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
    int64_t columns = 0;
    for (int64_t i = 0; i < length;) {
        uint32_t code;
        int n = p[i] < 0x80 ? 0 : sequence_at(p + i, length - i, &code);
        if (n) {
            columns += columns_of_code(code);
            i += n;
        } else {
            ++columns;
            ++i;
        }
    }
    return columns;
}

// ---- boxes --------------------------------------------------------------------------

namespace {
// A drawn table (one plane of boxes) or a formatted content: its lines as the terminal is
// sent them, each `width` columns wide once padded.
struct Block {
    std::vector<std::string> lines;
    int64_t width = 0;
};
}  // namespace

// Nesting deeper than this is drawn by the byte display and converted as text.
constexpr int DRAW_DEPTH_LIMIT = 200;

static std::string frame(int i) {
    std::string s;
    if (display_settings.box_chars[i] < 0x80) s.push_back(char(display_settings.box_chars[i]));
    else append_code(s, code_page_437[display_settings.box_chars[i] - 0x80]);
    return s;
}

static bool draw_boxes(Array* y, std::vector<Block>* planes, int depth);

// The lines of a content as a cell shows them: a nested boxed array as its tables stacked
// with blank lines between planes (as a character table of rank 3 or more is shown).
static bool content_block(Array* a, Block* out, int depth) {
    if ((a->type & (BOXED | BOXFILL)) && a->atoms) {
        std::vector<Block> planes;
        if (!draw_boxes(a, &planes, depth + 1)) return false;
        int64_t width = planes.empty() ? 0 : planes[0].width;
        int64_t rows = planes.empty() ? 0 : int64_t(planes[0].lines.size());
        for (size_t p = 0; p < planes.size(); ++p) {
            if (p) {
                int64_t gaps = empty_lines_before(a->rank - 2, a->shape, rows, int64_t(p));
                for (int64_t g = 0; g < gaps; ++g) out->lines.push_back(std::string(size_t(width), ' '));
            }
            for (std::string& line : planes[p].lines) out->lines.push_back(std::move(line));
        }
        out->width = width;
        return true;
    }
    Mark m = temp_mark();
    Array* t = to_table(format_default(a));
    if (!t) return false;
    int64_t rows = t->shape[0], columns = t->shape[1];
    const char* row = char_atoms(t);
    for (int64_t i = 0; i < rows; ++i, row += columns) {
        std::string line;
        append_terminal_text(line, row, columns);
        out->width = std::max(out->width, terminal_columns_of(line.data(), int64_t(line.size())));
        out->lines.push_back(std::move(line));
    }
    pop_to(m);
    return true;
}

// The content of box i of y (a BOXFILL box holds its fill, then its content).
static Array* content_of(Array* y, int64_t i) {
    return y->type == BOXFILL ? box_atoms(y)[2 * i + 1] : box_atoms(y)[i];
}

// One table per plane of the boxes of y: rows and columns of cells sized to their largest
// content, the frame drawn with the 11 box characters.
static bool draw_boxes(Array* y, std::vector<Block>* planes, int depth) {
    if (depth > DRAW_DEPTH_LIMIT || stack_exhausted()) {
        signal_error(LIMIT_ERROR);
        return false;
    }
    int64_t c = y->rank >= 1 ? y->shape[y->rank - 1] : 1;
    int64_t r = y->rank >= 2 ? y->shape[y->rank - 2] : 1;
    int64_t n = y->atoms;
    std::vector<Block> cells(static_cast<size_t>(n));
    std::vector<int64_t> heights(static_cast<size_t>(r), 0), widths(static_cast<size_t>(c), 0);
    for (int64_t i = 0; i < n; ++i) {
        if (!content_block(content_of(y, i), &cells[size_t(i)], depth)) return false;
        int64_t row = (i / c) % r, column = i % c;
        heights[size_t(row)] = std::max(heights[size_t(row)], int64_t(cells[size_t(i)].lines.size()));
        widths[size_t(column)] = std::max(widths[size_t(column)], cells[size_t(i)].width);
    }
    std::string f[11];
    for (int i = 0; i < 11; ++i) f[i] = frame(i);
    auto ruled = [&](int kind) {
        std::string line = f[kind];
        for (int64_t k = 0; k < c; ++k) {
            for (int64_t w = 0; w < widths[size_t(k)]; ++w) line += f[10];
            line += k + 1 < c ? f[kind + 1] : f[kind + 2];
        }
        return line;
    };
    int64_t width = 1;
    for (int64_t w : widths) width += w + 1;
    for (int64_t p = 0; p < n / (r * c); ++p) {
        Block table;
        table.width = width;
        table.lines.push_back(ruled(0));
        for (int64_t j = 0; j < r; ++j) {
            if (j) table.lines.push_back(ruled(3));
            for (int64_t h = 0; h < heights[size_t(j)]; ++h) {
                std::string line = f[9];
                for (int64_t k = 0; k < c; ++k) {
                    const Block& cell = cells[size_t(p * r * c + j * c + k)];
                    int64_t used = 0;
                    if (h < int64_t(cell.lines.size())) {
                        const std::string& text = cell.lines[size_t(h)];
                        line += text;
                        used = terminal_columns_of(text.data(), int64_t(text.size()));
                    }
                    line.append(size_t(widths[size_t(k)] - used), ' ');
                    line += f[9];
                }
                table.lines.push_back(std::move(line));
            }
        }
        table.lines.push_back(ruled(6));
        planes->push_back(std::move(table));
    }
    return true;
}

bool print_boxed_for_terminal(Array* y) {
    std::vector<Block> planes;
    try {
        if (!draw_boxes(y, &planes, 0)) return false;
    } catch (const std::bad_alloc&) {
        signal_error(WS_FULL);
        return false;
    }
    int64_t rows = planes.empty() ? 0 : int64_t(planes[0].lines.size());
    for (size_t p = 0; p < planes.size(); ++p) {
        if (p) {
            int64_t gaps = empty_lines_before(y->rank - 2, y->shape, rows, int64_t(p));
            for (int64_t g = 0; g < gaps; ++g) write_text("\n");
        }
        for (const std::string& line : planes[p].lines) {
            write_terminal_counted(int64_t(line.size()), line.data());
            if (poll_interrupt()) return false;
        }
    }
    return true;
}

}  // namespace zu
