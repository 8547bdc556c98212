// display/represent.cpp: the boxed representation of verbs, adverbs and conjunctions: a
// nested boxed array that mirrors how the entity was written, primitives as their spellings.
// Records nest as deep as the user builds them, so the tree is walked with an explicit stack.
#include <cstring>
#include <vector>
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/display.h"
#include "words/words.h"

namespace zu {

namespace {

// What one node of the walk stands for: an entity (noun, verb, adverb or conjunction), a
// gerund (a boxed noun of atomic representations) or one atomic representation.
enum class Node { ENTITY, GERUND, ATOMIC };
struct Task {
    Array* value;
    Node kind;
};

// One node whose parts are being represented: the pieces of its result in order (a null
// piece is filled by the next part's representation) and the parts themselves. Every piece
// ends up in the result, so nothing is popped until the whole tree is kept at once (keeping
// each level would walk its subtree again).
struct Level {
    std::vector<Array*> pieces;
    std::vector<Task> parts;
    size_t done = 0;
    Array* shape_source = nullptr;  // a gerund: the result takes its shape
};

}  // namespace

static bool is_letter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A text as a CHAR list (a scalar becomes a list, a NAME a copy of its bytes).
static Array* as_text_list(Array* a) {
    if (a->type == CHAR && a->rank == 1) return a;
    Array* r = new_array(CHAR, a->atoms, 1, nullptr);
    if (r) std::memcpy(atoms_of(r), atoms_of(a), size_t(a->atoms));
    return r;
}

// The representation of a name: the name itself when it begins with a letter, else the
// spelling of the primitive whose id is its first character.
static Array* name_rep(Array* text) {
    if (text->atoms && !is_letter(atoms_of(text)[0])) return spelling_of(atoms_of(text)[0]);
    return as_text_list(text);
}

static bool is_text(const Array* a, const char* s) {
    size_t n = std::strlen(s);
    return a->type == CHAR && a->rank <= 1 && size_t(a->atoms) == n &&
           std::memcmp(atoms_of(a), s, n) == 0;
}

static void add_part(Level& level, Array* value, Node kind) {
    level.pieces.push_back(nullptr);
    level.parts.push_back(Task{value, kind});
}

// An operand: a gerund when its flag is set and it is a boxed noun, else an entity.
static void add_operand(Level& level, Array* operand, bool gerund_flag) {
    bool gerund = gerund_flag && operand->type == BOXED;
    add_part(level, operand, gerund ? Node::GERUND : Node::ENTITY);
}

// Either the representation of an entity found at once (returns true, *leaf set; null
// after an error) or its parts set out in *level (returns false).
static bool expand_entity(Array* v, Level* level, Array** leaf) {
    if (!is_part_of_speech(v)) {  // a noun is its own representation
        *leaf = v;
        return true;
    }
    FunctionRecord* r = function_of(v);
    bool three = r->id == ID_FORK || r->id == ID_TRAIN3;
    int parts = three ? 3 : (r->f != nullptr) + (r->g != nullptr);
    if (parts == 0) {  // a primitive
        *leaf = spelling_of(r->id);
        return true;
    }
    if (r->id == ID_NAMED && r->f && (r->f->type & (CHAR | NAME))) {
        *leaf = name_rep(r->f);
        return true;
    }
    if (three && (!r->f || !r->g || !r->h)) {
        *leaf = signal_error(SYSTEM_ERROR);  // a train without all its parts
        return true;
    }
    bool pair = r->id == ID_HOOK || r->id == ID_BIDENT || r->id == ID_TRAIN2;
    if (three || (pair && parts == 2)) {  // the parts side by side, no spelling between them
        add_operand(*level, r->f, r->extra & 1);
        add_operand(*level, r->g, r->extra & 2);
        if (three) add_operand(*level, r->h, false);
        return false;
    }
    Array* spelling = spelling_of(r->id);
    if (!spelling) {
        *leaf = nullptr;
        return true;
    }
    if (parts == 1) {  // an adverb's derived entity: operand, then the adverb
        if (r->f) add_operand(*level, r->f, r->extra & 1);
        else add_operand(*level, r->g, r->extra & 2);
        level->pieces.push_back(spelling);
    } else {  // a conjunction's: left operand, the conjunction, right operand
        add_operand(*level, r->f, r->extra & 1);
        level->pieces.push_back(spelling);
        add_operand(*level, r->g, r->extra & 2);
    }
    return false;
}

// The boxed representation straight from an atomic representation: (spelling; parts) of
// an operator gives its parts and spelling as its record would; "0" a noun; a digit a train.
static bool expand_atomic(Array* a, Level* level, Array** leaf) {
    if (a->rank > 1) {
        *leaf = signal_error(RANK_ERROR);
        return true;
    }
    if (a->type != BOXED) {  // a primitive's spelling
        *leaf = a->type == CHAR ? as_text_list(a) : signal_error(DOMAIN_ERROR);
        return true;
    }
    if (a->atoms != 2) {
        *leaf = signal_error(LENGTH_ERROR);
        return true;
    }
    Array* head = box_atoms(a)[0];
    Array* tail = box_atoms(a)[1];
    if (!head || !tail || head->type != CHAR || head->rank > 1 || !head->atoms) {
        *leaf = signal_error(DOMAIN_ERROR);
        return true;
    }
    if (is_text(head, "0")) {  // a noun
        *leaf = tail;
        return true;
    }
    uint8_t first = atoms_of(head)[0];
    bool digit = head->atoms == 1 && first >= '0' && first <= '9';
    if (!digit && tail->atoms == 0) {  // a primitive without operands
        *leaf = as_text_list(head);
        return true;
    }
    if (tail->type != BOXED) {
        *leaf = signal_error(DOMAIN_ERROR);
        return true;
    }
    if (tail->rank > 1) {
        *leaf = signal_error(RANK_ERROR);
        return true;
    }
    Array** items = box_atoms(tail);
    int64_t n = tail->atoms;
    if (digit) {
        int wanted = (first == '2' || first == '4' || first == '5') ? 2
                     : (first == '3' || first == '6')               ? 3
                                                                    : 0;
        if (!wanted) {
            *leaf = signal_error(DOMAIN_ERROR);
            return true;
        }
        if (n != wanted) {
            *leaf = signal_error(LENGTH_ERROR);
            return true;
        }
        for (int64_t i = 0; i < n; ++i) add_part(*level, items[i], Node::ATOMIC);
        return false;
    }
    if (n == 1) {
        // 'name'~ : a named reference, shown as its name
        Array* item = items[0];
        if (is_text(head, "~") && item->type == BOXED && item->rank <= 1 && item->atoms == 2 &&
            is_text(box_atoms(item)[0], "0")) {
            Array* name = box_atoms(item)[1];
            if (name->type == CHAR && name->rank <= 1 && name->atoms &&
                is_letter(atoms_of(name)[0])) {
                *leaf = as_text_list(name);
                return true;
            }
        }
        add_part(*level, item, Node::ATOMIC);
        level->pieces.push_back(as_text_list(head));
        return false;
    }
    if (n == 2) {
        add_part(*level, items[0], Node::ATOMIC);
        level->pieces.push_back(as_text_list(head));
        add_part(*level, items[1], Node::ATOMIC);
        return false;
    }
    *leaf = signal_error(LENGTH_ERROR);
    return true;
}

static bool expand(Task t, Level* level, Array** leaf) {
    if (!t.value) {
        *leaf = signal_error(SYSTEM_ERROR);
        return true;
    }
    switch (t.kind) {
    case Node::ENTITY: return expand_entity(t.value, level, leaf);
    case Node::ATOMIC: return expand_atomic(t.value, level, leaf);
    case Node::GERUND:
        level->shape_source = t.value;
        for (int32_t i = 0; i < t.value->atoms; ++i)
            add_part(*level, box_atoms(t.value)[i], Node::ATOMIC);
        return false;
    }
    return true;
}

// The boxed result of a level whose parts are all represented.
static Array* assemble(Level& level, const std::vector<Array*>& results) {
    Array* r;
    if (level.shape_source) {
        Array* s = level.shape_source;
        r = new_array(BOXED, s->atoms, s->rank, s->shape);
    } else {
        r = new_array(BOXED, int64_t(level.pieces.size()), 1, nullptr);
    }
    if (!r) return nullptr;
    size_t next = 0;
    for (size_t i = 0; i < level.pieces.size(); ++i) {
        Array* piece = level.pieces[i];
        if (!piece) piece = results[next++];
        if (!piece) return nullptr;
        box_atoms(r)[i] = piece;
    }
    return r;
}

Array* boxed_rep(Array* v) {
    if (!v) return nullptr;
    Mark outer = temp_mark();
    std::vector<Level> levels;
    std::vector<std::vector<Array*>> results;  // the parts represented so far, per level
    Array* leaf = nullptr;
    Level root;
    if (expand(Task{v, Node::ENTITY}, &root, &leaf)) return keep_result(leaf, outer);
    levels.push_back(std::move(root));
    results.emplace_back();
    for (;;) {
        Level& level = levels.back();
        if (level.done < level.parts.size()) {
            Task t = level.parts[level.done];
            Level inner;
            if (expand(t, &inner, &leaf)) {
                if (!leaf) return keep_result(nullptr, outer);
                results.back().push_back(leaf);
                ++level.done;
            } else {
                levels.push_back(std::move(inner));
                results.emplace_back();
            }
            continue;
        }
        Array* r = assemble(level, results.back());
        levels.pop_back();
        results.pop_back();
        if (!r) return keep_result(nullptr, outer);
        if (levels.empty()) return keep_result(r, outer);  // one walk over the whole tree
        results.back().push_back(r);
        ++levels.back().done;
    }
}

Array* boxed_form(Array* v) {
    if (!v) return nullptr;
    Mark m = temp_mark();
    Array* r = boxed_rep(v);
    if (!r || r->type == BOXED || r->type == BOXFILL) return keep_result(r, m);
    Array* framed = new_array(BOXED, 1, 1, nullptr);
    if (!framed) return keep_result(nullptr, m);
    box_atoms(framed)[0] = r;
    return keep_result(framed, m);
}

}  // namespace zu
