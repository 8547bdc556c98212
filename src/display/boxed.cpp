// display/boxed.cpp: the boxed display. Each box is a cell of a ruled table drawn with the
// 11 box_chars, its content formatted and placed top-left. Nested boxes are laid out with
// an explicit stack of levels, so the depth of nesting is bounded by memory only.
#include <algorithm>
#include <cstring>
#include <vector>
#include "core/errors.h"
#include "core/memory.h"
#include "display/display.h"

namespace zu {

void table_line(int kind, const int32_t* widths, int64_t columns, char* destination) {
    char left, middle, right, filler;
    if (kind == 9) {  // a content row: vertical lines with blanks between
        left = middle = right = char(box_chars[9]);
        filler = ' ';
    } else {
        left = char(box_chars[kind]);
        middle = char(box_chars[kind + 1]);
        right = char(box_chars[kind + 2]);
        filler = char(box_chars[10]);
    }
    char* d = destination;
    *d++ = left;
    for (int64_t k = 0; k < columns; ++k) {
        std::memset(d, filler, size_t(widths[k] - 1));
        d += widths[k] - 1;
        *d++ = k + 1 < columns ? middle : right;
    }
}

// Rows and columns of a formatted content of rank 2 or less (a scalar or list is one row).
static void table_size(const Array* t, int64_t* rows, int64_t* columns) {
    *rows = t->rank == 2 ? t->shape[0] : 1;
    *columns = t->rank == 2 ? t->shape[1] : t->atoms;
}

// Draws the boxes of y (non-empty, BOXED) whose contents are already formatted as tables
// of rank 2 or less, given in ravel order. The result has y's leading axes, then the table's height and width.
static Array* draw_boxes(Array* y, Array* const* tables) {
    int64_t n = y->atoms;
    int64_t c = y->rank >= 1 ? y->shape[y->rank - 1] : 1;
    int64_t r = y->rank >= 2 ? y->shape[y->rank - 2] : 1;
    int64_t planes = n / (r * c);
    Mark m = temp_mark();
    Array* heights = new_array(INT, r, 1, nullptr);
    Array* widths = new_array(INT, c, 1, nullptr);
    if (!heights || !widths) return keep_result(nullptr, m);
    int32_t* height = int_atoms(heights);
    int32_t* width = int_atoms(widths);
    std::fill(height, height + r, 1);  // the line before each row or column
    std::fill(width, width + c, 1);
    for (int64_t i = 0; i < n; ++i) {
        int64_t rows, columns;
        table_size(tables[i], &rows, &columns);
        int64_t j = (i / c) % r, k = i % c;
        if (rows >= INT32_MAX || columns >= INT32_MAX) return keep_result(signal_error(WS_FULL), m);
        height[j] = std::max(height[j], int32_t(rows + 1));
        width[k] = std::max(width[k], int32_t(columns + 1));
    }
    int64_t h = 1, w = 1;
    for (int64_t j = 0; j < r; ++j) h += height[j];
    for (int64_t k = 0; k < c; ++k) w += width[k];
    if (h > INT32_MAX || w > INT32_MAX || h * w > INT32_MAX / planes)
        return keep_result(signal_error(WS_FULL), m);
    int64_t rank = std::max(y->rank, 2);
    Array* result = new_array(CHAR, planes * h * w, rank, y->shape);
    if (!result) return keep_result(nullptr, m);
    result->shape[rank - 2] = int32_t(h);
    result->shape[rank - 1] = int32_t(w);

    // Plane 0: the ruled lines, every other line a copy of the content-row pattern.
    char* plane = char_atoms(result);
    table_line(0, width, c, plane);
    char* content_line = nullptr;
    int64_t line = 0;
    for (int64_t j = 0; j < r; ++j) {
        if (j) table_line(3, width, c, plane + line * w);
        for (int64_t e = 1; e < height[j]; ++e) {
            char* d = plane + (line + e) * w;
            if (content_line) {
                std::memcpy(d, content_line, size_t(w));
            } else {
                table_line(9, width, c, d);
                content_line = d;
            }
        }
        line += height[j];
    }
    table_line(6, width, c, plane + (h - 1) * w);
    size_t plane_bytes = size_t(h * w);
    for (int64_t p = 1; p < planes; ++p) std::memcpy(plane + p * plane_bytes, plane, plane_bytes);

    // The contents, row by row, at the top left of their cells.
    // Offsets fit 32 bits: the table's height and width do.
    Array* row_starts = new_array(INT, r, 1, nullptr);
    Array* column_starts = new_array(INT, c, 1, nullptr);
    if (!row_starts || !column_starts) return keep_result(nullptr, m);
    int32_t* row_start = int_atoms(row_starts);
    int32_t* column_start = int_atoms(column_starts);
    for (int64_t j = 0, at = 1; j < r; at += height[j], ++j) row_start[j] = int32_t(at);
    for (int64_t k = 0, at = 1; k < c; at += width[k], ++k) column_start[k] = int32_t(at);
    for (int64_t i = 0; i < n; ++i) {
        Array* t = tables[i];
        int64_t rows, columns;
        table_size(t, &rows, &columns);
        if (!rows || !columns) continue;
        int64_t p = i / (r * c), j = (i / c) % r, k = i % c;
        char* d = plane + p * plane_bytes + row_start[j] * w + column_start[k];
        const char* s = char_atoms(t);
        for (int64_t e = 0; e < rows; ++e, d += w, s += columns) std::memcpy(d, s, size_t(columns));
    }
    return keep_result(result, m);
}

// One level of boxes being laid out: its array, the mark taken before its contents were
// formatted, and the tables of the contents formatted so far. The tables are listed in a
// BOXED array of the level's size, so that its space is counted like any array's; the
// tables themselves stay owned by the TempStack.
namespace {
struct BoxLevel {
    Array* boxes;
    Mark mark;
    Array* tables;
    int64_t done;
};
}  // namespace

static bool start_level(std::vector<BoxLevel>& levels, Array* boxes, Mark m) {
    Array* tables = new_array(BOXED, boxes->atoms, 1, nullptr);
    if (!tables) return false;
    levels.push_back(BoxLevel{boxes, m, tables, 0});
    return true;
}

static bool is_nested(const Array* a) { return (a->type & (BOXED | BOXFILL)) && a->atoms; }

// A BOXFILL content is shown as the BOXED array of its contents.
static Array* as_boxed(Array* a) {
    if (a->type == BOXED) return a;
    Array* r = new_array(BOXED, a->atoms, a->rank, a->shape);
    if (!r) return nullptr;
    for (int32_t i = 0; i < a->atoms; ++i) box_atoms(r)[i] = box_atoms(a)[2 * i + 1];
    return r;
}

Array* format_boxed(Array* y) {
    if (!y) return nullptr;
    if (y->type != BOXED || !y->atoms) return signal_error(DOMAIN_ERROR);
    Mark outer = temp_mark();
    std::vector<BoxLevel> levels;
    if (!start_level(levels, y, temp_mark())) return keep_result(nullptr, outer);
    for (;;) {
        BoxLevel& level = levels.back();
        if (level.done < level.boxes->atoms) {
            Array* content = box_atoms(level.boxes)[level.done];
            if (!content) return keep_result(signal_error(SYSTEM_ERROR), outer);
            if (is_nested(content)) {  // a box inside: lay out its level first
                Mark m = temp_mark();
                Array* inner = as_boxed(content);
                if (!inner || !start_level(levels, inner, m)) return keep_result(nullptr, outer);
                continue;
            }
            Mark m = temp_mark();
            // characters of rank 2 or less are their own table: no copy needed
            bool as_is = content->type == CHAR && content->rank <= 2;
            Array* table = as_is ? content : format_default(content);
            if (table && table->rank > 2) table = keep_result(to_table(table), m);
            if (!table) return keep_result(nullptr, outer);
            box_atoms(level.tables)[level.done++] = table;
            continue;
        }
        // Every content of this level is formatted: draw it.
        Array* drawn = draw_boxes(level.boxes, box_atoms(level.tables));
        Mark m = level.mark;
        levels.pop_back();
        if (levels.empty()) return keep_result(drawn, outer);
        Array* table = keep_result(drawn && drawn->rank > 2 ? to_table(drawn) : drawn, m);
        if (!table) return keep_result(nullptr, outer);
        BoxLevel& outer_level = levels.back();
        box_atoms(outer_level.tables)[outer_level.done++] = table;
    }
}

}  // namespace zu
