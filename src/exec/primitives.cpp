// exec/primitives.cpp: every primitive, one row each, in id order, the id map built from
// them at start-up, function records and the token maker. Nothing else lists primitives.
#include "exec/primitives.h"
#include <iterator>
#include "core/errors.h"
#include "core/memory.h"

namespace zu {

// Turns the id byte of a primitive into the value that stands for it in a sentence. The constant
// table pairs an id with a kind, a monadic and a dyadic routine and the ranks; build_primitive_map
// inverts its id column into a byte-indexed array, which has to happen before an id is looked up
// through that array. token_for then picks by kind: verbs, adverbs and conjunctions go through
// make_function, which also builds derived functions such as forks and trains, while nouns, names,
// parentheses and copulas become plain values. The error routines fill the places where a
// primitive has no meaning for one valence, so that applying it raises an error instead of calling
// a null pointer.
Array* domain_error_monad(Array*, Array*) { return signal_error(DOMAIN_ERROR); }
Array* domain_error_dyad(Array*, Array*, Array*) { return signal_error(DOMAIN_ERROR); }
// The rows of c. and p. carry this pair, so using either verb raises NONCE_ERROR, whereas a
// valence that does not exist raises DOMAIN_ERROR. The arguments are ignored.
Array* nonce_monad(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* nonce_dyad(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

//  id     spelling kind        monad                 dyad                  ranks m l r, inverse
const PrimitiveRow primitive_rows[PRIMITIVE_ROW_COUNT] = {
    {0x00, "",      0,          nullptr,              nullptr,                0,   0,   0, 0},
    {0x21, "!",   VERB,        factorial,            binomial,             127,   0,   0, 0},
    {0x22, "\"",  CONJUNCTION, domain_error_monad,   rank_conjunction,       0,   0,   0, 0},
    {0x23, "#",   VERB,        tally,                copy,                 127,   1, 127, 0},
    {0x24, "$",   VERB,        shape_of,             reshape,              127,   1, 127, 0},
    {0x25, "%",   VERB,        reciprocal,           divide,               127,   0,   0, 0x25},
    {0x26, "&",   CONJUNCTION, domain_error_monad,   bond,                   0,   0,   0, 0},
    {0x28, "(",   LPAREN,      nullptr,              nullptr,                0,   0,   0, 0},
    {0x29, ")",   RPAREN,      nullptr,              nullptr,                0,   0,   0, 0},
    {0x2A, "*",   VERB,        signum,               times,                127,   0,   0, 0},
    {0x2B, "+",   VERB,        conjugate,            plus,                 127,   0,   0, 0x2B},
    {0x2C, ",",   VERB,        ravel,                append,               127, 127, 127, 0},
    {0x2D, "-",   VERB,        negate,               minus,                127,   0,   0, 0x2D},
    {0x2E, ".",   CONJUNCTION, domain_error_monad,   dot,                    0,   0,   0, 0},
    {0x2F, "/",   ADVERB,      insert_adverb,        domain_error_dyad,      0,   0,   0, 0},
    {0x3A, ":",   CONJUNCTION, domain_error_monad,   explicit_conjunction,   0,   0,   0, 0},
    {0x3B, ";",   VERB,        raze,                 link,                 127, 127, 127, 0},
    {0x3C, "<",   VERB,        box,                  less_than,            127,   0,   0, 0x3E},
    {0x3D, "=",   VERB,        self_classify,        equal,                127,   0,   0, 0},
    {0x3E, ">",   VERB,        open,                 greater_than,           0,   0,   0, 0x3C},
    {0x3F, "?",   VERB,        roll,                 deal,                 127,   0,   0, 0},
    {0x40, "@",   CONJUNCTION, domain_error_monad,   atop,                   0,   0,   0, 0},
    {0x5B, "[",   VERB,        same_monad,           left,                 127, 127, 127, 0x5B},
    {0x5C, "\\",  ADVERB,      prefix_adverb,        domain_error_dyad,      0,   0,   0, 0},
    {0x5D, "]",   VERB,        same_monad,           right,                127, 127, 127, 0x5D},
    {0x5E, "^",   VERB,        exponential,          power,                127,   0,   0, 0x90},
    {0x60, "`",   CONJUNCTION, domain_error_monad,   tie,                    0,   0,   0, 0},
    {0x7B, "{",   VERB,        catalogue,            from,                   1,   0, 127, 0},
    {0x7C, "|",   VERB,        magnitude,            residue,              127,   0,   0, 0},
    {0x7D, "}",   ADVERB,      amend_adverb,         domain_error_dyad,      0,   0,   0, 0},
    {0x7E, "~",   ADVERB,      reflex_adverb,        domain_error_dyad,      0,   0,   0, 0},
    {0x80, "=.",  ASSIGN,      nullptr,              nullptr,                0,   0,   0, 0},
    {0x81, "=:",  ASSIGN,      nullptr,              nullptr,                0,   0,   0, 0},
    {0x82, "<.",  VERB,        floor_verb,           minimum,              127,   0,   0, 0},
    {0x83, "<:",  VERB,        decrement,            less_equal,           127,   0,   0, 0x85},
    {0x84, ">.",  VERB,        ceiling_verb,         maximum,              127,   0,   0, 0},
    {0x85, ">:",  VERB,        increment,            greater_equal,        127,   0,   0, 0x83},
    {0x87, "_:",  VERB,        constant_monad,       constant_dyad,        127, 127, 127, 0},
    {0x88, "+.",  VERB,        real_imaginary,       gcd,                  127,   0,   0, 0},
    {0x89, "+:",  VERB,        double_value,         nor,                  127,   0,   0, 0x8D},
    {0x8A, "*.",  VERB,        magnitude_angle,      lcm,                  127,   0,   0, 0},
    {0x8B, "*:",  VERB,        square,               nand,                 127,   0,   0, 0x8F},
    {0x8C, "-.",  VERB,        not_verb,             less,                 127, 127, 127, 0x8C},
    {0x8D, "-:",  VERB,        halve,                match,                127, 127, 127, 0x89},
    {0x8E, "%.",  VERB,        matrix_inverse,       matrix_divide,          2, 127,   2, 0x8E},
    {0x8F, "%:",  VERB,        square_root,          root,                 127,   0,   0, 0x8B},
    {0x90, "^.",  VERB,        natural_log,          logarithm,            127,   0,   0, 0x5E},
    {0x91, "^:",  CONJUNCTION, domain_error_monad,   power_conjunction,      0,   0,   0, 0},
    {0x92, "$.",  NAME,        nullptr,              nullptr,                0,   0,   0, 0},
    {0x93, "$:",  VERB,        self_monad,           self_dyad,            127, 127, 127, 0},
    {0x94, "~.",  VERB,        nub,                  domain_error_dyad,    127,   0,   0, 0},
    {0x95, "~:",  VERB,        nub_sieve,            not_equal,            127,   0,   0, 0},
    {0x96, "|.",  VERB,        reverse,              rotate,               127,   0, 127, 0x96},
    {0x97, "|:",  VERB,        transpose,            transpose_dyad,       127,   1, 127, 0x97},
    {0x98, "..",  CONJUNCTION, domain_error_monad,   even,                   0,   0,   0, 0},
    {0x99, ".:",  CONJUNCTION, domain_error_monad,   odd,                    0,   0,   0, 0},
    {0x9A, ":.",  CONJUNCTION, domain_error_monad,   obverse,                0,   0,   0, 0},
    {0x9B, "::",  CONJUNCTION, domain_error_monad,   adverse,                0,   0,   0, 0},
    {0x9C, ",.",  VERB,        ravel_items,          stitch,               127, 127, 127, 0},
    {0x9D, ",:",  VERB,        itemize,              laminate,             127, 127, 127, 0xAC},
    {0x9E, ";.",  CONJUNCTION, domain_error_monad,   cut,                    0,   0,   0, 0},
    {0x9F, ";:",  VERB,        word_list,            domain_error_dyad,      1,   0,   0, 0},
    {0xA0, "#.",  VERB,        base_two,             base_value,             1,   1,   1, 0xA1},
    {0xA1, "#:",  VERB,        antibase_two,         antibase,             127,   1,   0, 0xA0},
    {0xA2, "@.",  CONJUNCTION, domain_error_monad,   agenda,                 0,   0,   0, 0},
    {0xA3, "@:",  CONJUNCTION, domain_error_monad,   at,                     0,   0,   0, 0},
    {0xA4, "/.",  ADVERB,      oblique_adverb,       domain_error_dyad,      0,   0,   0, 0},
    {0xA5, "/:",  VERB,        grade_up,             sort_up,              127, 127, 127, 0xA5},
    {0xA6, "\\.", ADVERB,      suffix_adverb,        domain_error_dyad,      0,   0,   0, 0},
    {0xA7, "\\:", VERB,        grade_down,           sort_down,            127, 127, 127, 0},
    {0xA8, "[.",  CONJUNCTION, domain_error_monad,   left_operand,           0,   0,   0, 0},
    {0xA9, "[:",  ADVERB,      domain_error_monad,   domain_error_dyad,      0,   0,   0, 0},
    {0xAA, "].",  CONJUNCTION, domain_error_monad,   right_operand,          0,   0,   0, 0},
    {0xAB, "]:",  ADVERB,      domain_error_monad,   domain_error_dyad,      0,   0,   0, 0},
    {0xAC, "{.",  VERB,        head,                 take,                 127,   1, 127, 0x9D},
    {0xAD, "{:",  VERB,        tail,                 domain_error_dyad,    127,   0,   0, 0},
    {0xAE, "}.",  VERB,        behead,               drop,                 127,   1, 127, 0},
    {0xAF, "}:",  VERB,        curtail,              domain_error_dyad,    127,   0,   0, 0},
    {0xB1, "`:",  CONJUNCTION, domain_error_monad,   evoke_gerund,           0,   0,   0, 0},
    {0xB2, "\".", VERB,        execute,              execute_dyad,           1,   1,   1, 0xB3},
    {0xB3, "\":", VERB,        format_verb,          format_dyad,          127,   1,   1, 0xB2},
    {0xB4, "&.",  CONJUNCTION, domain_error_monad,   under,                  0,   0,   0, 0},
    {0xB5, "&:",  CONJUNCTION, domain_error_monad,   appose,                 0,   0,   0, 0},
    {0xB6, "!.",  CONJUNCTION, domain_error_monad,   fit,                    0,   0,   0, 0},
    {0xB7, "!:",  CONJUNCTION, domain_error_monad,   foreign,                0,   0,   0, 0},
    {0xC0, "a.",  NOUN,        nullptr,              nullptr,                0,   0,   0, 0},
    {0xC1, "A.",  VERB,        anagram_index,        anagram,                1,   0, 127, 0},
    {0xC2, "b.",  ADVERB,      boolean_adverb,       domain_error_dyad,      0,   0,   0, 0},
    {0xC3, "c.",  VERB,        nonce_monad,          nonce_dyad,             2,   0,   2, 0},
    {0xC4, "C.",  VERB,        cycle_direct,         permute,                1,   1, 127, 0xC4},
    {0xC5, "D.",  CONJUNCTION, domain_error_monad,   derivative,             0,   0,   0, 0},
    {0xC6, "e.",  VERB,        raze_in,              member,               127, 127, 127, 0},
    {0xC7, "E.",  VERB,        domain_error_monad,   find,                   0, 127, 127, 0},
    {0xC8, "f.",  ADVERB,      fix_adverb,           domain_error_dyad,      0,   0,   0, 0},
    {0xC9, "i.",  VERB,        integers,             index_of,               1, 127, 127, 0},
    {0xCA, "j.",  VERB,        imaginary,            complex_from,         127,   0,   0, 0},
    {0xCB, "o.",  VERB,        pi_times,             circle,               127,   0,   0, 0},
    {0xCC, "p.",  VERB,        nonce_monad,          nonce_dyad,             1,   1,   0, 0xCC},
    {0xCD, "r.",  VERB,        polar_unit,           polar_from,           127,   0,   0, 0},
    {0xCE, "x.",  NAME,        nullptr,              nullptr,                0,   0,   0, 0},
    {0xCF, "y.",  NAME,        nullptr,              nullptr,                0,   0,   0, 0},
};
static_assert(std::size(primitive_rows) == PRIMITIVE_ROW_COUNT);

// Row number by id. An entry is one byte, so the table can have at most 256 rows. Static storage
// starts at zero, so until build_primitive_map has run, each id leads to row 0, the row without a
// kind.
uint8_t primitive_row_of[256];

// The constant verbs 0: to 9: share the row of _:.
void build_primitive_map() {
    // An id without a primitive keeps this 0 and so leads to row 0. Clearing first also makes a
    // second run give the same map as the first.
    for (int i = 0; i < 256; ++i) primitive_row_of[i] = 0;
    // Row 0 is already the default, so the loop starts at 1. Ids have gaps and rows do not: &
    // (0x26) is row 6 and the left parenthesis (0x28) is row 7, while 0x27 stays 0. If two rows
    // had the same id, the later one would win.
    for (int r = 1; r < PRIMITIVE_ROW_COUNT; ++r) primitive_row_of[primitive_rows[r].id] = uint8_t(r);
    // This must follow the loop above, because it copies the entry of 0x87, which is still 0
    // before then. Ten ids, 0xE0 to 0xE9, end up on one row, so only the id kept in the function
    // record tells their tokens apart.
    for (int id = 0xE0; id <= 0xE9; ++id) primitive_row_of[id] = primitive_row_of[0x87];
}

// Makes a function value: an array of the given type whose contents are a FunctionRecord. The
// operands f, g and h may be null; they are stored as the pointers given, and nothing here takes a
// hold on them or checks their types, so callers such as hook and fork check first.
Array* make_function(uint8_t id, uint32_t type, MonadRoutine monad, DyadRoutine dyad, Array* f,
                     Array* g, Array* h, int32_t extra, int mrank, int lrank, int rrank) {
    Array* a = new_array(type, 1, 0, nullptr);
    // Null is passed straight on, and callers have to test for it: positions_idiom does so before
    // it puts the new token on the parser's stack, and assignment before it runs its driver.
    if (!a) return nullptr;
    FunctionRecord* r = function_of(a);
    // A missing routine becomes one that raises DOMAIN_ERROR, so both pointers in a record can be
    // called without a test. An adverb train made by train2, for example, gives only a monad, and
    // a conjunction train only a dyad.
    r->monad = monad ? monad : domain_error_monad;
    r->dyad = dyad ? dyad : domain_error_dyad;
    // What the three operands mean is settled by the routines stored with them. A fork applies h,
    // then f, then joins the results with g; bident_right finds its conjunction in f, but
    // bident_left finds it in g. A null h tells adverb_train that the train has two elements, not
    // three.
    r->f = f;
    r->g = g;
    r->h = h;
    r->extra = extra;
    // Ranks are cut to one byte, so they must lie in 0 to 255; verbs use 127 for unbounded. A -1,
    // which assignment may pass to rank_dyad directly, would turn into 255 here.
    r->mrank = uint8_t(mrank);
    r->lrank = uint8_t(lrank);
    r->rrank = uint8_t(rrank);
    // Other code recognises a function by this id: apply_in_sentence compares it with ID_SELF to
    // leave the self-reference alone. The id does not prove which routines the record holds, so
    // positions_idiom also compares the routine with the one in the table row.
    r->id = id;
    return a;
}

// The token of one primitive id; the mark when the id names none.
Array* token_for(uint8_t id) {
    // The reference points into the constant table, so it stays valid and nothing has to be
    // released.
    const PrimitiveRow& row = row_of_id(id);
    switch (row.kind) {
    case VERB:
    case ADVERB:
    case CONJUNCTION:
        // The id passed is the one asked for, not row.id. For 0xE5 the row is that of _: and
        // row.id is 0x87, so using it would lose which constant verb was meant. The operands are
        // null and extra is 0, since a bare primitive has none. Each call makes a new record.
        return make_function(id, row.kind, row.monad, row.dyad, nullptr, nullptr, nullptr, 0,
                             row.mrank, row.lrank, row.rrank);
    // Only a. has this kind. Its token is the shared alphabet array itself, not a new one, so a
    // caller must not change it in place.
    case NOUN: return alphabet;
    // The name is made from the id byte, not from the two-character spelling: stacked_word knows
    // x. and y. as names of one atom whose byte is ID_X or ID_Y.
    case NAME: return name_scalar(id);
    case LPAREN:
    // The type alone carries the meaning of a parenthesis; the 0 is filler. The parser's PAREN
    // action returns the entry between the two and never reads them.
    case RPAREN: return scalar_of(row.kind, 0);
    // The value says which copula it is: 1 for =. (0x80) and 0 for =: (0x81). assignment uses the
    // local table only when it reads 1 here and a definition is running, so at the top level both
    // assign globally.
    case ASSIGN: return scalar_of(ASSIGN, id == 0x80 ? 1 : 0);
    // Row 0 has kind 0 and lands here. The result is the same mark the parser puts at the bottom
    // of its stack, so a caller detects an unknown id by comparing with mark; null means instead
    // that making the token failed.
    default: return mark;
    }
}

}  // namespace zu
