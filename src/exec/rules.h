// exec/rules.h: the parser's table of rules, shared with the tacit translator, which
// parses a body with the same rules over pairs of values and translations.
#pragma once
#include <cstdint>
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

}  // namespace zu::sentence
