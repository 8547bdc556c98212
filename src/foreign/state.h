// foreign/state.h: state records (one named value of any kind as text) and state files
// (a marker, a pointer record, the records, a directory of names and an index of record
// positions), with the services of family 2 of the foreign conjunction.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "core/array.h"
#include "display/record.h"
#include "foreign/files.h"

namespace zu {

// ---- records ------------------------------------------------------------------------
// The value of the record at text, which has available characters; entities says whether
// verbs, adverbs and conjunctions may be read. A named record's value is assigned to its
// name in the global table. *next receives the characters used; null after an error.
Array* read_record(const char* text, int64_t available, bool entities, int64_t* next);
// The records of the character list text one after another, blanks before and between
// them skipped: the value of the last record (empty when there is none); stops at the
// first record that fails.
Array* read_records(Array* text);
// 5!:0 applied to u: a character list of records defines their names and gives the last
// value; an atomic representation boxed once more (as 5!:1 gives it) gives its entity.
Array* rebuild_adverb(Array* u, Array* self);

// ---- state files ----------------------------------------------------------------------
enum class StateMode { READ, UPDATE, CREATE };

struct IndexRow {
    int64_t offset, length;
    uint32_t type;  // the type code of the stored value
};

// A state file while a service works on it: the open file, its size, and the directory
// and index read from it (empty for a new file). A file that is changed is written as a
// replacement (a copy of the old file, when updating), put in place only when the service
// has written it all, so that a failure leaves the old file as it was. The destructor
// closes a file still open and drops a replacement not put in place.
struct StateFile {
    FILE* file = nullptr;
    Replacement replacement;
    int64_t size = 0;
    std::vector<std::string> names;
    std::vector<IndexRow> rows;  // in directory order
    StateFile() = default;
    StateFile(const StateFile&) = delete;
    StateFile& operator=(const StateFile&) = delete;
    ~StateFile();
};

// Opens the state file named by the file name argument y. READ and UPDATE check the
// marker ("domain error") and read the pointer record, the directory and the index;
// CREATE makes a new file holding the marker and room for the pointer record. False
// after an error, with nothing changed.
bool open_state_file(Array* y, StateMode mode, StateFile* state);

// ---- the services of family 2 -----------------------------------------------------------
Array* stored_classes(Array* x, Array* y, Array* self);        // x 2!:0 y
Array* stored_names(Array* y, Array* self);                    // 2!:1 y
Array* save_all(Array* y, Array* self);                        // 2!:2 y
Array* save_names(Array* x, Array* y, Array* self);            // x 2!:2 y
Array* load_all(Array* y, Array* self);                        // 2!:4 y
Array* load_names(Array* x, Array* y, Array* self);            // x 2!:4 y
Array* load_undefined(Array* y, Array* self);                  // 2!:5 y
Array* load_undefined_names(Array* x, Array* y, Array* self);  // x 2!:5 y
Array* erase_stored(Array* x, Array* y, Array* self);          // x 2!:55 y

}  // namespace zu
