// display/boxed.cpp: the boxed display. Each box is a cell of a ruled table drawn with the
// 11 box-drawing characters of the display settings, its content formatted and placed
// top-left. Nested boxes are measured with an explicit stack of levels (the depth of nesting is bounded by memory only), then drawn
// straight into the one result, so each character is written a fixed number of times.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>
#include "core/errors.h"
#include "core/memory.h"
#include "display/display.h"

namespace zu {

void table_line(int kind, const int32_t* widths, int64_t columns, char* destination) {
    char left, middle, right, filler;
    if (kind == 9) {  // a content row: vertical lines with blanks between
        left = middle = right = char(display_settings.box_chars[9]);
        filler = ' ';
    } else {
        left = char(display_settings.box_chars[kind]);
        middle = char(display_settings.box_chars[kind + 1]);
        right = char(display_settings.box_chars[kind + 2]);
        filler = char(display_settings.box_chars[10]);
    }
    char* d = destination;
    *d++ = left;
    for (int64_t k = 0; k < columns; ++k) {
        std::memset(d, filler, size_t(widths[k] - 1));
        d += widths[k] - 1;
        *d++ = k + 1 < columns ? middle : right;
    }
}

namespace {
// One array of boxes in the nesting, laid out before anything is drawn: its boxes, the
// formatted table of each content that holds no boxes (a leaf), the level of each content
// that does, the row heights and column widths (each with its ruled line), and its size.
struct Level {
    Array* boxes;    // BOXED
    Array* leaves;   // BOXED list: the table of each leaf content (null for a nested one)
    Array* nested;   // INT list: the level of each nested content (-1 for a leaf)
    Array* heights;  // INT list of r
    Array* widths;   // INT list of c
    int64_t r, c, planes;
    int64_t height, width;  // of one drawn plane
    int64_t rows;           // as a content: its planes stacked with their empty lines
    int64_t done;           // contents laid out so far
};
}  // namespace

static bool is_nested(const Array* a) { return (a->type & (BOXED | BOXFILL)) && a->atoms; }

// A BOXFILL content is shown as the BOXED array of its contents.
static Array* as_boxed(Array* a) {
    if (a->type == BOXED) return a;
    Array* r = new_array(BOXED, a->atoms, a->rank, a->shape);
    if (!r) return nullptr;
    for (int32_t i = 0; i < a->atoms; ++i) box_atoms(r)[i] = box_atoms(a)[2 * i + 1];
    return r;
}

static bool start_level(std::vector<Level>& levels, Array* boxes) {
    Level l{};
    l.boxes = boxes;
    l.c = boxes->rank >= 1 ? boxes->shape[boxes->rank - 1] : 1;
    l.r = boxes->rank >= 2 ? boxes->shape[boxes->rank - 2] : 1;
    l.planes = boxes->atoms / (l.r * l.c);
    l.leaves = new_array(BOXED, boxes->atoms, 1, nullptr);
    l.nested = new_array(INT, boxes->atoms, 1, nullptr);
    l.heights = new_array(INT, l.r, 1, nullptr);
    l.widths = new_array(INT, l.c, 1, nullptr);
    if (!l.leaves || !l.nested || !l.heights || !l.widths) return false;
    std::fill(int_atoms(l.nested), int_atoms(l.nested) + boxes->atoms, -1);
    std::fill(int_atoms(l.heights), int_atoms(l.heights) + l.r, 1);  // the line before each
    std::fill(int_atoms(l.widths), int_atoms(l.widths) + l.c, 1);    // row and column
    levels.push_back(l);
    return true;
}

// The table of a content that holds no boxes: characters of rank 2 or less as they are,
// anything else formatted (planes stacked into one table).
static Array* leaf_table(Array* content) {
    if (content->type == CHAR && content->rank <= 2) return content;
    Mark m = temp_mark();
    Array* t = format_default(content);
    if (t && t->rank > 2) t = to_table(t);
    return keep_result(t, m);
}

// Rows and columns of box i's content in level l.
static void content_size(const std::vector<Level>& levels, const Level& l, int64_t i,
                         int64_t* rows, int64_t* columns) {
    int32_t n = int_atoms(l.nested)[i];
    if (n >= 0) {
        *rows = levels[size_t(n)].rows;
        *columns = levels[size_t(n)].width;
        return;
    }
    const Array* t = box_atoms(l.leaves)[i];
    *rows = t->rank == 2 ? t->shape[0] : 1;  // a scalar or list is one row
    *columns = t->rank == 2 ? t->shape[1] : t->atoms;
}

// Heights, widths and sizes of a level whose contents are all laid out; false after
// "ws full" when the drawing could not be represented.
static bool measure(std::vector<Level>& levels, size_t index) {
    Level& l = levels[index];
    int32_t* height = int_atoms(l.heights);
    int32_t* width = int_atoms(l.widths);
    for (int64_t i = 0; i < l.boxes->atoms; ++i) {
        int64_t rows, columns;
        content_size(levels, l, i, &rows, &columns);
        if (rows >= INT32_MAX || columns >= INT32_MAX) return signal_error(WS_FULL), false;
        int64_t j = (i / l.c) % l.r, k = i % l.c;
        height[j] = std::max(height[j], int32_t(rows + 1));
        width[k] = std::max(width[k], int32_t(columns + 1));
    }
    l.height = l.width = 1;
    for (int64_t j = 0; j < l.r; ++j) l.height += height[j];
    for (int64_t k = 0; k < l.c; ++k) l.width += width[k];
    if (l.height > INT32_MAX || l.width > INT32_MAX || l.height * l.width > INT32_MAX / l.planes)
        return signal_error(WS_FULL), false;
    l.rows = l.planes * l.height;
    int64_t lead_rank = l.boxes->rank - 2;
    for (int64_t p = 1; p < l.planes; ++p)
        l.rows += empty_lines_before(lead_rank, l.boxes->shape, l.height, p);
    if (index && l.rows * l.width > INT32_MAX) return signal_error(WS_FULL), false;
    return true;
}

// Draws level l with its top-left corner at destination, rows stride bytes apart; the
// planes of the top level follow each other, those of a nested level are stacked with
// their empty lines. Nested contents are left on the work list.
static bool draw_level(const std::vector<Level>& levels, size_t index, char* destination,
                       int64_t stride, std::vector<std::pair<size_t, char*>>& work) {
    const Level& l = levels[index];
    const int32_t* height = int_atoms(l.heights);
    const int32_t* width = int_atoms(l.widths);
    Mark m = temp_mark();
    Array* row_starts = new_array(INT, l.r, 1, nullptr);
    Array* column_starts = new_array(INT, l.c, 1, nullptr);
    if (!row_starts || !column_starts) return keep_result(nullptr, m), false;
    int32_t* row_start = int_atoms(row_starts);  // first content line of each row of boxes
    int32_t* column_start = int_atoms(column_starts);
    for (int64_t j = 0, at = 1; j < l.r; at += height[j], ++j) row_start[j] = int32_t(at);
    for (int64_t k = 0, at = 1; k < l.c; at += width[k], ++k) column_start[k] = int32_t(at);
    char bar = char(display_settings.box_chars[9]);
    int64_t line_of_plane = 0;
    int64_t lead_rank = l.boxes->rank - 2;
    int64_t i = 0;
    for (int64_t p = 0; p < l.planes; ++p) {
        if (p) {
            line_of_plane += l.height;
            if (index) line_of_plane += empty_lines_before(lead_rank, l.boxes->shape, l.height, p);
        }
        char* plane = destination + line_of_plane * stride;
        // the ruled lines, then the vertical lines of the content lines (the rest is blank)
        table_line(0, width, l.c, plane);
        int64_t line = 0;
        for (int64_t j = 0; j < l.r; ++j) {
            if (j) table_line(3, width, l.c, plane + line * stride);
            for (int64_t e = 1; e < height[j]; ++e) {
                char* d = plane + (line + e) * stride;
                d[0] = bar;
                for (int64_t k = 0; k < l.c; ++k) d[column_start[k] + width[k] - 1] = bar;
            }
            line += height[j];
        }
        table_line(6, width, l.c, plane + (l.height - 1) * stride);
        // the contents, at the top left of their cells
        for (int64_t j = 0; j < l.r; ++j) {
            for (int64_t k = 0; k < l.c; ++k, ++i) {
                char* cell = plane + row_start[j] * stride + column_start[k];
                int32_t n = int_atoms(l.nested)[i];
                if (n >= 0) {
                    work.emplace_back(size_t(n), cell);
                    continue;
                }
                Array* t = box_atoms(l.leaves)[i];
                int64_t rows = t->rank == 2 ? t->shape[0] : 1;
                int64_t columns = t->rank == 2 ? t->shape[1] : t->atoms;
                const char* s = char_atoms(t);
                for (int64_t e = 0; e < rows; ++e, cell += stride, s += columns)
                    std::memcpy(cell, s, size_t(columns));
            }
        }
    }
    pop_to(m);
    return true;
}

Array* format_boxed(Array* y) {
    if (!y) return nullptr;
    if (y->type != BOXED || !y->atoms) return signal_error(DOMAIN_ERROR);
    Mark outer = temp_mark();
    // Lay out every level, innermost first, so that every size is known before drawing.
    std::vector<Level> levels;
    std::vector<size_t> path;  // the levels being laid out, outermost first
    if (!start_level(levels, y)) return keep_result(nullptr, outer);
    path.push_back(0);
    while (!path.empty()) {
        size_t index = path.back();
        Level& l = levels[index];
        if (l.done == l.boxes->atoms) {
            if (!measure(levels, index)) return keep_result(nullptr, outer);
            path.pop_back();
            if (!path.empty()) ++levels[path.back()].done;
            continue;
        }
        Array* content = box_atoms(l.boxes)[l.done];
        if (!content) return keep_result(signal_error(SYSTEM_ERROR), outer);
        if (is_nested(content)) {  // a box inside: lay out its level first
            int_atoms(l.nested)[l.done] = int32_t(levels.size());
            Array* inner = as_boxed(content);
            path.push_back(levels.size());
            if (!inner || !start_level(levels, inner)) return keep_result(nullptr, outer);
            continue;
        }
        Array* table = leaf_table(content);
        if (!table) return keep_result(nullptr, outer);
        box_atoms(l.leaves)[l.done++] = table;
    }
    // One allocation for the whole drawing, blank; each level draws its lines and contents.
    const Level& top = levels[0];
    int64_t rank = std::max(y->rank, 2);
    Array* result = new_array(CHAR, top.planes * top.height * top.width, rank, y->shape);
    if (!result) return keep_result(nullptr, outer);
    result->shape[rank - 2] = int32_t(top.height);
    result->shape[rank - 1] = int32_t(top.width);
    std::memset(char_atoms(result), ' ', size_t(result->atoms));
    std::vector<std::pair<size_t, char*>> work{{0, char_atoms(result)}};
    while (!work.empty()) {
        auto [index, at] = work.back();
        work.pop_back();
        if (!draw_level(levels, index, at, top.width, work)) return keep_result(nullptr, outer);
    }
    return keep_result(result, outer);
}

}  // namespace zu
