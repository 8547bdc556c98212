// exec/rules.h: the parser's table of rules, shared with the tacit translator, which
// parses a body with the same rules over pairs of values and translations.
#pragma once
#include <array>
#include <cstdint>
#include <iterator>
#include "core/array.h"

namespace zu::sentence {

// Token classes are sets of type codes.
constexpr uint32_t ANY = 0xffffffff;
constexpr uint32_t EDGE = MARK | ASSIGN | LPAREN;
constexpr uint32_t EDGE_PLUS = EDGE | uint32_t(NOUN) | VERB | ADVERB;
constexpr uint32_t OPERAND = uint32_t(NOUN) | VERB;
constexpr uint32_t OPERATOR = ADVERB | CONJUNCTION;
constexpr uint32_t VALUE = uint32_t(NOUN) | VERB | ADVERB | CONJUNCTION;

enum Action { MONAD, MONAD_LATER, DYAD, ADVERB_RULE, CONJUNCTION_RULE, FORK, HOOK, TRAIN3,
              TRAIN2, BIDENT, BIDENT_LEFT, IS, PAREN };

struct Rule {
    uint32_t entry[4];
    Action action;
    int first, last;  // the entries replaced by the action's result
};

// Tested in this order; entry 1 is the top of the stack.
inline constexpr Rule rules[] = {
    {{EDGE, VERB, NOUN, ANY}, MONAD, 2, 3},
    {{EDGE_PLUS, VERB, VERB, NOUN}, MONAD_LATER, 3, 4},
    {{EDGE_PLUS, NOUN, VERB, NOUN}, DYAD, 2, 4},
    {{EDGE_PLUS, OPERAND, ADVERB, ANY}, ADVERB_RULE, 2, 3},
    {{EDGE_PLUS, OPERAND, CONJUNCTION, OPERAND}, CONJUNCTION_RULE, 2, 4},
    {{EDGE_PLUS, VERB, VERB, VERB}, FORK, 2, 4},
    {{EDGE, VERB, VERB, ANY}, HOOK, 2, 3},
    {{EDGE, OPERATOR, VALUE, OPERATOR}, TRAIN3, 2, 4},
    {{EDGE, OPERATOR, OPERATOR, ANY}, TRAIN2, 2, 3},
    {{EDGE, CONJUNCTION, OPERAND, ANY}, BIDENT, 2, 3},
    {{EDGE, OPERAND, CONJUNCTION, ANY}, BIDENT_LEFT, 2, 3},
    {{NAME | uint32_t(NOUN), ASSIGN, VALUE, ANY}, IS, 1, 3},
    {{LPAREN, VALUE, RPAREN, ANY}, PAREN, 1, 3},
};

// The rules each type of entry k can take part in: bit r of rule_masks[k][c] is set when
// rule r admits at entry k + 1 the type whose code is 1 << c. Every type code is one bit,
// so a rule matches exactly when its bit survives the four lookups.
constexpr int TYPE_BITS = 16;
using RuleMasks = std::array<std::array<uint16_t, TYPE_BITS>, 4>;
constexpr RuleMasks make_rule_masks() {
    RuleMasks masks{};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < TYPE_BITS; ++c)
            for (size_t r = 0; r < std::size(rules); ++r)
                if (rules[r].entry[k] & (uint32_t(1) << c)) masks[k][c] |= uint16_t(1u << r);
    return masks;
}
inline constexpr RuleMasks rule_masks = make_rule_masks();
static_assert(std::size(rules) <= 16);

// The first rule in table order that the entries with these type bits (top first) match,
// or -1.
inline int matching_rule(int b1, int b2, int b3, int b4) {
    unsigned matches = unsigned(rule_masks[0][b1]) & rule_masks[1][b2] & rule_masks[2][b3] &
                       rule_masks[3][b4];
    return matches ? __builtin_ctz(matches) : -1;
}

// The one reduce loop of a sentence, for the parser and for each walk that parses a
// sentence its own way (the line compiler over parts of speech, the tacit translator over
// pairs of values and translations). While a rule matches the top four entries of the
// stack, its action replaces entries first to last by its result; otherwise the next word
// is moved on. The walk W supplies
//   int bit(const Entry&): the type bit of an entry;
//   bool act(const Rule&, Entry* top, Entry& result): the rule's action on the entries
//     below top (entry k is top[-k]); false stops the loop;
//   int shift(Entry* top, Entry& next): 1 when it moved a word on into next, 0 when there
//     are no words left, -1 to stop the loop.
// The stack holds the four starting entries (or more) and room for every word. Returns
// true when the words ran out, false when an action or a shift stopped the loop.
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
            // Entries first to last go; the result takes their place under the ones above,
            // which move down in place (each lands at or below where it was).
            depth -= rule.last;
            stack[depth++] = result;
            for (int k = rule.first - 1; k >= 1; --k) stack[depth++] = top[-k];
        } else {
            int moved = walk.shift(top, stack[depth]);
            if (moved <= 0) return moved == 0;
            ++depth;
        }
    }
}

}  // namespace zu::sentence
