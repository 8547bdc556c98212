// foreign/csv.cpp: delimited text (13!:0 to 13!:3) and numbers written the usual way
// (13!:4). Files are cut into fields by libcsv (RFC 4180 quoting, any delimiter), read a
// block at a time; numbers are read with std::from_chars, which is exact.
#include <csv.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "atomic/atomic.h"
#include "core/errors.h"
#include "core/memory.h"
#include "exec/names.h"
#include "foreign/data.h"

namespace zu {

// ---- file arguments and whole-file writes ---------------------------------------------

// The text of a file name: a non-empty character list without a 0 byte.
static bool name_text(Array* t, std::string* name) {
    if (t->rank > 1) {
        signal_error(RANK_ERROR);
        return false;
    }
    if (t->atoms == 0) {
        signal_error(LENGTH_ERROR);
        return false;
    }
    if (t->type != CHAR) {
        signal_error(DOMAIN_ERROR);
        return false;
    }
    if (std::memchr(char_atoms(t), 0, size_t(t->atoms))) {  // would name another file
        signal_error(INTERFACE_ERROR);
        return false;
    }
    name->assign(char_atoms(t), size_t(t->atoms));
    return true;
}

bool file_argument(Array* y, std::string* name, char* delimiter) {
    if (y->type != BOXED) {
        signal_error(DOMAIN_ERROR);
        return false;
    }
    if (y->rank > 1) {
        signal_error(RANK_ERROR);
        return false;
    }
    if (y->rank == 0) return name_text(box_atoms(y)[0], name);
    if (y->atoms != 2 || !delimiter) {
        signal_error(LENGTH_ERROR);
        return false;
    }
    Array* d = box_atoms(y)[1];
    if (d->type != CHAR || d->rank > 1) {
        signal_error(DOMAIN_ERROR);
        return false;
    }
    if (d->atoms != 1) {
        signal_error(LENGTH_ERROR);
        return false;
    }
    char c = char_atoms(d)[0];
    if (c == '"' || c == '\n' || c == '\r') {  // cannot separate fields
        signal_error(DOMAIN_ERROR);
        return false;
    }
    *delimiter = c;
    return name_text(box_atoms(y)[0], name);
}

AtomicFile::AtomicFile(const std::string& name) : name_(name) {}

AtomicFile::~AtomicFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        ::unlink(temporary_.c_str());
    }
}

bool AtomicFile::open() {
    temporary_ = name_ + ".zu-XXXXXX";
    descriptor_ = mkstemp(temporary_.data());
    if (descriptor_ < 0) {
        signal_error(INTERFACE_ERROR);
        return false;
    }
    fchmod(descriptor_, 0644);
    return true;
}

bool AtomicFile::flush() {
    size_t done = 0;
    while (done < used_) {
        ssize_t n = ::write(descriptor_, buffer_ + done, used_ - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            signal_error(INTERFACE_ERROR);
            return false;
        }
        done += size_t(n);
    }
    used_ = 0;
    return true;
}

bool AtomicFile::write(const void* bytes, size_t length) {
    const char* p = static_cast<const char*>(bytes);
    while (length) {
        if (used_ == sizeof buffer_ && !flush()) return false;
        size_t n = std::min(length, sizeof buffer_ - used_);
        std::memcpy(buffer_ + used_, p, n);
        used_ += n;
        p += n;
        length -= n;
    }
    return true;
}

bool AtomicFile::finish() {
    if (!flush()) return false;
    bool ok = ::close(descriptor_) == 0;
    descriptor_ = -1;
    if (!ok || std::rename(temporary_.c_str(), name_.c_str()) != 0) {
        ::unlink(temporary_.c_str());
        signal_error(INTERFACE_ERROR);
        return false;
    }
    return true;
}

// ---- numbers written the usual way ------------------------------------------------------

// A number as people write it: optional sign (- or +), digits with an optional fraction
// and exponent, or inf, infinity, nan in any case; blanks around it are allowed. false
// when the text is anything else, an empty text included.
static bool ordinary_number(const char* p, const char* end, double* v) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    while (end > p && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
    if (p < end && *p == '+') {
        ++p;
        if (p == end || *p == '-' || *p == '+') return false;
    }
    if (p == end) return false;
    auto [stop, ec] = std::from_chars(p, end, *v, std::chars_format::general);
    if (stop != end) return false;
    if (ec == std::errc::result_out_of_range) {
        // Past the range of a double: the infinity of its sign, or a zero.
        std::string text(p, end);
        *v = std::strtod(text.c_str(), nullptr);
        return true;
    }
    return ec == std::errc();
}

// A growing run of atoms on the TempStack: doubled when full.
struct Growing {
    Array* a = nullptr;
    int64_t n = 0;
    uint32_t type;
    explicit Growing(uint32_t t) : type(t) {}
    uint8_t* room(int64_t more) {  // space for more atoms at the end; null after ws full
        if (!a || n + more > a->atoms) {
            int64_t want = std::max<int64_t>(a ? 2 * int64_t(a->atoms) : 1024, n + more);
            if (want > INT32_MAX) want = std::max<int64_t>(n + more, INT32_MAX);
            if (want > INT32_MAX) {
                signal_error(LIMIT_ERROR);
                return nullptr;
            }
            Array* wider = new_array(type, want, 1, nullptr);
            if (!wider) return nullptr;
            if (n) std::memcpy(atoms_of(wider), atoms_of(a), size_t(n) * atom_size(type));
            a = wider;
        }
        uint8_t* p = atoms_of(a) + size_t(n) * atom_size(type);
        n += more;
        return p;
    }
};

// ---- reading delimited text ------------------------------------------------------------

// What the field callbacks fill. Boxed reading keeps every field; numeric reading keeps
// the numbers, the fills' positions, and the fields of the first row while it may be a
// header.
struct CsvRead {
    bool numeric;
    double fill = 0;
    int64_t header_rows = 0;  // rows before the numbers; -1: the first row if it is words
    Growing fields{BOXED};    // boxed: every field; numeric: the header row's fields
    Growing numbers{FLOAT};
    Growing widths{INT};      // fields in each row
    Growing fills{INT};       // (row, column) of each fill, rows counted after the header
    int64_t row = 0, column = 0, width = 0;
    bool header_candidate = false;  // numeric, first row held back until it is judged
    Growing first_numbers{FLOAT};   // the first row's values meanwhile
    Growing first_bad{INT};         // the first row's columns that were not numbers
    bool words_in_first = false;
    bool failed = false;
};

static void end_row(int, void* data);

static void take_field(void* bytes, size_t length, void* data) {
    CsvRead* r = static_cast<CsvRead*>(data);
    if (r->failed) return;
    const char* p = static_cast<const char*>(bytes ? bytes : "");
    if (!r->numeric) {
        Array* field = string_noun(int64_t(length), p);
        uint8_t* slot = field ? r->fields.room(1) : nullptr;
        if (!slot) {
            r->failed = true;
            return;
        }
        *reinterpret_cast<Array**>(slot) = field;
        ++r->column;
        return;
    }
    if (r->row < r->header_rows) {  // a header row: kept as words (the first one only)
        if (r->row == 0) {
            Array* field = string_noun(int64_t(length), p);
            uint8_t* slot = field ? r->fields.room(1) : nullptr;
            if (!slot) r->failed = true;
            else *reinterpret_cast<Array**>(slot) = field;
        }
        ++r->column;
        return;
    }
    double v;
    bool good = ordinary_number(p, p + length, &v);
    if (r->header_candidate) {
        Array* field = string_noun(int64_t(length), p);
        uint8_t* slot = field ? r->fields.room(1) : nullptr;
        uint8_t* value = slot ? r->first_numbers.room(1) : nullptr;
        if (!value) {
            r->failed = true;
            return;
        }
        *reinterpret_cast<Array**>(slot) = field;
        *reinterpret_cast<double*>(value) = good ? v : r->fill;
        if (!good) {
            if (length) r->words_in_first = true;
            uint8_t* at = r->first_bad.room(1);
            if (!at) r->failed = true;
            else *reinterpret_cast<int32_t*>(at) = int32_t(r->column);
        }
        ++r->column;
        return;
    }
    uint8_t* value = r->numbers.room(1);
    if (!value) {
        r->failed = true;
        return;
    }
    *reinterpret_cast<double*>(value) = good ? v : r->fill;
    if (!good) {
        uint8_t* at = r->fills.room(2);
        if (!at) {
            r->failed = true;
            return;
        }
        int32_t* pair = reinterpret_cast<int32_t*>(at);
        pair[0] = int32_t(r->row - r->header_rows);
        pair[1] = int32_t(r->column);
    }
    ++r->column;
}

// The first row, held back: a header when a field is a word, else the first numbers.
static void judge_first_row(CsvRead* r) {
    r->header_candidate = false;
    if (r->words_in_first) {
        r->header_rows = 1;
        return;
    }
    r->header_rows = 0;
    r->fields.n = 0;
    int64_t n = r->first_numbers.n;
    uint8_t* to = r->numbers.room(n);
    if (!to) {
        r->failed = true;
        return;
    }
    if (n) std::memcpy(to, atoms_of(r->first_numbers.a), size_t(n) * sizeof(double));
    for (int64_t i = 0; i < r->first_bad.n; ++i) {
        uint8_t* at = r->fills.room(2);
        if (!at) {
            r->failed = true;
            return;
        }
        int32_t* pair = reinterpret_cast<int32_t*>(at);
        pair[0] = 0;
        pair[1] = int_atoms(r->first_bad.a)[i];
    }
}

static void end_row(int, void* data) {
    CsvRead* r = static_cast<CsvRead*>(data);
    if (r->failed) return;
    if (r->numeric && r->header_candidate) judge_first_row(r);  // a header: counted below
    if (r->numeric && r->row < r->header_rows) {
        ++r->row;
        r->column = 0;
        return;
    }
    uint8_t* w = r->widths.room(1);
    if (!w) {
        r->failed = true;
        return;
    }
    *reinterpret_cast<int32_t*>(w) = int32_t(r->column);
    if (r->column > r->width) r->width = r->column;
    ++r->row;
    r->column = 0;
}

static int blanks_only(unsigned char c) { return c == ' '; }
static int no_blanks(unsigned char) { return 0; }

// The parser and the file, released on every way out.
struct CsvParser {
    csv_parser p;
    bool ready;
    int descriptor = -1;
    CsvParser() { ready = csv_init(&p, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) == 0; }
    ~CsvParser() {
        if (ready) csv_free(&p);
        if (descriptor >= 0) ::close(descriptor);
    }
};

// Feeds the whole file to the parser; false after the error: "interface error" for a
// file that cannot be read, "open quote" for a quoted field never closed, "domain error"
// for a quote out of place, "ws full", "break".
static bool parse_file(const std::string& name, char delimiter, CsvRead* r) {
    CsvParser parser;
    if (!parser.ready) {
        signal_error(WS_FULL);
        return false;
    }
    csv_set_delim(&parser.p, static_cast<unsigned char>(delimiter));
    // Blanks around a field are dropped, tabs are kept (a tab may be the delimiter).
    csv_set_space_func(&parser.p, delimiter == ' ' ? no_blanks : blanks_only);
    parser.descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (parser.descriptor < 0 || fstat(parser.descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        signal_error(INTERFACE_ERROR);
        return false;
    }
    constexpr int64_t BLOCK = int64_t(1) << 20;
    Array* buffer = new_array(CHAR, BLOCK, 1, nullptr);
    if (!buffer) return false;
    bool first = true;
    for (;;) {
        ssize_t n = ::read(parser.descriptor, char_atoms(buffer), size_t(BLOCK));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            signal_error(INTERFACE_ERROR);
            return false;
        }
        if (n == 0) break;
        const char* bytes = char_atoms(buffer);
        if (first && n >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {  // a UTF-8 byte order mark
            bytes += 3;
            n -= 3;
        }
        first = false;
        size_t used = csv_parse(&parser.p, bytes, size_t(n), take_field, end_row, r);
        if (r->failed || !poll_break()) return false;
        if (used != size_t(n)) {
            signal_error(csv_error(&parser.p) == CSV_ENOMEM ? WS_FULL : DOMAIN_ERROR);
            return false;
        }
    }
    if (csv_fini(&parser.p, take_field, end_row, r) != 0) {
        signal_error(OPEN_QUOTE);
        return false;
    }
    if (r->failed) return false;
    if (r->numeric && r->header_candidate) {  // no row at all
        r->header_candidate = false;
        r->header_rows = 0;
        r->fields.n = 0;
    }
    return !r->failed;
}

// 13!:0 y: the fields of the delimited file y (a boxed name, or name ; delimiter; the
// delimiter is a comma unless given) as a boxed table of character lists, one row per
// record; short records are padded with empty fields. Errors of parse_file.
Array* csv_boxed(Array* y, Array* self) {
    if (!y) return nullptr;
    std::string name;
    char delimiter = ',';
    if (!file_argument(y, &name, &delimiter)) return nullptr;
    Mark m = temp_mark();
    CsvRead r;
    r.numeric = false;
    if (!parse_file(name, delimiter, &r)) return keep_result(nullptr, m);
    int64_t rows = r.widths.n, width = r.width;
    if (rows * width > INT32_MAX) return keep_result(signal_error(LIMIT_ERROR), m);
    int32_t shape[2] = {int32_t(rows), int32_t(width)};
    Array* t = new_array(BOXED, rows * width, 2, shape);
    Array* blank = string_noun(0, "");
    if (!t || !blank) return keep_result(nullptr, m);
    Array** to = box_atoms(t);
    Array** from = r.fields.a ? reinterpret_cast<Array**>(atoms_of(r.fields.a)) : nullptr;
    for (int64_t i = 0; i < rows; ++i) {
        int64_t w = int_atoms(r.widths.a)[i];
        for (int64_t j = 0; j < width; ++j) *to++ = j < w ? *from++ : blank;
    }
    return keep_result(t, m);
}

// The options of the numeric readers: x is the fill, or the fill and the number of
// header rows. Without x the fill is _. and the first row is a header when one of its
// fields is a word. domain error: x not numeric, a negative or fractional count;
// length error: more than two numbers.
static bool numeric_options(Array* x, CsvRead* r) {
    r->numeric = true;
    r->fill = quiet_nan;
    r->header_rows = -1;
    if (!x) return true;
    if (!is_numeric(x) || x->type == COMPLEX) {
        signal_error(DOMAIN_ERROR);
        return false;
    }
    if (x->rank > 1) {
        signal_error(RANK_ERROR);
        return false;
    }
    if (x->atoms < 1 || x->atoms > 2) {
        signal_error(LENGTH_ERROR);
        return false;
    }
    Array* f = convert_type(x, FLOAT);
    if (!f) return false;
    r->fill = float_atoms(f)[0];
    r->header_rows = 0;
    if (x->atoms == 2) {
        double h = float_atoms(f)[1];
        if (!(h >= 0) || h != std::floor(h) || h > INT32_MAX) {
            signal_error(DOMAIN_ERROR);
            return false;
        }
        r->header_rows = int64_t(h);
    }
    return true;
}

// The numeric table of a read: rows by the widest row, short rows filled (and their
// missing fields counted as fills), the smallest type that holds every value exactly.
static Array* numeric_table(CsvRead& r) {
    int64_t rows = r.widths.n, width = r.width;
    if (rows * width > INT32_MAX) return signal_error(LIMIT_ERROR);
    int32_t shape[2] = {int32_t(rows), int32_t(width)};
    Array* t = new_array(FLOAT, rows * width, 2, shape);
    if (!t) return nullptr;
    double* to = float_atoms(t);
    const double* from = r.numbers.a ? float_atoms(r.numbers.a) : nullptr;
    const int32_t* widths = r.widths.a ? int_atoms(r.widths.a) : nullptr;
    for (int64_t i = 0; i < rows; ++i) {
        int64_t w = widths[i];
        if (w == width) {
            std::memcpy(to, from, size_t(w) * sizeof(double));
        } else {
            if (w) std::memcpy(to, from, size_t(w) * sizeof(double));
            for (int64_t j = w; j < width; ++j) {
                to[j] = r.fill;
                uint8_t* at = r.fills.room(2);
                if (!at) return nullptr;
                reinterpret_cast<int32_t*>(at)[0] = int32_t(i);
                reinterpret_cast<int32_t*>(at)[1] = int32_t(j);
            }
        }
        to += width;
        from += w;
    }
    return demote_to_smallest_exact(t);
}

static bool read_numeric(Array* x, Array* y, CsvRead* r) {
    std::string name;
    char delimiter = ',';
    if (!file_argument(y, &name, &delimiter) || !numeric_options(x, r)) return false;
    if (r->header_rows < 0) {
        r->header_candidate = true;
        r->header_rows = 0;
    }
    return parse_file(name, delimiter, r);
}

// [x] 13!:1 y: the delimited file y (as for 13!:0) as a numeric table. A field that is
// not a number (an empty one included), and a field missing from a short row, is given
// the fill. Options x as numeric_options. Errors of 13!:0 and of the options.
Array* csv_numbers_dyad(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    Mark m = temp_mark();
    CsvRead r;
    if (!read_numeric(x, y, &r)) return keep_result(nullptr, m);
    return keep_result(numeric_table(r), m);
}
Array* csv_numbers(Array* y, Array* self) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    CsvRead r;
    if (!read_numeric(nullptr, y, &r)) return keep_result(nullptr, m);
    return keep_result(numeric_table(r), m);
}

// [x] 13!:2 y: as 13!:1, with all it saw: the boxed list of the table, the positions of
// its fills (a table of row, column pairs, rows counted from the first row of numbers)
// and the fields of the header row (an empty list when there is none).
static Array* full_read(Array* x, Array* y) {
    Mark m = temp_mark();
    CsvRead r;
    if (!read_numeric(x, y, &r)) return keep_result(nullptr, m);
    Array* table = numeric_table(r);
    if (!table) return keep_result(nullptr, m);
    int64_t k = r.fills.n / 2;
    int32_t shape[2] = {int32_t(k), 2};
    Array* positions = new_array(INT, 2 * k, 2, shape);
    Array* header = r.header_rows ? new_array(BOXED, r.fields.n, 1, nullptr) : string_noun(0, "");
    Array* result = new_array(BOXED, 3, 1, nullptr);
    if (!positions || !header || !result) return keep_result(nullptr, m);
    if (k) std::memcpy(int_atoms(positions), int_atoms(r.fills.a), size_t(2 * k) * sizeof(int32_t));
    if (r.header_rows && r.fields.n)
        std::memcpy(box_atoms(header), atoms_of(r.fields.a), size_t(r.fields.n) * sizeof(Array*));
    box_atoms(result)[0] = table;
    box_atoms(result)[1] = positions;
    box_atoms(result)[2] = header;
    return keep_result(result, m);
}
Array* csv_numbers_full(Array* y, Array* self) { return y ? full_read(nullptr, y) : nullptr; }
Array* csv_numbers_full_dyad(Array* x, Array* y, Array* self) {
    return x && y ? full_read(x, y) : nullptr;
}

// ---- writing delimited text -------------------------------------------------------------

// A number in ordinary notation, as short as reads back the same: - for the sign, inf
// and nan for the infinities and NaN.
static size_t write_number(double v, char* out) {
    if (std::isnan(v)) {
        std::memcpy(out, "nan", 3);
        return 3;
    }
    if (v == std::floor(v) && std::fabs(v) < 1e17) {  // whole numbers in full: 1000000, not 1e+06
        auto [end, ec] = std::to_chars(out, out + 32, static_cast<long long>(v));
        if (v == 0 && std::signbit(v)) return write_number(0.0, out);
        return ec == std::errc() ? size_t(end - out) : 0;
    }
    auto [end, ec] = std::to_chars(out, out + 32, v);
    return ec == std::errc() ? size_t(end - out) : 0;
}

// One field, quoted when it holds the delimiter, a quote or a line end, or begins or
// ends with a blank (which the reader would drop); quotes inside are doubled.
static bool write_field(AtomicFile& file, const char* p, size_t n, char delimiter) {
    bool quote = n && (p[0] == ' ' || p[0] == '\t' || p[n - 1] == ' ' || p[n - 1] == '\t');
    for (size_t i = 0; i < n && !quote; ++i)
        quote = p[i] == delimiter || p[i] == '"' || p[i] == '\n' || p[i] == '\r';
    if (!quote) return file.write(p, n);
    if (!file.write("\"", 1)) return false;
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != '"') continue;
        if (!file.write(p + start, i + 1 - start)) return false;  // the quote, then again
        start = i;
    }
    return file.write(p + start, n - start) && file.write("\"", 1);
}

// The atoms of a numeric array, blank-separated, as one field.
static bool write_numbers(AtomicFile& file, Array* a, int64_t first, int64_t count) {
    char text[40];
    for (int64_t i = 0; i < count; ++i) {
        double v;
        switch (a->type) {
        case BOOL: v = bool_atoms(a)[first + i]; break;
        case INT: v = int_atoms(a)[first + i]; break;
        default: v = float_atoms(a)[first + i]; break;
        }
        size_t n = write_number(v, text);
        if ((i && !file.write(" ", 1)) || !file.write(text, n)) return false;
    }
    return true;
}

// A boxed field: a character list as its text, numbers blank-separated; domain error
// for anything else.
static bool write_box(AtomicFile& file, Array* c, char delimiter) {
    if (c->atoms == 0) return true;
    if (c->type == CHAR && c->rank <= 1) return write_field(file, char_atoms(c), size_t(c->atoms), delimiter);
    if ((c->type == BOOL || c->type == INT || c->type == FLOAT) && c->rank <= 1)
        return write_numbers(file, c, 0, c->atoms);
    signal_error(DOMAIN_ERROR);
    return false;
}

// x 13!:3 y: writes the table x to the file y (as for 13!:0) as delimited text, one
// record a line, fields separated by the delimiter. A numeric x gives one field per atom
// (a list is one record, a scalar one field); a character list is one field and a
// character table one field per row, its trailing blanks dropped; a boxed x one field per
// box, holding a character list or numbers. The file is replaced as one step. Result
// empty. rank error: x of rank above 2; domain error: complex numbers, a box holding
// anything else; interface error: the file cannot be written.
Array* csv_write(Array* x, Array* y, Array* self) {
    if (!x || !y) return nullptr;
    std::string name;
    char delimiter = ',';
    if (!file_argument(y, &name, &delimiter)) return nullptr;
    if (x->rank > 2) return signal_error(RANK_ERROR);
    if (!(x->type & (BOOL | INT | FLOAT | CHAR | BOXED))) return signal_error(DOMAIN_ERROR);
    if (x->type == BOXED)
        for (int64_t i = 0; i < x->atoms; ++i) {
            Array* c = box_atoms(x)[i];
            if (c->atoms && !((c->type & (BOOL | INT | FLOAT | CHAR)) && c->rank <= 1))
                return signal_error(DOMAIN_ERROR);
        }
    int64_t rows = x->rank == 2 ? x->shape[0] : 1;
    int64_t width = x->rank == 2 ? x->shape[1] : x->rank == 1 ? x->shape[0] : 1;
    AtomicFile file(name);
    if (!file.open()) return nullptr;
    const char separator[1] = {delimiter};
    for (int64_t i = 0; i < rows; ++i) {
        if (!poll_break()) return nullptr;
        bool ok = true;
        if (x->type == CHAR) {
            int64_t n = x->rank == 2 ? width : x->atoms;
            const char* p = char_atoms(x) + i * n;
            if (x->rank == 2)
                while (n && p[n - 1] == ' ') --n;
            ok = write_field(file, p, size_t(n), delimiter);
        } else {
            for (int64_t j = 0; j < width && ok; ++j) {
                if (j) ok = file.write(separator, 1);
                if (!ok) break;
                ok = x->type == BOXED ? write_box(file, box_atoms(x)[i * width + j], delimiter)
                                      : write_numbers(file, x, i * width + j, 1);
            }
        }
        if (!ok || !file.write("\n", 1)) return nullptr;
    }
    return file.finish() ? empty : nullptr;
}

// ---- numbers from text ---------------------------------------------------------------

// [x] 13!:4 y: the numbers written in the character list or table y (fields separated by
// blanks, tabs, commas or line ends): a numeric list, or a table with a row per row of y
// padded to the longest. Numbers as people write them: -1.5, +4, 2e-3, inf, nan. Without
// x a field that is not a number is "ill-formed number" and short rows are padded with
// 0; with x (a number), such fields and the padding are x. rank error: y above rank 2;
// domain error: y not characters (an empty y gives an empty list), x not a number.
static Array* numbers_from(Array* x, Array* y) {
    if (y->rank > 2) return signal_error(RANK_ERROR);
    if (y->atoms && y->type != CHAR) return signal_error(DOMAIN_ERROR);
    double fill = 0;
    if (x) {
        if (!is_numeric(x) || x->type == COMPLEX) return signal_error(DOMAIN_ERROR);
        if (x->rank) return signal_error(RANK_ERROR);
        Array* f = convert_type(x, FLOAT);
        if (!f) return nullptr;
        fill = float_atoms(f)[0];
    }
    Mark m = temp_mark();
    int64_t rows = y->rank == 2 ? y->shape[0] : 1;
    int64_t length = y->rank == 2 ? y->shape[1] : y->atoms;
    const char* text = y->atoms ? char_atoms(y) : "";
    Growing values(FLOAT), widths(INT);
    int64_t width = 0;
    for (int64_t i = 0; i < rows; ++i) {
        const char* p = text + i * length;
        const char* end = p + length;
        int64_t count = 0;
        while (p < end) {
            while (p < end && (*p == ' ' || *p == '\t' || *p == ',' || *p == '\n' || *p == '\r')) ++p;
            if (p == end) break;
            const char* start = p;
            while (p < end && !(*p == ' ' || *p == '\t' || *p == ',' || *p == '\n' || *p == '\r')) ++p;
            double v;
            if (!ordinary_number(start, p, &v)) {
                if (!x) return keep_result(signal_error(ILL_FORMED_NUMBER), m);
                v = fill;
            }
            uint8_t* at = values.room(1);
            if (!at) return keep_result(nullptr, m);
            *reinterpret_cast<double*>(at) = v;
            ++count;
        }
        uint8_t* w = widths.room(1);
        if (!w) return keep_result(nullptr, m);
        *reinterpret_cast<int32_t*>(w) = int32_t(count);
        width = std::max(width, count);
        if (!poll_break()) return keep_result(nullptr, m);
    }
    Array* r;
    if (y->rank < 2) {
        r = new_array(FLOAT, values.n, 1, nullptr);
        if (r && values.n) std::memcpy(float_atoms(r), float_atoms(values.a), size_t(values.n) * sizeof(double));
    } else {
        if (rows * width > INT32_MAX) return keep_result(signal_error(LIMIT_ERROR), m);
        int32_t shape[2] = {int32_t(rows), int32_t(width)};
        r = new_array(FLOAT, rows * width, 2, shape);
        if (r) {
            const double* from = values.a ? float_atoms(values.a) : nullptr;
            double* to = float_atoms(r);
            for (int64_t i = 0; i < rows; ++i) {
                int64_t w = int_atoms(widths.a)[i];
                for (int64_t j = 0; j < width; ++j) to[j] = j < w ? from[j] : fill;
                from += w;
                to += width;
            }
        }
    }
    return keep_result(demote_to_smallest_exact(r), m);
}
Array* numbers_from_text(Array* y, Array* self) { return y ? numbers_from(nullptr, y) : nullptr; }
Array* numbers_from_text_dyad(Array* x, Array* y, Array* self) {
    return x && y ? numbers_from(x, y) : nullptr;
}

}  // namespace zu
