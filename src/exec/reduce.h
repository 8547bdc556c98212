// exec/reduce.h: the one reduce loop of a sentence over the rule table, for the parser and
// for each walk that parses a sentence its own way: the line compiler over parts of speech
// and slots, the tacit translator over pairs of values and translations. A walk supplies
// what its entries are, how a word moves on and what each rule's action does; the loop,
// the matching of rules and the check of the final stack are written once, here.
#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include "exec/rules.h"

namespace zu::sentence {

// The first rule in table order that the entries with these type bits (top first) match,
// or -1.
inline int matching_rule(int b1, int b2, int b3, int b4) {
    unsigned matches = unsigned(rule_masks[0][b1]) & rule_masks[1][b2] & rule_masks[2][b3] &
                       rule_masks[3][b4];
    return matches ? __builtin_ctz(matches) : -1;
}

// While a rule matches the top four entries of the stack, its action replaces entries first
// to last by its result; otherwise the next word is moved on. The walk W supplies
//   int bit(const Entry&): the type bit of an entry;
//   bool act(const Rule&, Entry* top, Entry& result): the rule's action on the entries
//     below top (entry k is top[-k]); false stops the loop;
//   int shift(Entry* top, Entry& next): 1 when it moved a word on into next, 0 when there
//     are no words left, -1 to stop the loop.
// The stack holds the four starting entries (or more) and room for every word; no rule
// takes away one of the starting marks, so at least four entries always stay. Returns true
// when the words ran out, false when an action or a shift stopped the loop.
template <typename W, typename Entry>
inline bool reduce(W& walk, Entry* stack, int64_t& depth) {
    for (;;) {
        Entry* top = stack + depth;
        int r = matching_rule(walk.bit(top[-1]), walk.bit(top[-2]), walk.bit(top[-3]),
                              walk.bit(top[-4]));
        if (r >= 0) {
            const Rule& rule = rules[r];
            Entry result;
            if (!walk.act(rule, top, result)) return false;
            // Entries first to last go and the result takes their place; the entries above
            // them (two at the most) move down on top of it, the lower one first.
            Entry* place = top - rule.last;
            place[0] = result;
            if (rule.first > 1) place[1] = top[1 - rule.first];
            if (rule.first > 2) place[2] = top[-1];
            depth += rule.first - rule.last;
        } else {
            int moved = walk.shift(top, stack[depth]);
            if (moved <= 0) return moved == 0;
            ++depth;
        }
    }
}

// The value of a reduced sentence: the stack must read mark, value, mark from the top, the
// value of a type in admitted. Null when it does not (the sentence is a "syntax error").
template <typename W, typename Entry>
inline Entry* sentence_value(W& walk, Entry* stack, int64_t depth, uint32_t admitted) {
    constexpr int mark_bit = __builtin_ctz(uint32_t(MARK));
    Entry* value = stack + depth - 2;
    if (walk.bit(stack[depth - 1]) != mark_bit || walk.bit(stack[depth - 3]) != mark_bit ||
        !((uint32_t(1) << walk.bit(*value)) & admitted))
        return nullptr;
    return value;
}

// Room for a walk's stack: short sentences use the room inside, longer ones the heap.
template <typename Entry, int INSIDE = 64>
class StackRoom {
public:
    // The room for count entries; null when the heap has none.
    Entry* get(int64_t count) {
        if (count <= INSIDE) return inside_;
        large_.reset(new (std::nothrow) Entry[size_t(count)]);
        return large_.get();
    }

private:
    Entry inside_[INSIDE];
    std::unique_ptr<Entry[]> large_;
};

}  // namespace zu::sentence
