// foreign/data.h: the data services of family 13 of the foreign conjunction: delimited
// text (CSV, TSV), numbers written the usual way, numpy's .npy files and mapped arrays;
// and the file helpers they share.
#pragma once
#include <cstdint>
#include <string>
#include "core/array.h"

namespace zu {

// A file argument: a boxed file name, or a boxed list of a file name and one character
// (the field delimiter of delimited text). Fills the name and the delimiter (unchanged
// when not given); false after "domain error", "rank error" or "length error".
bool file_argument(Array* y, std::string* name, char* delimiter);
// Writes bytes to a file as one step: to a new file beside it, then renamed over it, so
// that a failure leaves the old file as it was. false after "interface error".
class AtomicFile {
public:
    explicit AtomicFile(const std::string& name);
    ~AtomicFile();  // an unfinished file is removed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    bool open();
    bool write(const void* bytes, size_t length);
    bool finish();  // flush, close and rename

private:
    std::string name_, temporary_;
    int descriptor_ = -1;
    char buffer_[1 << 16];
    size_t used_ = 0;
    bool flush();
};

// Unmaps the mapped arrays that nothing holds any more (the line executor calls it after
// each line; every new mapping calls it first).
void release_unheld_maps();

// ---- the services ---------------------------------------------------------------------
Array* csv_boxed(Array* y, Array* self);                     // 13!:0
Array* csv_numbers(Array* y, Array* self);                   // 13!:1
Array* csv_numbers_dyad(Array* x, Array* y, Array* self);
Array* csv_numbers_full(Array* y, Array* self);              // 13!:2
Array* csv_numbers_full_dyad(Array* x, Array* y, Array* self);
Array* csv_write(Array* x, Array* y, Array* self);           // 13!:3
Array* numbers_from_text(Array* y, Array* self);             // 13!:4
Array* numbers_from_text_dyad(Array* x, Array* y, Array* self);
Array* npy_read(Array* y, Array* self);                      // 13!:5
Array* npy_read_dyad(Array* x, Array* y, Array* self);
Array* npy_write(Array* x, Array* y, Array* self);           // 13!:6
Array* npy_map(Array* y, Array* self);                       // 13!:7
Array* npy_map_writable(Array* y, Array* self);              // 13!:8
Array* raw_map(Array* x, Array* y, Array* self);             // 13!:9
Array* npy_describe(Array* y, Array* self);                  // 13!:10
Array* map_write(Array* x, Array* y, Array* self);           // 13!:11

}  // namespace zu
