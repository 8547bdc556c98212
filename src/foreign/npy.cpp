// foreign/npy.cpp: numpy's .npy files: read (13!:5), written (13!:6) and described
// (13!:10). A file is a magic string, a version, the length of a header that is a small
// Python dict literal (dtype, order, shape), padded so that the data begins on a
// 64-byte boundary, then the atoms.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include "atomic/atomic.h"
#include "core/errors.h"
#include "core/memory.h"
#include "exec/names.h"
#include "foreign/data.h"
#include "foreign/npy.h"
#include "verbs/reorder.h"

namespace zu {

// ---- the header ---------------------------------------------------------------------

static const char NPY_MAGIC[] = "\x93NUMPY";

// The dtype's text for a type ('|b1' ...); the type for a dtype, 0 when unsupported.
struct Dtype {
    const char* text;
    uint32_t type;   // what it becomes
    int size;        // bytes per atom in the file
    bool big;        // big-endian
    bool wide;       // int64, read into INT or FLOAT
};
static const Dtype dtypes[] = {
    {"|b1", BOOL, 1, false, false}, {"<b1", BOOL, 1, false, false}, {">b1", BOOL, 1, false, false},
    {"|u1", CHAR, 1, false, false}, {"<u1", CHAR, 1, false, false}, {">u1", CHAR, 1, false, false},
    {"<i4", INT, 4, false, false},  {">i4", INT, 4, true, false},   {"<i8", INT, 8, false, true},
    {">i8", INT, 8, true, true},    {"<f8", FLOAT, 8, false, false}, {">f8", FLOAT, 8, true, false},
    {"<c16", COMPLEX, 16, false, false}, {">c16", COMPLEX, 16, true, false},
};

// The value of key in the dict text: the bytes after "'key':" up to the end of the value.
static bool dict_value(const std::string& dict, const char* key, std::string* value) {
    std::string quoted = std::string("'") + key + "'";
    size_t at = dict.find(quoted);
    if (at == std::string::npos) return false;
    at = dict.find_first_not_of(' ', at + quoted.size());
    if (at == std::string::npos || dict[at] != ':') return false;
    at = dict.find_first_not_of(' ', at + 1);
    if (at == std::string::npos) return false;
    size_t end;
    if (dict[at] == '\'') {
        end = dict.find('\'', at + 1);
        if (end == std::string::npos) return false;
        *value = dict.substr(at + 1, end - at - 1);
    } else if (dict[at] == '(') {
        end = dict.find(')', at);
        if (end == std::string::npos) return false;
        *value = dict.substr(at + 1, end - at - 1);
    } else {
        end = dict.find_first_of(",}", at);
        if (end == std::string::npos) return false;
        *value = dict.substr(at, end - at);
        while (!value->empty() && value->back() == ' ') value->pop_back();
    }
    return true;
}

// Parses the shape tuple's inside ("3, 4" or "5," or ""); false when malformed.
static bool shape_of_text(const std::string& text, NpyLayout* layout) {
    layout->rank = 0;
    size_t at = 0;
    for (;;) {
        while (at < text.size() && text[at] == ' ') ++at;
        if (at == text.size()) return true;
        if (!(text[at] >= '0' && text[at] <= '9')) return false;
        int64_t v = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            v = v * 10 + (text[at++] - '0');
            if (v > INT32_MAX) return false;
        }
        if (layout->rank >= MAX_RANK) return false;
        layout->shape[layout->rank++] = int32_t(v);
        while (at < text.size() && text[at] == ' ') ++at;
        if (at == text.size()) return true;
        if (text[at++] != ',') return false;
    }
}

bool read_npy_header(int descriptor, NpyLayout* layout) {
    struct stat status;
    if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        signal_error(INTERFACE_ERROR);
        return false;
    }
    unsigned char start[12];
    ssize_t got = pread(descriptor, start, sizeof start, 0);
    if (got < 10 || std::memcmp(start, NPY_MAGIC, 6) != 0) {  // not a .npy file at all
        signal_error(got < 0 ? INTERFACE_ERROR : DOMAIN_ERROR);
        return false;
    }
    int major = start[6];
    int64_t header_length, prefix;
    if (major == 1) {
        header_length = start[8] | (start[9] << 8);
        prefix = 10;
    } else if ((major == 2 || major == 3) && got == 12) {
        header_length = int64_t(start[8]) | (int64_t(start[9]) << 8) | (int64_t(start[10]) << 16) |
                        (int64_t(start[11]) << 24);
        prefix = 12;
    } else {
        signal_error(DOMAIN_ERROR);
        return false;
    }
    if (header_length > 1 << 20 || prefix + header_length > status.st_size) {  // a header that lies
        signal_error(LENGTH_ERROR);
        return false;
    }
    std::string dict(size_t(header_length), ' ');
    if (pread(descriptor, dict.data(), dict.size(), prefix) != ssize_t(dict.size())) {
        signal_error(INTERFACE_ERROR);
        return false;
    }
    std::string descr, order, shape;
    if (!dict_value(dict, "descr", &descr) || !dict_value(dict, "fortran_order", &order) ||
        !dict_value(dict, "shape", &shape) || (order != "False" && order != "True") ||
        !shape_of_text(shape, layout)) {
        signal_error(DOMAIN_ERROR);
        return false;
    }
    const Dtype* d = nullptr;
    for (const Dtype& candidate : dtypes)
        if (descr == candidate.text) d = &candidate;
    if (!d) {  // a dtype Zu has no atoms for
        signal_error(DOMAIN_ERROR);
        return false;
    }
    layout->type = d->type;
    layout->size = d->size;
    layout->big = d->big;
    layout->wide = d->wide;
    layout->fortran = order == "True";
    layout->data_offset = prefix + header_length;
    int64_t atoms = 1;
    for (int i = 0; i < layout->rank; ++i) {
        atoms *= layout->shape[i];
        if (atoms > INT32_MAX) {
            signal_error(LIMIT_ERROR);
            return false;
        }
    }
    layout->atoms = atoms;
    // The data must be exactly as long as the shape says: no more and no less.
    if (status.st_size - layout->data_offset != atoms * layout->size) {
        signal_error(LENGTH_ERROR);
        return false;
    }
    return true;
}

// ---- reading ------------------------------------------------------------------------

static void swap_bytes(uint8_t* p, int64_t atoms, int size) {
    int lane = size == 16 ? 8 : size;  // a complex number is two doubles
    int64_t n = atoms * (size / lane);
    for (int64_t i = 0; i < n; ++i, p += lane) std::reverse(p, p + lane);
}

// Reads length bytes at offset into to, polling for a break between blocks.
static bool read_exactly(int descriptor, uint8_t* to, int64_t length, int64_t offset) {
    constexpr int64_t BLOCK = int64_t(1) << 24;
    while (length > 0) {
        ssize_t n = pread(descriptor, to, size_t(std::min(length, BLOCK)), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            signal_error(n < 0 ? INTERFACE_ERROR : LENGTH_ERROR);
            return false;
        }
        to += n;
        offset += n;
        length -= n;
        if (!poll_break()) return false;
    }
    return true;
}

// The atoms of a file in C order: a Fortran-order array is the C-order array of the
// reversed shape, whose axes are then reversed.
static Array* from_fortran(Array* a, const NpyLayout& layout) {
    if (!layout.fortran || layout.rank < 2) return a;
    Array* q = new_array(INT, layout.rank, 1, nullptr);
    if (!q) return nullptr;
    for (int k = 0; k < layout.rank; ++k) int_atoms(q)[k] = layout.rank - 1 - k;
    return transpose_general(q, a);
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens the .npy file named by y and reads its header; false after the error.
static bool open_npy(Array* y, Descriptor* file, NpyLayout* layout) {
    std::string name;
    if (!file_argument(y, &name, nullptr)) return false;
    file->fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (file->fd < 0) {
        signal_error(INTERFACE_ERROR);
        return false;
    }
    return read_npy_header(file->fd, layout);
}

// int64 atoms as INT when all fit, else as FLOAT when allowed, else "domain error".
static Array* from_int64(const int64_t* v, const NpyLayout& layout, const int32_t* shape, bool to_float) {
    bool fits = true;
    for (int64_t i = 0; i < layout.atoms; ++i) fits &= v[i] >= INT32_MIN && v[i] <= INT32_MAX;
    if (!fits && !to_float) return signal_error(DOMAIN_ERROR);
    Array* r = new_array(fits ? INT : FLOAT, layout.atoms, layout.rank, shape);
    if (!r) return nullptr;
    if (fits) {
        int32_t* to = int_atoms(r);
        for (int64_t i = 0; i < layout.atoms; ++i) to[i] = int32_t(v[i]);
    } else {
        double* to = float_atoms(r);
        for (int64_t i = 0; i < layout.atoms; ++i) to[i] = double(v[i]);
    }
    return r;
}

// [x] 13!:5 y: the array in the .npy file named by the box y. Bools, uint8 (as
// characters), int32, int64, float64 and complex128, in either byte order and either
// order of axes. An int64 that does not fit in an INT is "domain error", or with x 1 makes
// the whole array FLOAT. domain error: not a .npy file, or another dtype; length error:
// the data is not as long as the header says; limit error: too many atoms.
static Array* read_npy(Array* x, Array* y) {
    bool to_float = false;
    if (x) {
        if (!is_numeric(x) || x->rank || x->type == COMPLEX) return signal_error(x->rank ? RANK_ERROR : DOMAIN_ERROR);
        Array* b = to_int(x);
        if (!b) return nullptr;
        if (int_atoms(b)[0] != 0 && int_atoms(b)[0] != 1) return signal_error(DOMAIN_ERROR);
        to_float = int_atoms(b)[0] == 1;
    }
    Descriptor file;
    NpyLayout layout;
    if (!open_npy(y, &file, &layout)) return nullptr;
    Mark m = temp_mark();
    int32_t shape[MAX_RANK];
    for (int k = 0; k < layout.rank; ++k)  // the file's order of axes
        shape[k] = layout.fortran ? layout.shape[layout.rank - 1 - k] : layout.shape[k];
    Array* r;
    if (layout.wide) {
        Array* buffer = new_array(FLOAT, layout.atoms, 1, nullptr);  // 8-byte atoms
        if (!buffer || !read_exactly(file.fd, atoms_of(buffer), layout.atoms * 8, layout.data_offset))
            return keep_result(nullptr, m);
        if (layout.big) swap_bytes(atoms_of(buffer), layout.atoms, 8);
        r = from_int64(reinterpret_cast<const int64_t*>(atoms_of(buffer)), layout, shape, to_float);
    } else {
        r = new_array(layout.type, layout.atoms, layout.rank, shape);
        if (!r || !read_exactly(file.fd, atoms_of(r), layout.atoms * layout.size, layout.data_offset))
            return keep_result(nullptr, m);
        if (layout.big && layout.size > 1) swap_bytes(atoms_of(r), layout.atoms, layout.size);
        if (layout.type == BOOL) {  // numpy's bools are bytes; any non-zero one is true
            uint8_t* b = bool_atoms(r);
            for (int64_t i = 0; i < layout.atoms; ++i) b[i] = b[i] != 0;
        }
    }
    if (!r) return keep_result(nullptr, m);
    return keep_result(from_fortran(r, layout), m);
}
Array* npy_read(Array* y, Array* self) { return y ? read_npy(nullptr, y) : nullptr; }
Array* npy_read_dyad(Array* x, Array* y, Array* self) { return x && y ? read_npy(x, y) : nullptr; }

// 13!:10 y: the type code Zu gives the .npy file y's array and its shape, as one INT
// list (type, then the axes), read from the header alone. Errors of 13!:5.
Array* npy_describe(Array* y, Array* self) {
    if (!y) return nullptr;
    Descriptor file;
    NpyLayout layout;
    if (!open_npy(y, &file, &layout)) return nullptr;
    Array* r = new_array(INT, 1 + layout.rank, 1, nullptr);
    if (!r) return nullptr;
    int_atoms(r)[0] = int32_t(layout.type);
    for (int k = 0; k < layout.rank; ++k) int_atoms(r)[1 + k] = layout.shape[k];
    return r;
}

// ---- writing ------------------------------------------------------------------------

std::string npy_header(uint32_t type, int rank, const int32_t* shape) {
    const char* descr = type == BOOL ? "|b1" : type == CHAR ? "|u1" : type == INT ? "<i4" : type == FLOAT ? "<f8" : "<c16";
    std::string dict = std::string("{'descr': '") + descr + "', 'fortran_order': False, 'shape': (";
    for (int k = 0; k < rank; ++k) {
        dict += std::to_string(shape[k]);
        if (k + 1 < rank || rank == 1) dict += rank == 1 ? "," : ", ";
    }
    dict += "), }";
    // Version 1 holds a header of up to 65535 bytes; the data starts on a 64-byte boundary.
    size_t prefix = dict.size() + 11 > 65535 ? 12 : 10;
    size_t total = (prefix + dict.size() + 1 + 63) / 64 * 64;
    dict.append(total - prefix - dict.size() - 1, ' ');
    dict += '\n';
    size_t length = dict.size();
    std::string header(NPY_MAGIC, 6);
    header += char(prefix == 10 ? 1 : 2);
    header += char(0);
    for (size_t i = 0; i < prefix - 8; ++i) header += char((length >> (8 * i)) & 0xff);
    return header + dict;
}

// x 13!:6 y: writes the array x to the .npy file named by the box y, replacing it as one
// step: BOOL as bool, CHAR as uint8, INT as int32, FLOAT as float64, COMPLEX as
// complex128, little-endian in C order. Result empty. domain error: x boxed or not a noun.
Array* npy_write(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (!(x->type & (BOOL | CHAR | INT | FLOAT | COMPLEX))) return signal_error(DOMAIN_ERROR);
    std::string name;
    if (!file_argument(y, &name, nullptr)) return nullptr;
    std::string header = npy_header(x->type, x->rank, x->shape);
    AtomicFile file(name);
    if (!file.open() || !file.write(header.data(), header.size())) return nullptr;
    const uint8_t* p = atoms_of(x);
    int64_t length = int64_t(x->atoms) * int64_t(atom_size(x->type));
    constexpr int64_t BLOCK = int64_t(1) << 24;
    for (int64_t done = 0; done < length; done += BLOCK) {
        if (!file.write(p + done, size_t(std::min(BLOCK, length - done))) || !poll_break()) return nullptr;
    }
    return file.finish() ? empty : nullptr;
}

}  // namespace zu
