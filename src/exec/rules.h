// exec/rules.h: the parser's table of rules and the masks that match it, shared by every
// walk that reduces a sentence (exec/reduce.h).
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

// Every rule replaces two entries or more, the first of them entry 3 at the most: the loop
// that reduces a sentence moves at most two entries down.
constexpr bool replaced_entries_fit() {
    for (const Rule& r : rules)
        if (r.first < 1 || r.first > 3 || r.last < r.first + 1 || r.last > 4) return false;
    return true;
}
static_assert(replaced_entries_fit());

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

}  // namespace zu::sentence
