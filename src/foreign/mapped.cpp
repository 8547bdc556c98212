// foreign/mapped.cpp: arrays whose atoms are the bytes of a file, mapped into memory
// (13!:7, 13!:8, 13!:9) and written through (13!:11).
// The array record needs no new field: the mapping is laid out so that the record's
// header sits in the bytes just before the file's atoms (in a private page, or in the
// file page's private copy), so every verb reads the atoms where they lie. Such an array
// carries MAPPED_BASE in its count, so that no release ever frees it; the table below
// unmaps it once nothing but that base is left (after each line, and before each map).
#include <fcntl.h>
#include <sys/mman.h>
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

namespace zu {

// Far above any count a holder can reach, and below PERMANENT's bit, so that the space
// counters take a mapped array as permanent (its bytes are the file's, not the heap's).
constexpr int32_t MAPPED_BASE = 0x20000000;
constexpr int MAP_LIMIT = 64;

struct Mapping {
    Array* array;        // null: a free row
    uint8_t* base;       // the whole reservation
    size_t length;
    int descriptor;      // kept open for writing through; -1 when read-only
    int64_t file_start;  // the file offset of the first atom
    size_t private_bytes;  // atoms' bytes in the private first page (written by hand)
    dev_t device;          // the file, for writes through 13!:11
    ino_t inode;
};
static Mapping mappings[MAP_LIMIT];

static void unmap(Mapping& m) {
    munmap(m.base, m.length);
    if (m.descriptor >= 0) ::close(m.descriptor);
    m = Mapping{};
}

void release_unheld_maps() {
    for (Mapping& m : mappings) {
        if (m.array && m.array->count == MAPPED_BASE) unmap(m);
    }
}

// The layout of the atoms in a file, and the items of it to map.
struct MapRequest {
    uint32_t type;
    int rank;
    int32_t shape[MAX_RANK];
    int64_t data_offset;
    int64_t first = 0, items = -1;  // items -1: all from first
};

// y: a boxed file name, or a boxed list of the name and an INT list (first item, and
// optionally the number of items). Fills the name and the window.
static bool map_argument(Array* y, std::string* name, MapRequest* r) {
    if (y->type != BOXED) {
        signal_error(DOMAIN_ERROR);
        return false;
    }
    if (y->rank == 0 || y->atoms != 2) return file_argument(y, name, nullptr);
    Mark m = temp_mark();
    Array* w = box_atoms(y)[1];
    if (!is_numeric(w) || w->type == COMPLEX) {
        signal_error(DOMAIN_ERROR);
        return false;
    }
    if (w->rank > 1) {
        signal_error(RANK_ERROR);
        return false;
    }
    if (w->atoms < 1 || w->atoms > 2) {
        signal_error(LENGTH_ERROR);
        return false;
    }
    Array* k = to_int(w);
    if (!k) return false;
    r->first = int_atoms(k)[0];
    if (w->atoms == 2) r->items = int_atoms(k)[1];
    pop_to(m);
    if (r->first < 0 || (w->atoms == 2 && r->items < 0)) {
        signal_error(INDEX_ERROR);
        return false;
    }
    Array* box = new_array(BOXED, 1, 0, nullptr);  // the name alone, as a boxed scalar
    if (!box) return false;
    box_atoms(box)[0] = box_atoms(y)[0];
    return file_argument(box, name, nullptr);
}

// Maps the window of the open file as an array; null after the error.
static Array* map_window(int descriptor, const MapRequest& r, bool writable, const struct stat& file) {
    int64_t file_size = file.st_size;
    release_unheld_maps();
    Mapping* row = nullptr;
    for (Mapping& m : mappings)
        if (!m.array) row = &m;
    if (!row) return signal_error(LIMIT_ERROR);
    int64_t size = int64_t(atom_size(r.type));
    int64_t count = r.rank ? r.shape[0] : 1;
    int64_t item_atoms = 1;
    for (int k = 1; k < r.rank; ++k) item_atoms *= r.shape[k];
    int64_t first = r.first, items = r.items < 0 ? count - first : r.items;
    if (first > count || first + items > count || (r.rank == 0 && (first || items != 1)))
        return signal_error(INDEX_ERROR);
    int64_t atoms = r.rank ? items * item_atoms : 1;
    int64_t start = r.data_offset + first * item_atoms * size;
    int64_t length = atoms * size;
    // The record's words need 4-byte alignment, doubles 8.
    if (start % std::max<int64_t>(4, std::min<int64_t>(size, 8)) != 0) return signal_error(DOMAIN_ERROR);
    if (start + length > file_size) return signal_error(LENGTH_ERROR);
    // The 0 byte after character atoms may not land on the file's next byte in a page
    // shared with the file.
    if (writable && (r.type & CHARACTER_LIKE) && start + length < file_size) return signal_error(DOMAIN_ERROR);
    int32_t shape[MAX_RANK];
    std::copy(r.shape, r.shape + r.rank, shape);
    if (r.rank) shape[0] = int32_t(items);
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    size_t header = header_bytes(r.rank);
    int64_t file_page = start & ~int64_t(page - 1);
    size_t delta = size_t(start - file_page);  // the atoms' place in the first file page
    size_t lead = delta >= header ? 0 : (header - delta + page - 1) / page * page;
    size_t span = delta + size_t(length);      // the file's bytes mapped
    // One byte more than the atoms: the 0 byte that follows character atoms.
    size_t total = lead + (span + 1 + page - 1) / page * page;
    void* reserved = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) return signal_error(WS_FULL);
    uint8_t* base = static_cast<uint8_t*>(reserved);
    if (length > 0) {
        // Read-only: a private mapping, whose pages are the file's until a header or the
        // 0 byte is written into them. Writable: the first page stays private (it holds
        // the header), the rest is shared with the file.
        size_t private_span = writable ? std::min(span, page) : span;
        bool ok = mmap(base + lead, private_span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, descriptor,
                       file_page) != MAP_FAILED;
        if (ok && span > private_span)
            ok = mmap(base + lead + page, span - page, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, descriptor,
                      file_page + int64_t(page)) != MAP_FAILED;
        if (!ok) {
            munmap(base, total);
            return signal_error(WS_FULL);
        }
        madvise(base + lead, span, MADV_SEQUENTIAL);
    }
    uint8_t* data = base + lead + delta;
    Array* a = reinterpret_cast<Array*>(data - header);
    a->type = 0;
    a->count = MAPPED_BASE + 1;  // the TempStack entry's hold, as new_array gives
    a->atoms = int32_t(atoms);
    a->rank = r.rank;
    std::copy(shape, shape + r.rank, a->shape);
    if (r.type & CHARACTER_LIKE) data[length] = 0;  // past the file's end, or in a private page
    a->type = r.type;
    *row = Mapping{a,     base,  total, writable ? descriptor : -1, start, writable ? std::min(span, page) - delta : 0,
                   file.st_dev, file.st_ino};
    if (!push_temp(a)) {
        unmap(*row);
        return nullptr;
    }
    return a;
}

struct OpenFile {
    int fd = -1;
    bool keep = false;
    ~OpenFile() {
        if (fd >= 0 && !keep) ::close(fd);
    }
};

// The layout of a .npy file that can be mapped as it stands: little-endian C order, and
// no int64 (whose atoms Zu has not got).
static bool npy_request(int descriptor, MapRequest* r) {
    NpyLayout layout;
    if (!read_npy_header(descriptor, &layout)) return false;
    if (layout.big || layout.wide || (layout.fortran && layout.rank > 1)) {
        signal_error(DOMAIN_ERROR);
        return false;
    }
    r->type = layout.type;
    r->rank = layout.rank;
    std::copy(layout.shape, layout.shape + layout.rank, r->shape);
    r->data_offset = layout.data_offset;
    return true;
}

static Array* map_npy(Array* y, bool writable) {
    if (!y) return nullptr;
    std::string name;
    MapRequest r;
    if (!map_argument(y, &name, &r)) return nullptr;
    OpenFile file;
    file.fd = ::open(name.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (file.fd < 0) return signal_error(INTERFACE_ERROR);
    if (!npy_request(file.fd, &r)) return nullptr;
    struct stat status;
    if (fstat(file.fd, &status) != 0) return signal_error(INTERFACE_ERROR);
    Array* a = map_window(file.fd, r, writable, status);
    file.keep = a && writable;
    return a;
}

// 13!:7 y: the array of the .npy file y mapped read-only: its atoms are read from the
// file as verbs touch them. y is a boxed name, or (name ; first item , number of items)
// for a window of items. domain error: a big-endian, Fortran-order or int64 file (read
// those with 13!:5), and the errors of 13!:5; index error: a window outside the items;
// ws full: the address space will not hold the window; limit error: 64 mappings held.
Array* npy_map(Array* y, Array* self) { return map_npy(y, false); }
// 13!:8 y: as 13!:7, mapped for writing through with 13!:11.
Array* npy_map_writable(Array* y, Array* self) { return map_npy(y, true); }

// x 13!:9 y: a raw binary file of atoms mapped read-only as an array; x is the type code
// (1 BOOL as bytes, 2 CHAR, 4 INT, 8 FLOAT, 16 COMPLEX) then the shape; y as for 13!:7.
// domain error: another type; length error: the file is shorter than the shape.
Array* raw_map(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    if (!is_numeric(x) || x->type == COMPLEX) return signal_error(DOMAIN_ERROR);
    if (x->rank != 1) return signal_error(RANK_ERROR);
    if (x->atoms < 1 || x->atoms > MAX_RANK + 1) return signal_error(LENGTH_ERROR);
    Mark m = temp_mark();
    Array* k = to_int(x);
    if (!k) return nullptr;
    MapRequest r;
    r.type = uint32_t(int_atoms(k)[0]);
    if (!(r.type == BOOL || r.type == CHAR || r.type == INT || r.type == FLOAT || r.type == COMPLEX))
        return keep_result(signal_error(DOMAIN_ERROR), m);
    r.rank = int(x->atoms - 1);
    int64_t atoms = 1;
    for (int i = 0; i < r.rank; ++i) {
        r.shape[i] = int_atoms(k)[1 + i];
        if (r.shape[i] < 0) return keep_result(signal_error(DOMAIN_ERROR), m);
        atoms *= r.shape[i];
        if (atoms > INT32_MAX) return keep_result(signal_error(LIMIT_ERROR), m);
    }
    r.data_offset = 0;
    std::string name;
    if (!map_argument(y, &name, &r)) return keep_result(nullptr, m);
    OpenFile file;
    file.fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (file.fd < 0 || fstat(file.fd, &status) != 0 || S_ISDIR(status.st_mode))
        return keep_result(signal_error(INTERFACE_ERROR), m);
    if (atoms * int64_t(atom_size(r.type)) > status.st_size) return keep_result(signal_error(LENGTH_ERROR), m);
    return keep_result(map_window(file.fd, r, false, status), m);
}

// x 13!:11 y: writes the items x into the .npy file y (name ; first item) in place, from
// that item on; the arrays mapped from the file with 13!:8 see the new items at once.
// Result empty. domain error: a file that cannot be mapped, or x of another type; rank
// and length error: x is not a run of the file's items (or one item); index error: past
// the last item; interface error: the file cannot be written.
Array* map_write(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    std::string name;
    MapRequest r;
    if (y->type != BOXED || y->rank != 1 || y->atoms != 2) return signal_error(DOMAIN_ERROR);
    if (!map_argument(y, &name, &r)) return nullptr;
    OpenFile file;
    file.fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (file.fd < 0) return signal_error(INTERFACE_ERROR);
    if (!npy_request(file.fd, &r)) return nullptr;
    if (r.rank == 0) return signal_error(DOMAIN_ERROR);
    if (x->type != r.type) {  // numbers take the file's type when they fit it exactly
        if (!is_numeric(x) || !(r.type & NUMERIC) || r.type == BOOL) return signal_error(DOMAIN_ERROR);
        x = convert_type(x, r.type);
        if (!x) return nullptr;
    }
    bool one_item = x->rank == r.rank - 1;
    if (!one_item && x->rank != r.rank) return signal_error(RANK_ERROR);
    const int32_t* item_shape = x->shape + (one_item ? 0 : 1);
    if (!std::equal(item_shape, item_shape + r.rank - 1, r.shape + 1)) return signal_error(LENGTH_ERROR);
    int64_t items = one_item ? 1 : x->shape[0];
    if (r.first + items > r.shape[0]) return signal_error(INDEX_ERROR);
    int64_t item_bytes = int64_t(atom_size(r.type));
    for (int k = 1; k < r.rank; ++k) item_bytes *= r.shape[k];
    int64_t start = r.data_offset + r.first * item_bytes, length = items * item_bytes;
    const uint8_t* from = atoms_of(x);
    for (int64_t done = 0; done < length;) {
        ssize_t n = pwrite(file.fd, from + done, size_t(length - done), start + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return signal_error(INTERFACE_ERROR);
        done += n;
    }
    // Shared pages hold the new bytes already; each writable mapping's private first page
    // takes them by hand.
    struct stat status;
    if (fstat(file.fd, &status) != 0) return empty;
    for (Mapping& m : mappings) {
        if (!m.array || m.descriptor < 0 || m.device != status.st_dev || m.inode != status.st_ino) continue;
        int64_t lo = std::max(start, m.file_start), hi = std::min(start + length, m.file_start + int64_t(m.private_bytes));
        if (lo < hi) std::memcpy(atoms_of(m.array) + (lo - m.file_start), from + (lo - start), size_t(hi - lo));
    }
    return empty;
}

}  // namespace zu
