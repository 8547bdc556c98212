// core/function.cpp: function records, the primitive table's id map and the tokens made
// from its rows, and the routines of a missing or unfinished valence.
#include "core/function.h"
#include "core/errors.h"
#include "core/memory.h"

namespace zu {

Array* domain_error_monad(Array*, Array*) { return signal_error(DOMAIN_ERROR); }
Array* domain_error_dyad(Array*, Array*, Array*) { return signal_error(DOMAIN_ERROR); }
Array* nonce_monad(Array*, Array*) { return signal_error(NONCE_ERROR); }
Array* nonce_dyad(Array*, Array*, Array*) { return signal_error(NONCE_ERROR); }

const PrimitiveRow* primitive_rows;
uint8_t primitive_row_of[256];

// The constant verbs 0: to 9: share the row of _:.
void build_primitive_map() {
    for (int i = 0; i < 256; ++i) primitive_row_of[i] = 0;
    for (int r = 1; r < PRIMITIVE_ROW_COUNT; ++r) primitive_row_of[primitive_rows[r].id] = uint8_t(r);
    for (int id = ID_CONSTANT_0; id <= ID_CONSTANT_9; ++id) primitive_row_of[id] = primitive_row_of[ID_INFINITY];
}

Array* make_function(const FunctionFields& fields) {
    Array* a = new_array(fields.type, 1, 0, nullptr);
    if (!a) return nullptr;
    FunctionRecord* r = function_of(a);
    r->monad = fields.monad ? fields.monad : domain_error_monad;
    r->dyad = fields.dyad ? fields.dyad : domain_error_dyad;
    r->f = fields.f;
    r->g = fields.g;
    r->h = fields.h;
    r->extra = fields.extra;
    r->mrank = uint8_t(fields.mrank);
    r->lrank = uint8_t(fields.lrank);
    r->rrank = uint8_t(fields.rrank);
    r->id = fields.id;
    return a;
}

// The token of one primitive id; the mark when the id names none.
Array* token_for(uint8_t id) {
    const PrimitiveRow& row = row_of_id(id);
    switch (row.kind) {
    case VERB:
    case ADVERB:
    case CONJUNCTION:
        return make_function({.id = id, .type = row.kind, .monad = row.monad, .dyad = row.dyad,
                              .mrank = row.mrank, .lrank = row.lrank, .rrank = row.rrank});
    case NOUN: return alphabet;
    case NAME: return name_scalar(id);
    case LPAREN:
    case RPAREN: return scalar_of(row.kind, 0);
    case ASSIGN: return scalar_of(ASSIGN, id == ID_LOCAL_ASSIGN ? 1 : 0);
    default: return mark;
    }
}

}  // namespace zu
