// words/spelling.cpp: primitive ids from words and words from ids, the alternative
// spellings for keyboards without some graphic characters, and the test for names.
// The id of an inflected primitive comes from the position of its base character.
#include <cstring>
#include <initializer_list>
#include "core/array.h"
#include "core/primitive_ids.h"
#include "words/words.h"

namespace zu {

// The twelve two-letter codes and the graphic each stands for.
static const struct {
    char code[3];
    char character;
} alternative_codes[] = {
    {"AT", '@'}, {"GR", '`'}, {"NO", '#'}, {"BS", '\\'}, {"LB", '['}, {"RB", ']'},
    {"CA", '^'}, {"LC", '{'}, {"RC", '}'}, {"SH", '$'}, {"ST", '|'}, {"TI", '~'},
};

// XY. is the bare graphic, XY1. its '.' form, XY2. its ':' form; 0 for anything else.
static int alternative_spelling(int64_t length, const char* bytes) {
    for (const auto& a : alternative_codes) {
        if (bytes[0] != a.code[0] || bytes[1] != a.code[1]) continue;
        if (length == 3) return uint8_t(a.character);
        uint8_t dot = 0, colon = 0;
        inflected_ids(a.character, &dot, &colon);
        if (bytes[2] == '1') return dot;
        if (bytes[2] == '2') return colon;
        return 0;
    }
    return 0;
}

int spell(int64_t length, const char* bytes) {
    if (length == 1) return uint8_t(bytes[0]);
    if (length == 2) {
        uint8_t dot = 0, colon = 0;
        if (!inflected_ids(bytes[0], &dot, &colon)) return 0;
        if (bytes[1] == '.') return dot;
        if (bytes[1] == ':') return colon;
        return 0;
    }
    if ((length == 3 || length == 4) && bytes[length - 1] == '.')
        return alternative_spelling(length, bytes);
    return 0;
}

// The text of an id: the character itself below 0x80, the train ids as the digits 2 to 6,
// otherwise the base character and its inflection; "??" for an id no table holds.
Array* spelling_of(uint8_t id) {
    if (id < 0x80) {
        char c = char(id);
        return string_noun(1, &c);
    }
    if (id >= ID_HOOK && id <= ID_TRAIN3) {
        char c = char('2' + (id - ID_HOOK));
        return string_noun(1, &c);
    }
    char text[2];
    for (char inflection : {'.', ':'}) {
        for (const char* table : {graphic_bases, "?", letter_bases, digit_bases}) {
            for (const char* p = table; *p; ++p) {
                uint8_t dot = 0, colon = 0;
                inflected_ids(*p, &dot, &colon);
                if ((inflection == '.' ? dot : colon) == id) {
                    text[0] = *p;
                    text[1] = inflection;
                    return string_noun(2, text);
                }
            }
        }
    }
    return string_noun(2, "??");
}

static bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
static bool is_name_byte(uint8_t c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '_'; }

// A letter, then letters, digits and '_', the last byte also ':' (a protected name); or
// one of the one-byte internal names of x., y. and $. .
bool valid_name(int64_t length, const char* bytes) {
    if (length <= 0) return false;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes);
    if (length == 1 && (b[0] == ID_X || b[0] == ID_Y || b[0] == ID_SUITE)) return true;
    if (!is_letter(b[0])) return false;
    for (int64_t i = 1; i < length - 1; ++i)
        if (!is_name_byte(b[i])) return false;
    return is_name_byte(b[length - 1]) || b[length - 1] == ':';
}

}  // namespace zu
