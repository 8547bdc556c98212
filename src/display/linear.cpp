// display/linear.cpp: the linear representation: any value written as a sentence that
// rebuilds it. Nouns get compact forms (repeated values, progressions, lists of words);
// verbs get the fewest parentheses that keep the parse. Records and boxes nest as deep as
// the user builds them, so the value is walked with an explicit stack of frames.
#include "display/linear.h"
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/atomic_rep.h"
#include "display/display.h"
#include "verbs/shape.h"
#include "words/words.h"

namespace zu {

// ---- texts -------------------------------------------------------------------------

static bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool is_digit_class(char c) { return (c >= '0' && c <= '9') || c == '_'; }
static bool is_word_char(char c) { return is_letter(c) || is_digit_class(c); }

static bool text_needs_parens(const std::string& t) {
    size_t n = t.size();
    if (n <= 1) return false;
    char last = t[n - 1];
    if ((last == '.' || last == ':') && (n == 2 || (n == 3 && t[0] == ' ')))
        return false;  // a primitive
    if (valid_name(int64_t(n), t.data())) return false;
    char first = t[0];
    if (is_digit_class(first)) {  // a list of numbers stays one word
        for (char c : t)
            if (!(is_digit_class(c) || is_letter(c) || c == '.' || c == ' ')) return true;
        return false;
    }
    if (first == '\'') {  // one quoted string: its closing quote is the last character
        for (size_t i = 1; i < n; ++i) {
            if (t[i] != '\'') continue;
            if (i + 1 < n && t[i + 1] == '\'') {  // a doubled quote stays inside
                ++i;
                continue;
            }
            return i != n - 1;
        }
        return true;
    }
    if (first == '(') {  // enclosed already when the first parenthesis closes at the end
        int64_t depth = 0;
        bool quoted = false;
        for (size_t i = 0; i < n; ++i) {
            char c = t[i];
            if (c == '\'') quoted = !quoted;
            if (quoted) continue;
            if (c == '(') ++depth;
            else if (c == ')' && --depth == 0) return i != n - 1;
        }
        return true;
    }
    return true;
}

static std::string enclosed(const std::string& t) { return "(" + t + ")"; }

// The first text ends and the second begins with a character of the digit class.
static bool digits_meet(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && is_digit_class(a.back()) && is_digit_class(b.front());
}

// Written side by side without a blank the two texts would run into one word.
static bool would_join(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && is_word_char(a.back()) && is_word_char(b.front());
}

static std::string text_of(Array* a) {
    if (!a) return std::string();
    return std::string(char_atoms(a), size_t(a->atoms));
}

static std::string shape_text(int64_t rank, const int32_t* shape) {
    std::string s;
    for (int64_t i = 0; i < rank; ++i) {
        if (i) s += ' ';
        s += std::to_string(shape[i]);
    }
    return s;
}

static std::string prefix_text(Array* y) {
    if (y->rank == 0) return std::string();
    if (y->rank == 1) return y->atoms == 1 ? "," : "";
    if (y->rank == 2) {
        if (y->shape[1] == 1) return ",.";  // 1-by-1 included
        if (y->shape[0] == 1) return ",:";
    }
    return shape_text(y->rank, y->shape) + "$";
}

// A quoted string: every quote doubled.
static std::string quoted(const char* p, int64_t n) {
    std::string s = "'";
    for (int64_t i = 0; i < n; ++i) {
        s += p[i];
        if (p[i] == '\'') s += '\'';
    }
    return s + "'";
}

// Repeated values and progressions are looked for in lists of 8 or more atoms and in
// tables (and higher ranks) of 2 or more.
static bool worth_compacting(Array* y) {
    return y->atoms >= 8 || (y->atoms >= 2 && y->rank >= 2);
}

static std::string char_text(Array* y) {
    const char* p = char_atoms(y);
    int64_t n = y->atoms;
    if (worth_compacting(y)) {
        bool same = true;
        for (int64_t i = 1; i < n && same; ++i) same = p[i] == p[0];
        if (same) return shape_text(y->rank, y->shape) + "$" + quoted(p, 1);  // 10$'a'
    }
    return prefix_text(y) + quoted(p, n);
}

// ---- numbers ---------------------------------------------------------------------------
// Numbers are written with 18 significant digits, enough to read back every double exactly.
constexpr int LINEAR_DIGITS = 18;

// The default format of the ravel of a numeric array at 18 digits: the atoms separated by
// single blanks. False after an error.
static bool numbers_text(Array* y, std::string& out) {
    Mark m = temp_mark();
    Array* list = y->rank == 1 ? y : ravel(y, nullptr);
    int saved = display_settings.precision;
    set_print_precision(LINEAR_DIGITS);
    Array* t = list ? format_default(list) : nullptr;
    set_print_precision(saved);
    if (!t) {
        pop_to(m);
        return false;
    }
    out += text_of(t);
    pop_to(m);
    return true;
}

static Complex number_at(Array* y, int64_t i) {
    switch (y->type) {
    case BOOL: return Complex{double(bool_atoms(y)[i] != 0), 0};
    case INT: return Complex{double(int_atoms(y)[i]), 0};
    case FLOAT: return Complex{float_atoms(y)[i], 0};
    default: return complex_atoms(y)[i];
    }
}

static bool number_text(Complex z, bool complex, std::string& out) {
    Mark m = temp_mark();
    Array* s = complex ? scalar_complex(z.re, z.im) : scalar_float(z.re);
    bool ok = s && numbers_text(s, out);
    pop_to(m);
    return ok;
}

static bool same_number(Complex a, Complex b) { return a.re == b.re && a.im == b.im; }

static bool numeric_text(Array* y, std::string& out) {
    if (worth_compacting(y)) {
        int64_t n = y->atoms;
        bool complex = y->type == COMPLEX;
        Complex a = number_at(y, 0);
        bool same = true;
        for (int64_t i = 1; i < n && same; ++i) same = same_number(number_at(y, i), a);
        std::string shape = shape_text(y->rank, y->shape);
        if (same) {  // 8$5
            out += shape + "$";
            return number_text(a, complex, out);
        }
        Complex b = number_at(y, 1);
        Complex d{b.re - a.re, b.im - a.im};
        // exactly a + d * i for every i, computed as the rebuilt sentence computes it
        bool progression = true;
        for (int64_t i = 2; i < n && progression; ++i) {
            double k = double(i);
            Complex e{a.re + d.re * k, a.im + d.im * k};
            progression = same_number(e, number_at(y, i));
        }
        if (progression) {  // [a+] [d*] i. shape; 7-i.8
            bool a_zero = a.re == 0 && a.im == 0;
            bool unit = d.im == 0 && d.re == 1;
            bool minus_unit = d.im == 0 && d.re == -1;
            if (!a_zero) {
                if (!number_text(a, complex, out)) return false;
                out += minus_unit ? "-" : "+";
            } else if (minus_unit) {
                out += "-";
            }
            if (!unit && !minus_unit) {
                if (!number_text(d, complex, out)) return false;
                out += "*";
            }
            out += "i." + shape;
            return true;
        }
    }
    out += prefix_text(y);
    return numbers_text(y, out);
}

// ---- the walk ------------------------------------------------------------------------

namespace {

// A value, or a gerund: a boxed noun of atomic representations written as its verbs.
enum class Kind : uint8_t { VALUE, GERUND };
struct Item {
    Array* value;
    Kind kind;
};
// One value whose parts are being written: the parts, and the texts written so far.
struct Frame {
    Item item;
    std::vector<Item> kids;
    std::vector<std::string> texts;
};
enum class Step { LEAF, PARTS, FAILED };

}  // namespace

static bool is_train_id(uint8_t id) { return id >= ID_HOOK && id <= ID_TRAIN3; }
static bool has_id(Array* a, uint8_t id) { return is_part_of_speech(a) && id_of(a) == id; }
static bool is_hook_or_fork(Array* a) { return has_id(a, ID_HOOK) || has_id(a, ID_FORK); }
static bool is_modifier_pair(Array* a) { return has_id(a, ID_BIDENT) || has_id(a, ID_TRAIN2); }

static bool is_name_reference(FunctionRecord* r) {
    return r->id == ID_NAMED && r->f && (r->f->type & (CHAR | NAME));
}

static int parts_of(FunctionRecord* r) {
    if (r->id == ID_FORK || r->id == ID_TRAIN3) return 3;
    return (r->f != nullptr) + (r->g != nullptr);
}

// The spelling of a primitive, a blank in front when it begins with . or : (so that it
// cannot join the word before it).
static std::string primitive_text(uint8_t id) {
    std::string s = text_of(spelling_of(id));
    if (!s.empty() && (s[0] == '.' || s[0] == ':')) s = " " + s;
    return s;
}

static void add_operand(Frame& fr, Array* operand, bool gerund_flag) {
    bool gerund = gerund_flag && operand->type == BOXED;
    fr.kids.push_back(Item{operand, gerund ? Kind::GERUND : Kind::VALUE});
}

// Either the text of a value found at once (LEAF, in *leaf) or its parts set out in the
// frame (PARTS).
static Step expand(Frame& fr, std::string* leaf) {
    Array* v = fr.item.value;
    if (!v) {
        signal_error(SYSTEM_ERROR);
        return Step::FAILED;
    }
    if (fr.item.kind == Kind::GERUND) {  // its verbs, rebuilt from their representations
        for (int32_t i = 0; i < v->atoms; ++i) {
            Array* verb = from_atomic_rep(box_atoms(v)[i]);
            if (!verb) return Step::FAILED;
            fr.kids.push_back(Item{verb, Kind::VALUE});
        }
        return Step::PARTS;
    }
    if (is_noun(v)) {
        if (v->atoms == 0) {  // '' for a list, i.0 3 otherwise
            *leaf = v->rank == 1 ? "''" : "i." + shape_text(v->rank, v->shape);
            return Step::LEAF;
        }
        switch (v->type) {
        case CHAR: *leaf = char_text(v); return Step::LEAF;
        case BOXED:
            for (int32_t i = 0; i < v->atoms; ++i) {
                Array* content = box_atoms(v)[i];
                fr.kids.push_back(Item{content ? content : empty, Kind::VALUE});
            }
            return Step::PARTS;
        case BOXFILL:  // the fill, then the content, of each atom
            for (int64_t i = 0; i < 2 * int64_t(v->atoms); ++i) {
                Array* part = box_atoms(v)[i];
                fr.kids.push_back(Item{part ? part : empty, Kind::VALUE});
            }
            return Step::PARTS;
        default:
            leaf->clear();
            return numeric_text(v, *leaf) ? Step::LEAF : Step::FAILED;
        }
    }
    if (!is_part_of_speech(v)) {  // a token of another kind: a name's bytes, else nothing
        *leaf = v->type == NAME ? text_of(v) : std::string();
        return Step::LEAF;
    }
    FunctionRecord* r = function_of(v);
    int parts = parts_of(r);
    if (parts == 0) {
        *leaf = primitive_text(r->id);
        return Step::LEAF;
    }
    if (is_name_reference(r)) {  // the name; one that is not a name stands for a primitive
        Array* name = r->f;
        if (name->atoms && !is_letter(char(atoms_of(name)[0]))) *leaf = primitive_text(atoms_of(name)[0]);
        else *leaf = std::string(reinterpret_cast<const char*>(atoms_of(name)), size_t(name->atoms));
        return Step::LEAF;
    }
    if (parts == 3) {
        if (!r->f || !r->g || !r->h) {  // a train without all its parts
            signal_error(SYSTEM_ERROR);
            return Step::FAILED;
        }
        add_operand(fr, r->f, false);
        add_operand(fr, r->g, false);
        add_operand(fr, r->h, false);
        return Step::PARTS;
    }
    if (r->f) add_operand(fr, r->f, r->extra & 1);
    if (r->g) add_operand(fr, r->g, r->extra & 2);
    return Step::PARTS;
}

// Boxes: (<c1),(<c2),<c3 when some box holds a box or there is one box; <;._1 ' ab cd'
// for words without blanks; c1;c2 otherwise; each preceded by the shape prefix.
static bool boxes_text(Array* y, Frame& fr, std::string& out) {
    const std::vector<std::string>& t = fr.texts;
    size_t n = t.size();
    out = prefix_text(y);
    if (y->type == BOXFILL) {  // (<!.(fill)content),<!.(fill)content
        size_t boxes = n / 2;
        for (size_t i = 0; i < boxes; ++i) {
            const char* lead = boxes == 1 ? "<!.(" : i == 0 ? "(<!.(" : i + 1 < boxes ? "),(<!.(" : "),<!.(";
            out += lead;
            out += t[2 * i];
            out += ")";
            out += t[2 * i + 1];
        }
        return true;
    }
    bool nested = false;
    for (const Item& k : fr.kids) nested = nested || (k.value->type & (BOXED | BOXFILL));
    if (nested || n == 1) {
        for (size_t i = 0; i < n; ++i) {
            out += n == 1 ? "<" : i == 0 ? "(<" : i + 1 < n ? "),(<" : "),<";
            out += t[i];
        }
        return true;
    }
    bool words = true;
    for (const Item& k : fr.kids) {
        Array* c = k.value;
        if (c->rank != 1 || (c->atoms && c->type != CHAR)) {
            words = false;
            break;
        }
        if (c->atoms && std::memchr(char_atoms(c), ' ', size_t(c->atoms))) {
            words = false;
            break;
        }
    }
    if (words) {  // one string cut at its blanks
        std::string s;
        for (const Item& k : fr.kids) {
            s += ' ';
            if (k.value->atoms) s.append(char_atoms(k.value), size_t(k.value->atoms));
        }
        Mark m = temp_mark();
        Array* list = string_noun(int64_t(s.size()), s.data());
        if (!list) return false;
        out += "<;._1 " + char_text(list);
        pop_to(m);
        return true;
    }
    for (size_t i = 0; i < n; ++i) {
        if (i) out += ";";
        out += i + 1 < n && text_needs_parens(t[i]) ? enclosed(t[i]) : t[i];
    }
    return true;
}

// A gerund: its verbs joined by the backquote, a hook or fork always enclosed, any verb
// after the first when its text needs it.
static void gerund_text(Frame& fr, std::string& out) {
    out.clear();
    for (size_t i = 0; i < fr.texts.size(); ++i) {
        const std::string& t = fr.texts[i];
        bool enclose = is_hook_or_fork(fr.kids[i].value) || (i > 0 && text_needs_parens(t));
        if (i) out += '`';
        out += enclose ? enclosed(t) : t;
    }
}

static bool entity_text(Array* v, Frame& fr, std::string& out) {
    FunctionRecord* r = function_of(v);
    bool modifier = v->type != VERB;
    std::vector<std::string>& t = fr.texts;
    Array* f = fr.kids[0].value;
    bool f_gerund = fr.kids[0].kind == Kind::GERUND;
    bool f_train = modifier ? is_modifier_pair(f) : is_hook_or_fork(f);
    // a noun operand whose text is not one word is enclosed wherever it stands
    bool f_noun_parens = is_noun(f) && !f_gerund && text_needs_parens(t[0]);
    if (r->id == ID_HOOK || r->id == ID_BIDENT || r->id == ID_TRAIN2) {
        if (t.size() != 2) {
            signal_error(SYSTEM_ERROR);
            return false;
        }
        Array* g = fr.kids[1].value;
        bool g_parens = modifier ? text_needs_parens(t[1]) : is_hook_or_fork(g);
        std::string gt = g_parens ? enclosed(t[1]) : t[1];
        bool f_parens = f_train || digits_meet(t[0], gt) || (r->id == ID_BIDENT && f_noun_parens);
        std::string ft = f_parens ? enclosed(t[0]) : t[0];
        bool blank = gt.empty() || gt[0] != ' ';
        if (blank && r->id == ID_BIDENT && !would_join(ft, gt) &&
            (!text_needs_parens(ft) || !text_needs_parens(gt)))
            blank = false;
        out = ft + (blank ? " " : "") + gt;
        return true;
    }
    if (r->id == ID_FORK || r->id == ID_TRAIN3) {
        Array* g = fr.kids[1].value;
        Array* h = fr.kids[2].value;
        bool g_parens = modifier ? text_needs_parens(t[1]) : is_hook_or_fork(g);
        bool h_parens = modifier ? text_needs_parens(t[2]) : has_id(h, ID_HOOK);
        std::string ht = h_parens || (f_train && text_needs_parens(t[2])) ? enclosed(t[2]) : t[2];
        std::string gt = g_parens || digits_meet(t[1], ht) ? enclosed(t[1]) : t[1];
        std::string ft = f_train || f_noun_parens || digits_meet(t[0], gt) ? enclosed(t[0]) : t[0];
        out = ft;
        if (gt.empty() || gt[0] != ' ') out += ' ';
        out += gt;
        if (ht.empty() || ht[0] != ' ') out += ' ';
        out += ht;
        return true;
    }
    // derived from an adverb or a conjunction: left operand, spelling, right operand
    std::string spelling = primitive_text(r->id);
    bool left_parens = (is_part_of_speech(f) && is_train_id(id_of(f))) || f_noun_parens;
    out = left_parens ? enclosed(t[0]) : t[0];
    if (would_join(out, spelling)) out += ' ';  // foo b. and 2 b. stay two words
    out += spelling;
    if (t.size() == 2) out += text_needs_parens(t[1]) ? enclosed(t[1]) : t[1];
    return true;
}

static bool combine(Frame& fr, std::string& out) {
    if (fr.item.kind == Kind::GERUND) {
        gerund_text(fr, out);
        return true;
    }
    Array* v = fr.item.value;
    if (is_noun(v)) return boxes_text(v, fr, out);
    return entity_text(v, fr, out);
}

constexpr size_t TEXT_LIMIT = size_t(INT32_MAX);

// The text of v; false after an error. Heap exhaustion in the strings is "ws full".
static bool walk(Array* root, std::string& out) {
    std::vector<Frame> stack;
    std::string leaf;
    int64_t steps = 0;
    auto start = [&](Item item) {
        Frame fr{item, {}, {}};
        Step s = expand(fr, &leaf);
        if (s == Step::PARTS) stack.push_back(std::move(fr));
        return s;
    };
    Step s = start(Item{root, Kind::VALUE});
    if (s == Step::FAILED) return false;
    if (s == Step::LEAF) {
        out = std::move(leaf);
        return true;
    }
    for (;;) {
        if ((++steps & 4095) == 0 && poll_interrupt()) return false;
        Frame& top = stack.back();
        if (top.texts.size() < top.kids.size()) {
            s = start(top.kids[top.texts.size()]);
            if (s == Step::FAILED) return false;
            if (s == Step::LEAF) stack.back().texts.push_back(std::move(leaf));
            continue;
        }
        std::string text;
        if (!combine(top, text)) return false;
        if (text.size() > TEXT_LIMIT) {
            signal_error(LIMIT_ERROR);
            return false;
        }
        stack.pop_back();
        if (stack.empty()) {
            out = std::move(text);
            return true;
        }
        stack.back().texts.push_back(std::move(text));
    }
}

// ---- interfaces ----------------------------------------------------------------------

Array* linear_rep(Array* v) {
    if (!v) return nullptr;
    Mark m = temp_mark();
    std::string text;
    bool ok;
    try {
        ok = walk(v, text);
    } catch (const std::bad_alloc&) {
        ok = false;
        signal_error(WS_FULL);
    } catch (const std::length_error&) {
        ok = false;
        signal_error(WS_FULL);
    }
    if (!ok) return keep_result(nullptr, m);
    if (text.size() > TEXT_LIMIT) return keep_result(signal_error(LIMIT_ERROR), m);
    return keep_result(string_noun(int64_t(text.size()), text.data()), m);
}

Array* linear_form(Array* v, Array*) { return linear_rep(v); }

}  // namespace zu
