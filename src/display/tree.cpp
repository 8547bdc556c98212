// display/tree.cpp: the tree representation: a verb, adverb or conjunction drawn as a
// character table, each operator a node with its operands hanging off to the right. A node
// is a boxed list of blocks (rank-2 CHAR tables as high as the node, or shorter when the
// lines below are blank) joined side by side only at the end; records nest as deep as the
// user builds them, so the walk keeps its own stack.
#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/atomic_rep.h"
#include "display/display.h"
#include "display/linear.h"
#include "words/words.h"

namespace zu {

// Work limits of one tree: the characters of all the blocks made and the boxes of all the
// children's tables. A node holds a block for every level below it and is rebuilt at every
// level above it, so a chain of n operators costs the square of n in boxes and up to the
// cube of n in characters; past either limit the tree is refused with limit error.
static int64_t characters_made;
static int64_t boxes_made;
constexpr int64_t CHARACTER_BUDGET = int64_t(1) << 28;
constexpr int64_t BOX_BUDGET = int64_t(1) << 22;

// The line-drawing characters of the tree being drawn, taken from the display's box-drawing
// characters afresh by every entry point.
static unsigned char chars[11];
enum : int {
    TOP_LEFT = 0,
    LEFT_JUNCTION = 3,
    CROSSING = 4,
    RIGHT_JUNCTION = 5,
    BOTTOM_LEFT = 6,
    BOTTOM_JUNCTION = 7,
    VERTICAL = 9,
    HORIZONTAL = 10,
};
static void take_chars() {
    std::memcpy(chars, display_settings.box_chars, sizeof chars);
    characters_made = 0;
    boxes_made = 0;
}
static char ch(int index) { return char(chars[index]); }

// ---- blocks --------------------------------------------------------------------------

static int64_t height_of(const Array* b) { return b && b->type == CHAR && b->rank == 2 ? b->shape[0] : 0; }
static int64_t width_of(const Array* b) { return b && b->type == CHAR && b->rank == 2 ? b->shape[1] : 0; }
static const char* line_of(Array* b, int64_t i) { return char_atoms(b) + i * b->shape[1]; }
// The first character of line i of a block, a blank where the block has none.
static char first_at(Array* b, int64_t i) {
    if (i < 0 || i >= height_of(b) || width_of(b) == 0) return ' ';
    return line_of(b, i)[0];
}

// A rows-by-columns block of blanks; limit error past 32-bit sizes or past the budget.
static Array* new_block(int64_t rows, int64_t columns) {
    if (rows > INT32_MAX || columns > INT32_MAX || (rows && columns > INT32_MAX / rows))
        return signal_error(LIMIT_ERROR);
    characters_made += rows * columns;
    if (characters_made > CHARACTER_BUDGET) return signal_error(LIMIT_ERROR);
    int32_t shape[2] = {int32_t(rows), int32_t(columns)};
    Array* b = new_array(CHAR, rows * columns, 2, shape);
    if (b) std::memset(char_atoms(b), ' ', size_t(rows * columns));
    return b;
}

static Array* list_of(const std::vector<Array*>& blocks) {
    Array* r = new_array(BOXED, int64_t(blocks.size()), 1, nullptr);
    if (r) std::copy(blocks.begin(), blocks.end(), box_atoms(r));
    return r;
}

// The first and last lines of a block whose first character is not blank; false when
// every line begins with a blank.
static bool marked_lines(Array* b, int64_t* first, int64_t* last) {
    int64_t h = height_of(b);
    *first = -1;
    for (int64_t i = 0; i < h; ++i) {
        if (first_at(b, i) == ' ') continue;
        if (*first < 0) *first = i;
        *last = i;
    }
    return *first >= 0;
}

// ---- leaves, labels, layout and joining ----------------------------------------------

static Array* leaf(Array* x) {
    if (!x) return nullptr;
    Mark m = temp_mark();
    Array* block;
    if (x->type == CHAR && x->rank <= 1) {  // a text: ─ text
        block = new_block(1, int64_t(x->atoms) + 2);
        if (!block) return keep_result(nullptr, m);
        char* out = char_atoms(block);
        out[0] = ch(HORIZONTAL);
        std::memcpy(out + 2, char_atoms(x), size_t(x->atoms));
    } else {  // a noun's display, the lead ─ on its middle row
        Array* t = to_table(format_default(x));
        if (!t) return keep_result(nullptr, m);
        int64_t rows = t->shape[0], columns = t->shape[1];
        block = new_block(rows ? rows : 1, columns + 2);  // a noun of no lines still hangs
        if (!block) return keep_result(nullptr, m);
        for (int64_t i = 0; i < rows; ++i)
            std::memcpy(char_atoms(block) + i * (columns + 2) + 2, line_of(t, i), size_t(columns));
        char_atoms(block)[(rows / 2) * (columns + 2)] = ch(HORIZONTAL);
    }
    Array* node = new_array(BOXED, 1, 1, nullptr);
    if (!node) return keep_result(nullptr, m);
    box_atoms(node)[0] = block;
    return keep_result(node, m);
}

static Array* label(Array* text, Array* blocks) {
    Mark m = temp_mark();
    int64_t count = blocks->atoms;
    Array** in = box_atoms(blocks);
    int64_t h = count ? height_of(in[0]) : 1;
    if (h == 0) h = 1;
    bool bare = text->atoms == 0 || (atoms_of(text)[0] >= '0' && atoms_of(text)[0] <= '9');
    int64_t width = bare ? 1 : int64_t(text->atoms) + 4;
    Array* block = new_block(h, width);
    Array* r = block ? new_array(BOXED, count + 1, 1, nullptr) : nullptr;
    if (!r) return keep_result(nullptr, m);
    int64_t first = 0, last = h - 1;
    if (count) marked_lines(in[0], &first, &last);
    if (first < 0) first = 0, last = h - 1;
    int64_t line = first + (h - first - (h - 1 - last)) / 2;  // midway, rounded down
    char* out = char_atoms(block) + line * width;
    out[0] = ch(HORIZONTAL);
    if (!bare) {  // ─ text ─
        std::memcpy(out + 2, atoms_of(text), size_t(text->atoms));
        out[width - 1] = ch(HORIZONTAL);
    }
    box_atoms(r)[0] = block;
    std::copy(in, in + count, box_atoms(r) + 1);
    return keep_result(r, m);
}

static Array* layout(Array* table) {
    int64_t rows = table->rank == 2 ? table->shape[0] : 1;
    int64_t columns = table->rank == 2 ? table->shape[1] : table->atoms;
    if (rows == 0 || columns == 0) return new_array(BOXED, 0, 1, nullptr);
    Array** cell = box_atoms(table);
    auto at = [&](int64_t i, int64_t k) { return cell[i * columns + k]; };
    Mark m = temp_mark();
    std::vector<int64_t> heights(static_cast<size_t>(rows)), widths(static_cast<size_t>(columns), 0);
    for (int64_t i = 0; i < rows; ++i) {
        heights[size_t(i)] = height_of(at(i, 0));
        for (int64_t k = 0; k < columns; ++k) widths[size_t(k)] = std::max(widths[size_t(k)], width_of(at(i, k)));
    }
    // one blank line where a branch's corner would touch the row above it (a block may
    // be shorter than its row: the lines it lacks are blank)
    for (int64_t i = 1; i < rows; ++i) {
        int64_t last_line = heights[size_t(i - 1)] - 1;
        for (int64_t k = 0; k < columns; ++k) {
            char now = first_at(at(i, k), 0);
            char before = first_at(at(i - 1, k), last_line);
            if ((now == ch(TOP_LEFT) && before != ' ') || (now != ' ' && before == ch(BOTTOM_LEFT))) {
                ++heights[size_t(i - 1)];
                break;
            }
        }
    }
    int64_t total = 0;
    for (int64_t h : heights) total += h;
    std::vector<Array*> result(static_cast<size_t>(columns));
    for (int64_t k = 0; k < columns; ++k) {
        int64_t w = widths[size_t(k)];
        if (k > 0) {  // a column holding only the first row's block is that block
            bool alone = true;
            for (int64_t i = 1; i < rows && alone; ++i) alone = width_of(at(i, k)) == 0;
            if (alone && height_of(at(0, k)) <= heights[0]) {
                result[size_t(k)] = at(0, k);
                continue;
            }
        }
        Array* column = new_block(total, w);
        if (!column) return keep_result(nullptr, m);
        int64_t top = 0;
        for (int64_t i = 0; i < rows; ++i) {
            Array* b = at(i, k);
            int64_t bw = width_of(b), bh = std::min(height_of(b), heights[size_t(i)]);
            for (int64_t r = 0; r < bh; ++r) {
                char* out = char_atoms(column) + (top + r) * w;
                if (bw) std::memcpy(out, line_of(b, r), size_t(bw));
                if (bw && bw < w && out[bw - 1] == ch(HORIZONTAL))  // the line runs on to the edge
                    std::memset(out + bw, ch(HORIZONTAL), size_t(w - bw));
            }
            top += heights[size_t(i)];
        }
        result[size_t(k)] = column;
    }
    // the connector down the left of the first column
    Array* first_column = result[0];
    int64_t w = widths[0];
    Array* joined = new_block(total, w + 1);
    if (!joined) return keep_result(nullptr, m);
    for (int64_t r = 0; r < total; ++r)
        if (w) std::memcpy(char_atoms(joined) + r * (w + 1) + 1, line_of(first_column, r), size_t(w));
    int64_t first, last;
    if (total == 1) {
        char_atoms(joined)[0] = ch(HORIZONTAL);
    } else if (marked_lines(first_column, &first, &last)) {
        if (first == last) {
            char_atoms(joined)[first * (w + 1)] = ch(HORIZONTAL);
        } else {
            for (int64_t r = first; r <= last; ++r) char_atoms(joined)[r * (w + 1)] = ch(VERTICAL);
            char_atoms(joined)[first * (w + 1)] = ch(TOP_LEFT);
            char_atoms(joined)[last * (w + 1)] = ch(BOTTOM_LEFT);
        }
    }
    result[0] = joined;
    return keep_result(list_of(result), m);
}

static Array* join(Array* blocks) {
    int64_t count = blocks->atoms;
    Array** in = box_atoms(blocks);
    int64_t h = 0, w = 0;
    for (int64_t j = 0; j < count; ++j) {
        h = std::max(h, height_of(in[j]));
        w += width_of(in[j]);
    }
    Array* r = new_block(h, w);
    if (!r) return nullptr;
    char* out = char_atoms(r);
    int64_t x = 0;
    for (int64_t j = 0; j < count; ++j) {
        Array* b = in[j];
        int64_t bw = width_of(b), bh = height_of(b);
        for (int64_t i = 0; i < bh; ++i)
            if (bw) std::memcpy(out + i * w + x, line_of(b, i), size_t(bw));
        if (x > 0 && bw > 0) {  // the junctions where this block meets the one on its left
            for (int64_t i = 0; i < h; ++i) {
                char* line = out + i * w;
                char p = line[x - 1];
                char n = bw > 1 ? line[x + 1] : ' ';
                char& c = line[x];
                if (p == ch(HORIZONTAL) && c == ch(VERTICAL)) c = ch(RIGHT_JUNCTION);
                if (n == ch(HORIZONTAL) && c == ch(RIGHT_JUNCTION)) c = ch(CROSSING);
                else if (n == ch(HORIZONTAL) && c == ch(VERTICAL)) c = ch(LEFT_JUNCTION);
                if (p == ch(HORIZONTAL) && c == ch(BOTTOM_LEFT)) c = ch(BOTTOM_JUNCTION);
            }
        }
        x += bw;
    }
    return r;
}

// ---- the walk ------------------------------------------------------------------------

namespace {

enum class Kind : uint8_t { VALUE, GERUND };
// One value whose children are being drawn: its parts, the nodes drawn so far, and the
// TempStack position before it, popped when its own node is made.
struct Frame {
    Array* value;
    Kind kind;
    Mark mark;
    std::vector<std::pair<Array*, Kind>> kids;
    std::vector<Array*> nodes;
};

}  // namespace

static bool is_letter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A leaf found at once (returns true, *node set, null after an error), or the children of
// the value set out in the frame.
static bool expand(Frame& fr, Array** node) {
    Array* v = fr.value;
    if (!v) {
        *node = signal_error(SYSTEM_ERROR);
        return true;
    }
    if (fr.kind == Kind::GERUND) {
        for (int32_t i = 0; i < v->atoms; ++i) {
            Array* verb = from_atomic_rep(box_atoms(v)[i]);
            if (!verb) {
                *node = nullptr;
                return true;
            }
            fr.kids.emplace_back(verb, Kind::VALUE);
        }
        return false;
    }
    if (is_noun(v)) {
        *node = leaf(v);
        return true;
    }
    if (!is_part_of_speech(v)) {
        *node = leaf(v->type == NAME ? string_noun(v->atoms, char_atoms(v)) : empty);
        return true;
    }
    FunctionRecord* r = function_of(v);
    bool three = r->id == ID_FORK || r->id == ID_TRAIN3;
    int parts = three ? 3 : (r->f != nullptr) + (r->g != nullptr);
    if (parts == 0) {
        Array* s = spelling_of(r->id);
        *node = s ? leaf(s) : nullptr;
        return true;
    }
    if (r->id == ID_NAMED && r->f && (r->f->type & (CHAR | NAME))) {
        Array* name = r->f;
        Array* text = name->atoms && !is_letter(atoms_of(name)[0])
                          ? spelling_of(atoms_of(name)[0])
                          : string_noun(name->atoms, char_atoms(name));
        *node = text ? leaf(text) : nullptr;
        return true;
    }
    if (three && (!r->f || !r->g || !r->h)) {
        *node = signal_error(SYSTEM_ERROR);
        return true;
    }
    auto add = [&](Array* operand, bool gerund_flag) {
        bool gerund = gerund_flag && operand->type == BOXED;
        fr.kids.emplace_back(operand, gerund ? Kind::GERUND : Kind::VALUE);
    };
    if (r->f) add(r->f, r->extra & 1);
    if (r->g) add(r->g, r->extra & 2);
    if (three) add(r->h, false);
    return false;
}

// The node of a frame whose children are drawn: the children as a boxed table, laid out,
// then labelled with the spelling (for a gerund "0").
static Array* combine(Frame& fr) {
    int64_t rows = int64_t(fr.nodes.size());
    int64_t columns = 0;
    for (Array* n : fr.nodes) columns = std::max(columns, int64_t(n->atoms));
    boxes_made += rows * columns;
    if (boxes_made > BOX_BUDGET) return signal_error(LIMIT_ERROR);
    int32_t shape[2] = {int32_t(rows), int32_t(columns)};
    Array* table = new_array(BOXED, rows * columns, 2, shape);
    if (!table) return nullptr;
    for (int64_t i = 0; i < rows; ++i) {
        Array* n = fr.nodes[size_t(i)];
        for (int64_t k = 0; k < columns; ++k)
            box_atoms(table)[i * columns + k] = k < n->atoms ? box_atoms(n)[k] : empty;
    }
    Array* text = fr.kind == Kind::GERUND ? c_string_noun("0") : spelling_of(id_of(fr.value));
    Array* blocks = layout(table);
    if (!text || !blocks) return nullptr;
    return label(text, blocks);
}

static Array* walk_frames(Array* root) {
    std::vector<Frame> stack;
    Array* node = nullptr;
    int64_t steps = 0;
    auto start = [&](Array* value, Kind kind) {
        Frame fr{value, kind, temp_mark(), {}, {}};
        bool done = expand(fr, &node);
        if (!done) stack.push_back(std::move(fr));
        else node = keep_result(node, fr.mark);
        return done;
    };
    if (start(root, Kind::VALUE)) return node;
    for (;;) {
        if ((++steps & 4095) == 0 && poll_interrupt()) return nullptr;
        Frame& top = stack.back();
        if (top.nodes.size() < top.kids.size()) {
            auto [value, kind] = top.kids[top.nodes.size()];
            if (start(value, kind)) {
                if (!node) return nullptr;
                stack.back().nodes.push_back(node);
            }
            continue;
        }
        Array* made = keep_result(combine(top), top.mark);
        stack.pop_back();
        if (!made) return nullptr;
        if (stack.empty()) return made;
        stack.back().nodes.push_back(made);
    }
}

// Heap exhaustion in the walk's own stack is "ws full".
static Array* walk(Array* root) {
    try {
        return walk_frames(root);
    } catch (const std::bad_alloc&) {
        return signal_error(WS_FULL);
    } catch (const std::length_error&) {
        return signal_error(WS_FULL);
    }
}

// ---- interfaces ----------------------------------------------------------------------

Array* tree_rep(Array* v) {
    if (!v) return nullptr;
    take_chars();
    Mark m = temp_mark();
    Array* node = walk(v);
    Array* none = node ? new_array(CHAR, 0, 1, nullptr) : nullptr;
    Array* labelled = none ? label(none, node) : nullptr;
    return keep_result(labelled ? join(labelled) : nullptr, m);
}

Array* tree_form(Array* v, Array*) { return tree_rep(v); }

}  // namespace zu
