// foreign/files.cpp: the file services (1!:n: read, write, append, size, parts, erase,
// the keyboard and the screen) and the file routines that scripts and state files share.
// Files are opened by exactly the name given (never through a shell), used and closed
// within one service.
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "atomic/atomic.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/display.h"
#include "display/output.h"
#include "exec/lines.h"
#include "exec/names.h"
#include "foreign/files.h"
#include "foreign/foreign.h"

namespace zu {

Array* (*keyboard_line)();

// ---- opening, reading and writing -------------------------------------------------

// The host's name for the file named by the character list t; null after "rank error",
// "length error", "domain error" or "interface error" (a 0 byte inside the name).
static const char* host_name(Array* t) {
    if (!t) return nullptr;
    if (t->rank > 1) {
        signal_error(RANK_ERROR);
        return nullptr;
    }
    if (t->atoms == 0) {
        signal_error(LENGTH_ERROR);
        return nullptr;
    }
    if (t->type != CHAR) {
        signal_error(DOMAIN_ERROR);
        return nullptr;
    }
    // CHAR atoms are followed by a 0 byte; a 0 byte inside would name another file.
    const char* name = char_atoms(t);
    if (std::memchr(name, 0, size_t(t->atoms))) {
        signal_error(INTERFACE_ERROR);
        return nullptr;
    }
    return name;
}

FILE* open_named(Array* t, const char* mode) {
    const char* name = host_name(t);
    if (!name) return nullptr;
    FILE* f = std::fopen(name, mode);
    if (!f) {
        signal_error(INTERFACE_ERROR);
        return nullptr;
    }
    struct stat status;
    if (fstat(fileno(f), &status) == 0 && S_ISDIR(status.st_mode)) {  // holds no bytes
        std::fclose(f);
        signal_error(INTERFACE_ERROR);
        return nullptr;
    }
    return f;
}

// ---- replacing a file whole ----------------------------------------------------------

static FILE* refuse_file() {
    signal_error(INTERFACE_ERROR);
    return nullptr;
}

// The permissions a new file gets: read and write for all, less the process's mask.
static mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Copies the whole file at path to the end of out; false when a read or write fails.
static bool copy_into(const char* path, FILE* out) {
    FILE* in = std::fopen(path, "rb");
    if (!in) return false;
    char buffer[16384];
    bool ok = true;
    for (;;) {
        size_t got = std::fread(buffer, 1, sizeof buffer, in);
        if (got && std::fwrite(buffer, 1, got, out) != got) ok = false;
        if (!ok || got < sizeof buffer) break;
    }
    if (std::ferror(in)) ok = false;
    std::fclose(in);
    return ok;
}

FILE* Replacement::open(Array* text, bool keep) {
    const char* name = host_name(text);
    if (!name) return nullptr;
    struct stat old;
    bool exists = stat(name, &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) return refuse_file();
    if (!exists && (keep || errno != ENOENT)) return refuse_file();
    if (exists && !S_ISREG(old.st_mode)) {
        // a device or a pipe is written where it is: it cannot be renamed over
        file = std::fopen(name, keep ? "r+b" : "wb");
        if (!file) return refuse_file();
        in_place = true;
        return file;
    }
    if (exists && access(name, W_OK) != 0) return refuse_file();  // as opening it would be
    // A link is replaced at the file it leads to, so that the link stays a link.
    target = name;
    struct stat link;
    if (lstat(name, &link) == 0 && S_ISLNK(link.st_mode)) {
        char* resolved = realpath(name, nullptr);
        if (!resolved) return refuse_file();
        target = resolved;
        std::free(resolved);
    }
    size_t slash = target.rfind('/');
    temporary = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                ".zu-write-XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        temporary.clear();
        return refuse_file();
    }
    if (exists) {
        fchmod(fd, old.st_mode & 07777);
        if (geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) != 0) {
            // the owner stays root: the contents are still written
        }
    } else {
        fchmod(fd, new_file_mode());
    }
    file = fdopen(fd, "w+b");
    if (!file) {
        ::close(fd);
        return refuse_file();
    }
    if (keep && !copy_into(target.c_str(), file)) return refuse_file();
    return file;
}

bool Replacement::commit() {
    FILE* f = file;
    file = nullptr;
    if (!f) return false;
    bool ok = std::fflush(f) == 0 && (in_place || fsync(fileno(f)) == 0);
    ok = std::fclose(f) == 0 && ok;
    if (ok && !in_place) ok = std::rename(temporary.c_str(), target.c_str()) == 0;
    if (ok) temporary.clear();  // it is the file now
    else signal_error(INTERFACE_ERROR);
    return ok;
}

Replacement::~Replacement() {
    if (file) std::fclose(file);
    if (!temporary.empty()) unlink(temporary.c_str());
}

FILE* open_file(Array* name, const char* mode) {
    if (!name) return nullptr;
    if (name->type != BOXED) {
        signal_error(DOMAIN_ERROR);
        return nullptr;
    }
    if (name->rank != 0) {
        signal_error(RANK_ERROR);
        return nullptr;
    }
    return open_named(box_atoms(name)[0], mode);
}

bool close_file(FILE* file) {
    if (std::fclose(file) == 0) return true;
    signal_error(INTERFACE_ERROR);
    return false;
}

Array* read_bytes(FILE* file, int64_t position, int64_t length) {
    if (position >= 0 && fseeko(file, off_t(position), SEEK_SET) != 0)
        return signal_error(INTERFACE_ERROR);
    Mark m = temp_mark();
    Array* r = new_array(CHAR, length, 1, nullptr);
    if (!r) return nullptr;
    size_t got = length ? std::fread(char_atoms(r), 1, size_t(length), file) : 0;
    if (std::ferror(file)) return keep_result(signal_error(INTERFACE_ERROR), m);
    if (int64_t(got) == length) return r;
    return keep_result(string_noun(int64_t(got), char_atoms(r)), m);  // the file ended early
}

Array* write_bytes(FILE* file, int64_t position, Array* text) {
    if (!text) return nullptr;
    if (position >= 0 && fseeko(file, off_t(position), SEEK_SET) != 0)
        return signal_error(INTERFACE_ERROR);
    size_t n = text->type == CHAR ? size_t(text->atoms) : 0;
    if (n && std::fwrite(char_atoms(text), 1, n, file) != n) return signal_error(INTERFACE_ERROR);
    return empty;
}

// Bytes in the file (it is left at its end); -1 after "interface error".
static int64_t size_of(FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0) {
        signal_error(INTERFACE_ERROR);
        return -1;
    }
    off_t size = ftello(file);
    if (size < 0) signal_error(INTERFACE_ERROR);
    return size < 0 ? -1 : int64_t(size);
}

Array* read_whole(FILE* file) {
    int64_t size = size_of(file);
    return size < 0 ? nullptr : read_bytes(file, 0, size);
}

static Array* size_scalar(int64_t n) {
    if (n <= INT32_MAX) return scalar_int(int32_t(n));
    return scalar_float(double(n));
}

// True when the numeric scalar y is the device number wanted; "domain error" otherwise.
static bool is_device(Array* y, int wanted) {
    Mark m = temp_mark();
    Array* n = to_int(y);
    bool ok = n && int_atoms(n)[0] == wanted;
    pop_to(m);
    if (!ok) signal_error(DOMAIN_ERROR);
    return ok;
}

// ---- 1!:n ----------------------------------------------------------------------------

// 1!:1 y: the bytes of the file named by the box y, or with y = 1 a line read from the
// keyboard (not copied to the log); rank 0. domain error: y not boxed and not 1;
// interface error: the file cannot be read, or the input has ended; the errors of a
// file name.
Array* read_file(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 0) return service_cells(y, self, 0, read_file);
    if (y->type & NUMERIC) {
        if (!is_device(y, 1)) return nullptr;
        write_prompt("");
        // What a program reads from the keyboard may be a secret: it is not copied to
        // the log, as typed lines are.
        FILE* log = output_state.session_log;
        output_state.session_log = nullptr;
        Array* line = keyboard_line ? keyboard_line() : nullptr;
        output_state.session_log = log;
        if (!line && !error_pending()) return signal_error(INTERFACE_ERROR);  // end of input
        return line;
    }
    FILE* f = open_file(y, "rb");
    if (!f) return nullptr;
    Mark m = temp_mark();
    Array* r = read_whole(f);
    std::fclose(f);
    return keep_result(r, m);
}

// Writes all of x at position (negative: the end) of the file f, opened unbuffered so that
// a failing write leaves nothing pending; the bytes from position to the old end (or the
// length the file had) are put back, so that the file is as it was. False after the error.
static bool write_or_restore(FILE* f, int64_t position, Array* x, Array* old) {
    struct stat status;
    if (fstat(fileno(f), &status) != 0) {
        signal_error(INTERFACE_ERROR);
        return false;
    }
    if (write_bytes(f, position, x)) return true;
    if (position < 0) {
        if (ftruncate(fileno(f), status.st_size) != 0) {
            // nothing more can be done: the error already stands
        }
    } else if (old && old->atoms) {
        ssize_t put = pwrite(fileno(f), char_atoms(old), size_t(old->atoms), off_t(position));
        (void)put;
    }
    return false;
}

// x written to the file named by the box y, whole (a replacement) or appended, or shown
// like a result when y is 2 (the result is then x).
static Array* put_file(Array* x, Array* y, Array* self, bool append, DyadRoutine routine) {
    if (!x || !y) return nullptr;
    if (y->rank > 0) return service_cells(x, y, self, UNBOUNDED, 0, routine);
    if (y->type & NUMERIC) {
        if (!is_device(y, 2)) return nullptr;
        return display_result(x);
    }
    if (!check_text_argument(x)) return nullptr;  // checked before the file is touched
    if (y->type != BOXED) return signal_error(DOMAIN_ERROR);
    if (y->rank != 0) return signal_error(RANK_ERROR);
    if (!append) {
        Replacement replacement;
        FILE* f = replacement.open(box_atoms(y)[0], false);
        if (!f || !write_bytes(f, -1, x) || !replacement.commit()) return nullptr;
        return empty;
    }
    FILE* f = open_file(y, "ab");
    if (!f) return nullptr;
    setvbuf(f, nullptr, _IONBF, 0);
    bool written = write_or_restore(f, -1, x, nullptr);
    bool closed = close_file(f);
    return written && closed ? empty : nullptr;
}

// x 1!:2 y: writes the character list x as the whole file named by the box y, or shows x
// when y is 2; ranks unbounded and 0. Result empty (x when shown). domain error: x not
// characters (an empty x writes nothing), y neither boxed nor 2; rank error: x a table;
// interface error: the file cannot be written.
Array* write_file(Array* x, Array* y, Array* self) {
    return put_file(x, y, self, false, write_file);
}

// x 1!:3 y: as 1!:2, appending x to the end of the file.
Array* append_file(Array* x, Array* y, Array* self) {
    return put_file(x, y, self, true, append_file);
}

// 1!:4 y: the size in bytes of the file named by the box y; rank 0.
Array* file_size(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 0) return service_cells(y, self, 0, file_size);
    FILE* f = open_file(y, "rb");
    if (!f) return nullptr;
    int64_t size = size_of(f);
    std::fclose(f);
    return size < 0 ? nullptr : size_scalar(size);
}

// 1!:55 y: erases the file named by the box y; rank 0. 1 when it was removed, 0 if not.
// interface error: the file cannot be opened for reading.
Array* erase_file(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 0) return service_cells(y, self, 0, erase_file);
    FILE* f = open_file(y, "rb");
    if (!f) return nullptr;
    std::fclose(f);
    return scalar_bool(std::remove(char_atoms(box_atoms(y)[0])) == 0);
}

// A part descriptor: the boxed list of a file name and an integer list (start, and
// optionally length).
struct Part {
    Array* name;
    int64_t start;
    int64_t length;
    bool has_length;
};

// Reads the descriptor y into part; false after the error. domain error: y not boxed, or
// start and length not integers; length error: not two items, not one or two numbers, or
// a negative length; rank error: the numbers not a list.
static bool part_of(Array* y, Part* part) {
    if (y->type != BOXED) {
        signal_error(DOMAIN_ERROR);
        return false;
    }
    if (y->atoms != 2) {
        signal_error(LENGTH_ERROR);
        return false;
    }
    part->name = box_atoms(y)[0];
    Array* d = box_atoms(y)[1];
    if (d->rank > 1) {
        signal_error(RANK_ERROR);
        return false;
    }
    if (d->atoms < 1 || d->atoms > 2) {
        signal_error(d->atoms && !(d->type & NUMERIC) ? DOMAIN_ERROR : LENGTH_ERROR);
        return false;
    }
    Mark m = temp_mark();
    Array* n = to_int(d);
    if (!n) return false;
    part->start = int_atoms(n)[0];
    part->has_length = n->atoms == 2;
    part->length = part->has_length ? int_atoms(n)[1] : 0;
    pop_to(m);
    if (part->length < 0) {
        signal_error(LENGTH_ERROR);
        return false;
    }
    return true;
}

// Places the start of a part in a file of size bytes: -size <= start < size, a negative
// start counting from the end; false after "index error".
static bool place_start(Part* part, int64_t size) {
    if (part->start < -size || part->start >= size) {
        signal_error(INDEX_ERROR);
        return false;
    }
    if (part->start < 0) part->start += size;
    return true;
}

// 1!:11 y: the bytes of the part y of a file: from the start, the given length or up to
// the end; rank 1. index error: a start outside the file, or a part that runs past its end.
Array* read_part(Array* y, Array* self) {
    if (!y) return nullptr;
    if (y->rank > 1) return service_cells(y, self, 1, read_part);
    Part part;
    if (!part_of(y, &part)) return nullptr;
    FILE* f = open_named(part.name, "rb");
    if (!f) return nullptr;
    Mark m = temp_mark();
    Array* r = nullptr;
    int64_t size = size_of(f);
    if (size >= 0 && place_start(&part, size)) {
        if (!part.has_length) part.length = size - part.start;
        if (part.start + part.length > size) signal_error(INDEX_ERROR);
        else r = read_bytes(f, part.start, part.length);
    }
    std::fclose(f);
    return keep_result(r, m);
}

// x 1!:12 y: writes the character list x into the file of the part y at its start; the
// file never grows; ranks unbounded and 1. Result empty. index error: a start outside
// the file, or x or the given length running past its end; the errors of x as for 1!:2.
Array* write_part(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (y->rank > 1) return service_cells(x, y, self, UNBOUNDED, 1, write_part);
    if (!check_text_argument(x)) return nullptr;
    Part part;
    if (!part_of(y, &part)) return nullptr;
    FILE* f = open_named(part.name, "r+b");
    if (!f) return nullptr;
    setvbuf(f, nullptr, _IONBF, 0);
    Array* r = nullptr;
    int64_t size = size_of(f);
    int64_t n = x->type == CHAR ? x->atoms : 0;
    if (size >= 0 && place_start(&part, size)) {
        if (part.start + n > size || (part.has_length && part.start + part.length > size))
            signal_error(INDEX_ERROR);
        else {
            Mark m = temp_mark();
            Array* old = read_bytes(f, part.start, n);  // put back if the write fails
            if (old && write_or_restore(f, part.start, x, old)) r = empty;
            pop_to(m);
        }
    }
    bool closed = close_file(f);
    return r && closed ? empty : nullptr;
}

}  // namespace zu
