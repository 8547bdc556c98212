// words/words.cpp: word formation (a state machine over character classes) and the token
// queue the parser reads.
// Every byte has a class, so NUL bytes and bytes above 127 are ordinary "other" bytes.
#include <array>
#include <cstring>
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "words/words.h"

namespace zu {

// ---- character classes and the state table ------------------------------------------
// Classes: 0 other (graphics, control bytes, bytes above 127), 1 blank, 2 letter but N and B,
// 3 N, 4 B, 5 digit and _, 6 '.', 7 ':', 8 quote.
enum : uint8_t { C_OTHER, C_BLANK, C_LETTER, C_N, C_B, C_DIGIT, C_DOT, C_COLON, C_QUOTE };
// States: 0 between words, 1 a primitive or inflected word, 2 a name, 3 N so far, 4 NB so
// far, 5 NB. so far, 6 a number, 7 inside a string, 8 a quote just closed (or the first of
// a doubled quote), 9 inside a comment.
enum : uint8_t {
    S_SPACE, S_PRIMITIVE, S_NAME, S_N, S_NB, S_NB_DOT, S_NUMBER, S_QUOTE, S_QUOTE_END, S_COMMENT
};
// Actions: none, start a word here, end the open word before this byte and start one here.
enum : uint8_t { KEEP, START, END };

struct Transition {
    uint8_t next;
    uint8_t action;
};

static constexpr auto character_classes = [] {
    std::array<uint8_t, 256> classes{};  // C_OTHER
    for (int c = 'A'; c <= 'Z'; ++c) classes[c] = C_LETTER;
    for (int c = 'a'; c <= 'z'; ++c) classes[c] = C_LETTER;
    for (int c = '0'; c <= '9'; ++c) classes[c] = C_DIGIT;
    classes['N'] = C_N;
    classes['B'] = C_B;
    classes['_'] = C_DIGIT;
    classes[' '] = C_BLANK;
    classes['\t'] = C_BLANK;
    classes['.'] = C_DOT;
    classes[':'] = C_COLON;
    classes['\''] = C_QUOTE;
    return classes;
}();

// One row per state, one cell per class: the next state, then S (start), E (end and
// start) or - (no action).
static constexpr const char* state_rows[10] = {
    //  other blank letter N  B  digit .  :  quote
    "1S 0- 2S 3S 2S 6S 1S 1S 7S",  // 0 between words
    "1E 0E 2E 3E 2E 6E 1- 1- 7E",  // 1 primitive
    "1E 0E 2- 2- 2- 2- 1- 1- 7E",  // 2 name
    "1E 0E 2- 2- 4- 2- 1- 1- 7E",  // 3 N
    "1E 0E 2- 2- 2- 2- 5- 1- 7E",  // 4 NB
    "9- 9- 9- 9- 9- 9- 1- 1- 9-",  // 5 NB.
    "1E 0E 6- 6- 6- 6- 6- 1- 7E",  // 6 number
    "7- 7- 7- 7- 7- 7- 7- 7- 8-",  // 7 string
    "1E 0E 2E 3E 2E 6E 1E 1E 7-",  // 8 quote closed
    "9- 9- 9- 9- 9- 9- 9- 9- 9-",  // 9 comment
};

static constexpr auto transitions = [] {
    std::array<std::array<Transition, 9>, 10> t{};
    for (int s = 0; s < 10; ++s) {
        for (int c = 0; c < 9; ++c) {
            char next = state_rows[s][3 * c], action = state_rows[s][3 * c + 1];
            uint8_t a = action == 'S' ? START : action == 'E' ? END : KEEP;
            t[s][c] = Transition{uint8_t(next - '0'), a};
        }
    }
    return t;
}();

// ---- word formation -------------------------------------------------------------------
// Pairs are written straight into the result, which has room for one word per byte. A
// number word that follows a number word (only blanks can lie between them) widens it.
Array* form_words(Array* line) {
    if (!line) return nullptr;
    int64_t n = line->atoms;
    const uint8_t* text = atoms_of(line);
    Mark m = temp_mark();
    Array* scratch = new_array(INT, 2 * n, 1, nullptr);
    if (!scratch) return nullptr;
    int32_t* pairs = int_atoms(scratch);
    int64_t words = 0;
    bool last_is_number = false;
    int64_t start = 0;
    bool started_as_number = false;
    uint8_t state = S_SPACE;
    auto close_word = [&](int64_t end) {
        bool number = started_as_number && state == S_NUMBER;
        if (number && last_is_number) {
            pairs[2 * words - 1] = int32_t(end - pairs[2 * words - 2]);
        } else {
            pairs[2 * words] = int32_t(start);
            pairs[2 * words + 1] = int32_t(end - start);
            ++words;
        }
        last_is_number = number;
    };
    for (int64_t i = 0; i < n; ++i) {
        Transition t = transitions[state][character_classes[text[i]]];
        if (t.action == END) close_word(i);
        if (t.action != KEEP) {
            start = i;
            started_as_number = t.next == S_NUMBER;
        }
        state = t.next;
    }
    if (state == S_QUOTE) {
        pop_to(m);
        return signal_error(OPEN_QUOTE);
    }
    if (state != S_SPACE) close_word(n);
    Array* r = new_array(INT, 1 + 2 * words, 1, nullptr);
    if (!r) return nullptr;
    bool comment = state == S_COMMENT || state == S_NB_DOT;
    int_atoms(r)[0] = int32_t(comment ? -words : words);
    std::memcpy(int_atoms(r) + 1, pairs, size_t(2 * words) * 4);
    return keep_result(r, m);
}

// ---- tokens ---------------------------------------------------------------------------
static bool is_digit_or_underbar(uint8_t c) { return (c >= '0' && c <= '9') || c == '_'; }
static bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A quoted word without its quotes, each doubled quote made one: a CHAR scalar for one
// character, a list for any other length.
static Array* character_constant(int64_t length, const char* bytes) {
    int64_t inner = length - 2;
    int64_t n = 0;
    for (int64_t i = 1; i <= inner; ++i, ++n)
        if (bytes[i] == '\'') ++i;  // the first of a doubled quote
    Array* r = new_array(CHAR, n, n == 1 ? 0 : 1, nullptr);
    if (!r) return nullptr;
    char* out = char_atoms(r);
    for (int64_t i = 1; i <= inner; ++i) {
        *out++ = bytes[i];
        if (bytes[i] == '\'') ++i;
    }
    return r;
}

// The token of one word: a primitive's token, or the word classified by its first byte.
static Array* word_token(int64_t length, const char* bytes) {
    uint8_t first = uint8_t(bytes[0]);
    if (first > 127) return signal_error(SPELLING_ERROR);
    uint8_t last = uint8_t(bytes[length - 1]);
    int id = first;
    bool inflected = (last == '.' && !is_digit_or_underbar(first)) || (last == ':' && !is_letter(first));
    if (length > 1 && inflected) {
        id = spell(length, bytes);
        if (id == 0) return signal_error(SPELLING_ERROR);  // +.: or ab.
    }
    Array* token = token_for(uint8_t(id));
    if (token != mark) return token;
    if (is_digit_or_underbar(first)) return number_constant(length, bytes);
    if (is_letter(first)) {
        if (!valid_name(length, bytes)) return signal_error(ILL_FORMED_NAME);
        Array* name = new_array(NAME, length, 1, nullptr);
        if (name) std::memcpy(char_atoms(name), bytes, size_t(length));
        return name;
    }
    if (first == '\'') return character_constant(length, bytes);
    return signal_error(DOMAIN_ERROR);  // ?. or a control character
}

Array* tokenize(Array* words, Array* line) {
    if (!words || !line) return nullptr;
    int32_t count = int_atoms(words)[0];
    int64_t n = count < 0 ? -int64_t(count) - 1 : count;  // the comment is no token
    zu_assert(words->atoms == 1 + 2 * (count < 0 ? -int64_t(count) : count));
    Mark m = temp_mark();
    Array* queue = new_array(BOXED, n + 5, 1, nullptr);
    if (!queue) return nullptr;
    Array** slot = box_atoms(queue);
    const int32_t* pairs = int_atoms(words) + 1;
    const char* text = char_atoms(line);
    slot[0] = mark;
    for (int64_t k = 0; k < n; ++k) {
        Array* token = word_token(pairs[2 * k + 1], text + pairs[2 * k]);
        if (!token) {
            pop_to(m);
            return nullptr;
        }
        slot[1 + k] = token;
    }
    for (int64_t k = n + 1; k < n + 5; ++k) slot[k] = mark;
    return keep_result(queue, m);
}

}  // namespace zu
