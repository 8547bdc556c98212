// host/primitives.cpp: every primitive, one row each, in id order; start-up installs the
// table and the core builds the id map from it. Nothing else lists primitives.
#include "host/primitives.h"
#include <iterator>
#include "atomic/arith.h"
#include "atomic/circle.h"
#include "atomic/compare.h"
#include "display/format.h"
#include "exec/box.h"
#include "exec/names.h"
#include "exec/rank.h"
#include "foreign/foreign.h"
#include "operators/amend.h"
#include "operators/compose.h"
#include "operators/cut.h"
#include "operators/dot.h"
#include "operators/explicit.h"
#include "operators/gerund.h"
#include "operators/insert.h"
#include "operators/inverse.h"
#include "operators/power.h"
#include "verbs/base.h"
#include "verbs/grade.h"
#include "verbs/matrix.h"
#include "verbs/random.h"
#include "verbs/raze.h"
#include "verbs/reorder.h"
#include "verbs/search.h"
#include "verbs/select.h"
#include "verbs/shape.h"

namespace zu {

//  id                   spelling kind      monad               dyad                 ranks m l r, inverse
constexpr PrimitiveRow primitive_table[PRIMITIVE_ROW_COUNT] = {
    {ID_NONE,              "",    0,           nullptr,            nullptr,                0,   0,   0, 0},
    {ID_BINOMIAL,          "!",   VERB,        factorial,          binomial,             127,   0,   0, 0},
    {ID_RANK,              "\"",  CONJUNCTION, domain_error_monad, rank_conjunction,       0,   0,   0, 0},
    {ID_TALLY,             "#",   VERB,        tally,              copy,                 127,   1, 127, 0},
    {ID_SHAPE,             "$",   VERB,        shape_of,           reshape,              127,   1, 127, 0},
    {ID_DIVIDE,            "%",   VERB,        reciprocal,         divide,               127,   0,   0, ID_DIVIDE},
    {ID_BOND,              "&",   CONJUNCTION, domain_error_monad, bond,                   0,   0,   0, 0},
    {ID_LPAREN,            "(",   LPAREN,      nullptr,            nullptr,                0,   0,   0, 0},
    {ID_RPAREN,            ")",   RPAREN,      nullptr,            nullptr,                0,   0,   0, 0},
    {ID_TIMES,             "*",   VERB,        signum,             times,                127,   0,   0, 0},
    {ID_PLUS,              "+",   VERB,        conjugate,          plus,                 127,   0,   0, ID_PLUS},
    {ID_APPEND,            ",",   VERB,        ravel,              append,               127, 127, 127, 0},
    {ID_MINUS,             "-",   VERB,        negate,             minus,                127,   0,   0, ID_MINUS},
    {ID_DOT,               ".",   CONJUNCTION, domain_error_monad, dot,                    0,   0,   0, 0},
    {ID_INSERT,            "/",   ADVERB,      insert_adverb,      domain_error_dyad,      0,   0,   0, 0},
    {ID_EXPLICIT,          ":",   CONJUNCTION, domain_error_monad, explicit_conjunction,   0,   0,   0, 0},
    {ID_LINK,              ";",   VERB,        raze,               link,                 127, 127, 127, 0},
    {ID_LESS_THAN,         "<",   VERB,        box,                less_than,            127,   0,   0, ID_GREATER_THAN},
    {ID_EQUAL,             "=",   VERB,        self_classify,      equal,                127,   0,   0, 0},
    {ID_GREATER_THAN,      ">",   VERB,        open,               greater_than,           0,   0,   0, ID_LESS_THAN},
    {ID_ROLL,              "?",   VERB,        roll,               deal,                 127,   0,   0, 0},
    {ID_ATOP,              "@",   CONJUNCTION, domain_error_monad, atop,                   0,   0,   0, 0},
    {ID_LEFT,              "[",   VERB,        same_monad,         left,                 127, 127, 127, ID_LEFT},
    {ID_PREFIX,            "\\",  ADVERB,      prefix_adverb,      domain_error_dyad,      0,   0,   0, 0},
    {ID_RIGHT,             "]",   VERB,        same_monad,         right,                127, 127, 127, ID_RIGHT},
    {ID_POWER,             "^",   VERB,        exponential,        power,                127,   0,   0, ID_LOGARITHM},
    {ID_TIE,               "`",   CONJUNCTION, domain_error_monad, tie,                    0,   0,   0, 0},
    {ID_FROM,              "{",   VERB,        catalogue,          from,                   1,   0, 127, 0},
    {ID_RESIDUE,           "|",   VERB,        magnitude,          residue,              127,   0,   0, 0},
    {ID_AMEND,             "}",   ADVERB,      amend_adverb,       domain_error_dyad,      0,   0,   0, 0},
    {ID_REFLEX,            "~",   ADVERB,      reflex_adverb,      domain_error_dyad,      0,   0,   0, 0},
    {ID_LOCAL_ASSIGN,      "=.",  ASSIGN,      nullptr,            nullptr,                0,   0,   0, 0},
    {ID_GLOBAL_ASSIGN,     "=:",  ASSIGN,      nullptr,            nullptr,                0,   0,   0, 0},
    {ID_MINIMUM,           "<.",  VERB,        floor_verb,         minimum,              127,   0,   0, 0},
    {ID_LESS_EQUAL,        "<:",  VERB,        decrement,          less_equal,           127,   0,   0, ID_GREATER_EQUAL},
    {ID_MAXIMUM,           ">.",  VERB,        ceiling_verb,       maximum,              127,   0,   0, 0},
    {ID_GREATER_EQUAL,     ">:",  VERB,        increment,          greater_equal,        127,   0,   0, ID_LESS_EQUAL},
    {ID_INFINITY,          "_:",  VERB,        constant_monad,     constant_dyad,        127, 127, 127, 0},
    {ID_GCD,               "+.",  VERB,        real_imaginary,     gcd,                  127,   0,   0, 0},
    {ID_NOR,               "+:",  VERB,        double_value,       nor,                  127,   0,   0, ID_MATCH},
    {ID_LCM,               "*.",  VERB,        magnitude_angle,    lcm,                  127,   0,   0, 0},
    {ID_NAND,              "*:",  VERB,        square,             nand,                 127,   0,   0, ID_ROOT},
    {ID_NOT,               "-.",  VERB,        not_verb,           less,                 127, 127, 127, ID_NOT},
    {ID_MATCH,             "-:",  VERB,        halve,              match,                127, 127, 127, ID_NOR},
    {ID_MATRIX_DIVIDE,     "%.",  VERB,        matrix_inverse,     matrix_divide,          2, 127,   2, ID_MATRIX_DIVIDE},
    {ID_ROOT,              "%:",  VERB,        square_root,        root,                 127,   0,   0, ID_NAND},
    {ID_LOGARITHM,         "^.",  VERB,        natural_log,        logarithm,            127,   0,   0, ID_POWER},
    {ID_POWER_CONJUNCTION, "^:",  CONJUNCTION, domain_error_monad, power_conjunction,      0,   0,   0, 0},
    {ID_SUITE,             "$.",  NAME,        nullptr,            nullptr,                0,   0,   0, 0},
    {ID_SELF,              "$:",  VERB,        self_monad,         self_dyad,            127, 127, 127, 0},
    {ID_NUB,               "~.",  VERB,        nub,                domain_error_dyad,    127,   0,   0, 0},
    {ID_NOT_EQUAL,         "~:",  VERB,        nub_sieve,          not_equal,            127,   0,   0, 0},
    {ID_ROTATE,            "|.",  VERB,        reverse,            rotate,               127,   0, 127, ID_ROTATE},
    {ID_TRANSPOSE,         "|:",  VERB,        transpose,          transpose_dyad,       127,   1, 127, ID_TRANSPOSE},
    {ID_EVEN,              "..",  CONJUNCTION, domain_error_monad, even,                   0,   0,   0, 0},
    {ID_ODD,               ".:",  CONJUNCTION, domain_error_monad, odd,                    0,   0,   0, 0},
    {ID_OBVERSE,           ":.",  CONJUNCTION, domain_error_monad, obverse,                0,   0,   0, 0},
    {ID_ADVERSE,           "::",  CONJUNCTION, domain_error_monad, adverse,                0,   0,   0, 0},
    {ID_STITCH,            ",.",  VERB,        ravel_items,        stitch,               127, 127, 127, 0},
    {ID_LAMINATE,          ",:",  VERB,        itemize,            laminate,             127, 127, 127, ID_TAKE},
    {ID_CUT,               ";.",  CONJUNCTION, domain_error_monad, cut,                    0,   0,   0, 0},
    {ID_WORDS,             ";:",  VERB,        word_list,          domain_error_dyad,      1,   0,   0, 0},
    {ID_BASE,              "#.",  VERB,        base_two,           base_value,             1,   1,   1, ID_ANTIBASE},
    {ID_ANTIBASE,          "#:",  VERB,        antibase_two,       antibase,             127,   1,   0, ID_BASE},
    {ID_AGENDA,            "@.",  CONJUNCTION, domain_error_monad, agenda,                 0,   0,   0, 0},
    {ID_AT,                "@:",  CONJUNCTION, domain_error_monad, at,                     0,   0,   0, 0},
    {ID_OBLIQUE,           "/.",  ADVERB,      oblique_adverb,     domain_error_dyad,      0,   0,   0, 0},
    {ID_GRADE_UP,          "/:",  VERB,        grade_up,           sort_up,              127, 127, 127, ID_GRADE_UP},
    {ID_SUFFIX,            "\\.", ADVERB,      suffix_adverb,      domain_error_dyad,      0,   0,   0, 0},
    {ID_GRADE_DOWN,        "\\:", VERB,        grade_down,         sort_down,            127, 127, 127, 0},
    {ID_LEFT_OPERAND,      "[.",  CONJUNCTION, domain_error_monad, left_operand,           0,   0,   0, 0},
    {ID_LEFT_CAP,          "[:",  ADVERB,      domain_error_monad, domain_error_dyad,      0,   0,   0, 0},
    {ID_RIGHT_OPERAND,     "].",  CONJUNCTION, domain_error_monad, right_operand,          0,   0,   0, 0},
    {ID_RIGHT_CAP,         "]:",  ADVERB,      domain_error_monad, domain_error_dyad,      0,   0,   0, 0},
    {ID_TAKE,              "{.",  VERB,        head,               take,                 127,   1, 127, ID_LAMINATE},
    {ID_TAIL,              "{:",  VERB,        tail,               domain_error_dyad,    127,   0,   0, 0},
    {ID_DROP,              "}.",  VERB,        behead,             drop,                 127,   1, 127, 0},
    {ID_CURTAIL,           "}:",  VERB,        curtail,            domain_error_dyad,    127,   0,   0, 0},
    {ID_EVOKE_GERUND,      "`:",  CONJUNCTION, domain_error_monad, evoke_gerund,           0,   0,   0, 0},
    {ID_EXECUTE,           "\".", VERB,        execute,            execute_dyad,           1,   1,   1, ID_FORMAT},
    {ID_FORMAT,            "\":", VERB,        format_verb,        format_dyad,          127,   1,   1, ID_EXECUTE},
    {ID_UNDER,             "&.",  CONJUNCTION, domain_error_monad, under,                  0,   0,   0, 0},
    {ID_APPOSE,            "&:",  CONJUNCTION, domain_error_monad, appose,                 0,   0,   0, 0},
    {ID_FIT,               "!.",  CONJUNCTION, domain_error_monad, fit,                    0,   0,   0, 0},
    {ID_FOREIGN,           "!:",  CONJUNCTION, domain_error_monad, foreign,                0,   0,   0, 0},
    {ID_ALPHABET,          "a.",  NOUN,        nullptr,            nullptr,                0,   0,   0, 0},
    {ID_ANAGRAM,           "A.",  VERB,        anagram_index,      anagram,                1,   0, 127, 0},
    {ID_BOOLEAN,           "b.",  ADVERB,      boolean_adverb,     domain_error_dyad,      0,   0,   0, 0},
    {ID_C_DOT,             "c.",  VERB,        nonce_monad,        nonce_dyad,             2,   0,   2, 0},
    {ID_CYCLE,             "C.",  VERB,        cycle_direct,       permute,                1,   1, 127, ID_CYCLE},
    {ID_DERIVATIVE,        "D.",  CONJUNCTION, domain_error_monad, derivative,             0,   0,   0, 0},
    {ID_MEMBER,            "e.",  VERB,        raze_in,            member,               127, 127, 127, 0},
    {ID_FIND,              "E.",  VERB,        domain_error_monad, find,                   0, 127, 127, 0},
    {ID_FIX,               "f.",  ADVERB,      fix_adverb,         domain_error_dyad,      0,   0,   0, 0},
    {ID_INTEGERS,          "i.",  VERB,        integers,           index_of,               1, 127, 127, 0},
    {ID_COMPLEX,           "j.",  VERB,        imaginary,          complex_from,         127,   0,   0, 0},
    {ID_CIRCLE,            "o.",  VERB,        pi_times,           circle,               127,   0,   0, 0},
    {ID_P_DOT,             "p.",  VERB,        nonce_monad,        nonce_dyad,             1,   1,   0, ID_P_DOT},
    {ID_POLAR,             "r.",  VERB,        polar_unit,         polar_from,           127,   0,   0, 0},
    {ID_X,                 "x.",  NAME,        nullptr,            nullptr,                0,   0,   0, 0},
    {ID_Y,                 "y.",  NAME,        nullptr,            nullptr,                0,   0,   0, 0},
};
// The declared bound gives the array its size. A row too many is therefore refused by the compiler
// at the initializer itself, while a row too few leaves a value-initialised row at the end, and
// that row still has to pass rows_match_spellings below. Adding a primitive means raising
// PRIMITIVE_ROW_COUNT along with the new row. The table has to stay constexpr, because the
// build-time checks read its contents. It can still be used from other files because the header
// declares it extern before this definition; without that earlier declaration a constexpr array
// would be private to this file.
static_assert(std::size(primitive_table) == PRIMITIVE_ROW_COUNT);

// Every row's id is the one its spelling gives, the rows ascend by id and every inverse
// names a row, so a name put in the wrong row or an id mistyped in the enum fails the build.
constexpr bool has_row(uint8_t id) {
    // The scan covers the whole table and not just the rows already checked, because an inverse
    // may stand further down: ID_LESS_THAN in row 17 names ID_GREATER_THAN in row 19, and ID_POWER
    // names ID_LOGARITHM much later. It also relies on nothing about the order of the rows, so its
    // answer holds even while that order is still being checked. A linear search is good enough
    // here, since the static_assert below runs it during compilation and that use costs nothing at
    // run time.
    for (const PrimitiveRow& row : primitive_table)
        if (row.id == id) return true;
    // Reached when the id was met in no row. The caller then gives up at once and the build stops.
    // Removing the row of ID_ROOT, for example, would end here when the row of ID_NAND is checked,
    // because that row still names ID_ROOT as its inverse; the two have to be changed together.
    return false;
}
// Walks the table once and returns false at the first row that breaks a rule, so a true result
// speaks for the whole table. Only ids, spellings, order and inverses are compared. The kind, the
// two routines and the three ranks of a row are not looked at here and have to be checked by hand
// when a row is edited. Whatever this function calls must be constexpr too, id_of_spelling
// included, or the static_assert below could not evaluate it.
constexpr bool rows_match_spellings() {
    // Starts at 1 for two reasons: the body reads row r - 1, which does not exist for row 0, and
    // row 0 is the ID_NONE entry, whose empty spelling stands for no primitive. Row 0 still takes
    // part as the lower neighbour of row 1, so the first real id has to be greater than ID_NONE.
    for (int r = 1; r < PRIMITIVE_ROW_COUNT; ++r) {
        // For r = 5 this is the row of ID_DIVIDE. Its spelling "%" must give ID_DIVIDE, its id
        // must be above that of ID_SHAPE in row 4, and its inverse is ID_DIVIDE itself, which
        // has_row finds on reaching the same row. The loop then goes on to ID_BOND, whose inverse
        // is 0, so only its spelling and order are tested.
        const PrimitiveRow& row = primitive_table[r];
        // The two tests catch different slips. Exchanging just the ids of two rows breaks the
        // match with their spellings. Exchanging two whole rows, say those of ID_TIMES and
        // ID_PLUS, keeps the spellings right but puts the smaller id second, and the order test
        // fails. Because the comparison is <= and not <, a row entered twice is refused as well. A
        // new row therefore belongs at the place its id gives it, not at the end of the table.
        if (id_of_spelling(row.spelling) != row.id || row.id <= primitive_table[r - 1].id) return false;
        // An inverse of 0 means that the row names none, as for ID_TIMES, so nothing is looked up.
        // Otherwise the named row merely has to exist; it may be the row itself, as for ID_PLUS,
        // or another one. That the pair point at each other, as ID_BASE and ID_ANTIBASE do, is not
        // tested, so when one side of a pair is changed the other has to be looked at too.
        if (row.inverse && !has_row(row.inverse)) return false;
    }
    // By now each id from row 1 on has been found greater than the one before it, which makes the
    // whole table strictly ascending and its ids distinct. It follows that the row has_row stops
    // at is the only one with that id.
    return true;
}
// Evaluated by the compiler, so start-up does no checking of its own for these rules. It has to
// stand after both the table and the functions, since their definitions must be known at this
// point. The same message appears whichever rule failed: when the spelling of a newly edited row
// looks right, check next that its id lies between those of its neighbours and that its inverse,
// if not 0, has a row.
static_assert(rows_match_spellings(), "a primitive row's id differs from its spelling's");

}  // namespace zu
