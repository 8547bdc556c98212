// foreign/files.h: the file services (family 1 of the foreign conjunction) and the file
// routines that scripts and the state files share with them.
// Files are byte streams: a file's content is a character list, byte for byte.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include "core/array.h"

namespace zu {

// Opens the file named by a file name argument (a boxed scalar holding a non-empty
// character list) in a mode of fopen; null after "domain error", "rank error",
// "length error" or "interface error" (the file cannot be opened so, or is a directory).
FILE* open_file(Array* name, const char* mode);
// The same for the name's text itself (the content of the box).
FILE* open_named(Array* text, const char* mode);
// A file written whole beside the one it replaces, under a temporary name in the same
// directory: commit() flushes it to the disk and renames it over the old file, so that a
// write that fails part-way leaves the old file byte for byte. The permissions (and, for
// the super-user, the owner) of the old file are kept; a link is replaced at the file it
// leads to; a device or a pipe is written where it is. A replacement not committed is
// removed when it goes.
class Replacement {
public:
    Replacement() = default;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement();
    // The new file for the file named by the character list text, open for reading and
    // writing; with keep it starts as a copy of the old file, which must exist. Null after
    // the errors of a file name, or "interface error" where the old file could not be
    // opened for writing or the new one cannot be made.
    FILE* open(Array* text, bool keep);
    // Puts the new file in place of the old; false after "interface error" (the old file
    // then stays as it was). The file returned by open is closed either way.
    bool commit();
    bool is_open() const { return file != nullptr; }

private:
    FILE* file = nullptr;
    bool in_place = false;
    std::string target;     // the file replaced
    std::string temporary;  // the new file's name until it is renamed
};
// Closes a file; false (after "interface error") when buffered writes failed.
bool close_file(FILE* file);
// Bytes of the file from position (negative: where the file stands), at most length of
// them: a character list, shorter at the end of the file; "interface error" on a read error.
Array* read_bytes(FILE* file, int64_t position, int64_t length);
// The whole content of a file open for reading, as a character list; null after
// "interface error".
Array* read_whole(FILE* file);
// Writes all of the character list text at position (negative: where the file stands);
// empty, or null after "interface error".
Array* write_bytes(FILE* file, int64_t position, Array* text);

// Reads a line typed at the keyboard, for 1!:1 with y = 1: the host's input, which the
// host sets at start-up. Null at the end of the input (no error) or after an error.
extern Array* (*keyboard_line)();

// ---- the services -----------------------------------------------------------------
Array* read_file(Array* y, Array* self);                 // 1!:1
Array* write_file(Array* x, Array* y, Array* self);      // 1!:2
Array* append_file(Array* x, Array* y, Array* self);     // 1!:3
Array* file_size(Array* y, Array* self);                 // 1!:4
Array* read_part(Array* y, Array* self);                 // 1!:11
Array* write_part(Array* x, Array* y, Array* self);      // 1!:12
Array* erase_file(Array* y, Array* self);                // 1!:55

}  // namespace zu
