// core/primitive_ids.h: the one-byte ids of the primitives and of the constructs the parser
// and the operators make, by name. A bare graphic is its own byte; an inflected primitive's
// id comes from the position of its base character, as the spelling rule below computes it.
// The primitive table names its rows with these and checks each against its spelling.
#pragma once
#include <cstdint>

namespace zu {

// Each verb is named by the meaning its atomic or most used valence has.
enum PrimitiveId : uint8_t {
    ID_NONE = 0x00,               // row 0: no primitive
    ID_NO_PRIMITIVE = 0x01,       // an inflection the spelling rule marks "none"
    ID_BINOMIAL = 0x21,           // !
    ID_RANK = 0x22,               // "  (also the id of the records it makes)
    ID_TALLY = 0x23,              // #
    ID_SHAPE = 0x24,              // $
    ID_DIVIDE = 0x25,             // %
    ID_BOND = 0x26,               // &
    ID_LPAREN = 0x28,             // (
    ID_RPAREN = 0x29,             // )
    ID_TIMES = 0x2A,              // *
    ID_PLUS = 0x2B,               // +
    ID_APPEND = 0x2C,             // ,
    ID_MINUS = 0x2D,              // -
    ID_DOT = 0x2E,                // .
    ID_INSERT = 0x2F,             // /
    ID_EXPLICIT = 0x3A,           // :
    ID_LINK = 0x3B,               // ;
    ID_LESS_THAN = 0x3C,          // <  (monad box)
    ID_EQUAL = 0x3D,              // =
    ID_GREATER_THAN = 0x3E,       // >  (monad open)
    ID_ROLL = 0x3F,               // ?
    ID_ATOP = 0x40,               // @
    ID_LEFT = 0x5B,               // [
    ID_PREFIX = 0x5C,             // backslash
    ID_RIGHT = 0x5D,              // ]
    ID_POWER = 0x5E,              // ^
    ID_TIE = 0x60,                // `
    ID_FROM = 0x7B,               // {
    ID_RESIDUE = 0x7C,            // |
    ID_AMEND = 0x7D,              // }
    ID_REFLEX = 0x7E,             // ~
    ID_LOCAL_ASSIGN = 0x80,       // =.
    ID_GLOBAL_ASSIGN = 0x81,      // =:
    ID_MINIMUM = 0x82,            // <.
    ID_LESS_EQUAL = 0x83,         // <:
    ID_MAXIMUM = 0x84,            // >.
    ID_GREATER_EQUAL = 0x85,      // >:
    ID_INFINITY = 0x87,           // _:
    ID_GCD = 0x88,                // +.
    ID_NOR = 0x89,                // +:
    ID_LCM = 0x8A,                // *.
    ID_NAND = 0x8B,               // *:
    ID_NOT = 0x8C,                // -.  (dyad less)
    ID_MATCH = 0x8D,              // -:  (monad halve)
    ID_MATRIX_DIVIDE = 0x8E,      // %.
    ID_ROOT = 0x8F,               // %:
    ID_LOGARITHM = 0x90,          // ^.
    ID_POWER_CONJUNCTION = 0x91,  // ^:
    ID_SUITE = 0x92,              // $.  (also the internal name of the line list)
    ID_SELF = 0x93,               // $:
    ID_NUB = 0x94,                // ~.
    ID_NOT_EQUAL = 0x95,          // ~:
    ID_ROTATE = 0x96,             // |.  (monad reverse)
    ID_TRANSPOSE = 0x97,          // |:
    ID_EVEN = 0x98,               // ..
    ID_ODD = 0x99,                // .:
    ID_OBVERSE = 0x9A,            // :.
    ID_ADVERSE = 0x9B,            // ::
    ID_STITCH = 0x9C,             // ,.
    ID_LAMINATE = 0x9D,           // ,:
    ID_CUT = 0x9E,                // ;.
    ID_WORDS = 0x9F,              // ;:
    ID_BASE = 0xA0,               // #.
    ID_ANTIBASE = 0xA1,           // #:
    ID_AGENDA = 0xA2,             // @.
    ID_AT = 0xA3,                 // @:
    ID_OBLIQUE = 0xA4,            // /.
    ID_GRADE_UP = 0xA5,           // /:
    ID_SUFFIX = 0xA6,             // \.
    ID_GRADE_DOWN = 0xA7,         // \:
    ID_LEFT_OPERAND = 0xA8,       // [.
    ID_LEFT_CAP = 0xA9,           // [:
    ID_RIGHT_OPERAND = 0xAA,      // ].
    ID_RIGHT_CAP = 0xAB,          // ]:
    ID_TAKE = 0xAC,               // {.  (monad head)
    ID_TAIL = 0xAD,               // {:
    ID_DROP = 0xAE,               // }.  (monad behead)
    ID_CURTAIL = 0xAF,            // }:
    ID_EVOKE_GERUND = 0xB1,       // `:
    ID_EXECUTE = 0xB2,            // ".
    ID_FORMAT = 0xB3,             // ":
    ID_UNDER = 0xB4,              // &.
    ID_APPOSE = 0xB5,             // &:
    ID_FIT = 0xB6,                // !.
    ID_FOREIGN = 0xB7,            // !:
    ID_ALPHABET = 0xC0,           // a.
    ID_ANAGRAM = 0xC1,            // A.
    ID_BOOLEAN = 0xC2,            // b.
    ID_C_DOT = 0xC3,              // c.  (not implemented)
    ID_CYCLE = 0xC4,              // C.
    ID_DERIVATIVE = 0xC5,         // D.
    ID_MEMBER = 0xC6,             // e.
    ID_FIND = 0xC7,               // E.
    ID_FIX = 0xC8,                // f.
    ID_INTEGERS = 0xC9,           // i.  (dyad index of)
    ID_COMPLEX = 0xCA,            // j.
    ID_CIRCLE = 0xCB,             // o.
    ID_P_DOT = 0xCC,              // p.  (not implemented)
    ID_POLAR = 0xCD,              // r.
    ID_X = 0xCE,                  // x.  (also its internal name)
    ID_Y = 0xCF,                  // y.  (also its internal name)
    ID_CONSTANT_0 = 0xE0,         // 0: to 9: are ID_CONSTANT_0 + digit
    ID_CONSTANT_1 = 0xE1,
    ID_CONSTANT_9 = 0xE9,
    // Constructs: records made while parsing or by operators.
    ID_HOOK = 0xEA,
    ID_FORK = 0xEB,
    ID_BIDENT = 0xEC,             // a conjunction with one operand given
    ID_TRAIN2 = 0xED,             // two adverbs or conjunctions
    ID_TRAIN3 = 0xEE,             // three
    ID_NAMED = ID_REFLEX,         // a named reference, evoked as ~ evokes a name
};

// The spelling rule: the base characters in id order. A graphic's '.' form is 0x80 + 2k and
// its ':' form 0x81 + 2k for its position k ('_' has no '.' form, '?' neither); a letter's
// '.' form is 0xC0 + k; a digit's ':' form 0xE0 + k. Every other inflection is "none".
inline constexpr char graphic_bases[] = "=<>_+*-%^$~|.:,;#@/\\[]{}`\"&!";
inline constexpr char letter_bases[] = "aAbcCDeEfijoprxy";
inline constexpr char digit_bases[] = "0123456789";

constexpr int base_position(const char* table, char c) {
    for (int k = 0; table[k]; ++k)
        if (table[k] == c) return k;
    return -1;
}

// Ids of base character c followed by '.' and by ':'; false when c is no base character.
constexpr bool inflected_ids(char c, uint8_t* dot, uint8_t* colon) {
    int k = base_position(graphic_bases, c);
    if (k >= 0) {
        *dot = c == '_' ? uint8_t(ID_NO_PRIMITIVE) : uint8_t(0x80 + 2 * k);
        *colon = uint8_t(0x81 + 2 * k);
        return true;
    }
    if (c == '?') {
        *dot = *colon = ID_NO_PRIMITIVE;
        return true;
    }
    if ((k = base_position(letter_bases, c)) >= 0) {
        *dot = uint8_t(0xC0 + k);
        *colon = ID_NO_PRIMITIVE;
        return true;
    }
    if ((k = base_position(digit_bases, c)) >= 0) {
        *dot = ID_NO_PRIMITIVE;
        *colon = uint8_t(0xE0 + k);
        return true;
    }
    return false;
}

// The id a one- or two-byte spelling has by the rule above; 0 when it has none.
constexpr int id_of_spelling(const char* s) {
    if (!s[0]) return 0;
    if (!s[1]) return uint8_t(s[0]);
    uint8_t dot = 0, colon = 0;
    if (s[2] || !inflected_ids(s[0], &dot, &colon)) return 0;
    return s[1] == '.' ? dot : s[1] == ':' ? colon : 0;
}

}  // namespace zu
