// foreign/plot.cpp: the plotting service 15!:0. A numeric list is drawn as one line, a
// table as one line per column, a two-row table as its first row (x) against its second;
// options choose a scatter or a bar chart, a title, axis labels, a size and the file.
// gnuplot draws, as a child process fed a script on its standard input: no shell runs,
// the user's texts reach it only inside quoted strings, and the user's path never does
// (the image comes back on its standard output and is written here).
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include "atomic/atomic.h"
#include "core/errors.h"
#include "core/memory.h"
#include "foreign/plot.h"

extern char** environ;

namespace zu {

void (*plot_display)(std::string_view svg, std::string_view png);

namespace {

enum class Kind { LINE, SCATTER, BAR };

struct PlotOptions {
    Kind kind = Kind::LINE;
    std::string title, xlabel, ylabel, file;
    int width = 640, height = 480;
};

// What is drawn: `points` rows of `series` values each (row-major), at the x values xs
// (null: 0, 1, 2 ...).
struct PlotData {
    int64_t points = 0, series = 0;
    const double* ys = nullptr;
    const double* xs = nullptr;
};

enum class Format { SVG, PNG };

constexpr int PIXELS_MIN = 100, PIXELS_MAX = 4000;

// ---- options ----------------------------------------------------------------------

std::string trimmed(std::string_view text) {
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    return std::string(text.substr(a, b - a));
}

// "size W H": two whole numbers of pixels.
bool read_size(const std::string& value, PlotOptions* options) {
    const char* at = value.data();
    const char* end = value.data() + value.size();
    int sizes[2];
    for (int& n : sizes) {
        while (at < end && *at == ' ') ++at;
        auto [next, problem] = std::from_chars(at, end, n);
        if (problem != std::errc() || n < PIXELS_MIN || n > PIXELS_MAX) return false;
        at = next;
    }
    if (at != end) return false;
    options->width = sizes[0];
    options->height = sizes[1];
    return true;
}

// One item of the options text: a keyword, then its value; false for anything else.
bool read_option(const std::string& item, PlotOptions* options) {
    size_t space = item.find_first_of(" \t");
    std::string word = item.substr(0, space);
    std::string value = space == std::string::npos ? "" : trimmed(std::string_view(item).substr(space));
    if (word == "line" || word == "scatter" || word == "bar") {
        options->kind = word == "line" ? Kind::LINE : word == "scatter" ? Kind::SCATTER : Kind::BAR;
        return value.empty();
    }
    if (word == "title") options->title = value;
    else if (word == "xlabel") options->xlabel = value;
    else if (word == "ylabel") options->ylabel = value;
    else if (word == "file") options->file = value;
    else if (word == "size") return read_size(value, options);
    else return false;
    return word != "file" || !value.empty();
}

// The options text: items separated by ';' ("scatter; title Squares; file sq.png").
// rank error: a table; domain error: an unknown or malformed item.
bool read_options(Array* x, PlotOptions* options) {
    if (x->rank > 1) return signal_error(RANK_ERROR), false;
    std::string_view text(char_atoms(x), size_t(x->atoms));
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find(';', at);
        if (end == std::string_view::npos) end = text.size();
        std::string item = trimmed(text.substr(at, end - at));
        if (!item.empty() && !read_option(item, options)) return signal_error(DOMAIN_ERROR), false;
        at = end + 1;
    }
    return true;
}

// The image format a file name asks for by its extension; false for another one.
bool format_of_file(const std::string& path, Format* format) {
    if (path.find('\0') != std::string::npos) return false;  // no file has such a name
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "svg") *format = Format::SVG;
    else if (extension == "png") *format = Format::PNG;
    else return false;
    return true;
}

// ---- the data ---------------------------------------------------------------------

// A numeric argument as FLOAT atoms. domain error: boxes, characters, complex numbers or
// verbs; length error: no atoms.
Array* plot_values(Array* a) {
    if (!a) return nullptr;
    if (!(a->type & (BOOL | INT | FLOAT))) return signal_error(DOMAIN_ERROR);
    if (a->atoms == 0) return signal_error(LENGTH_ERROR);
    return convert_type(a, FLOAT);
}

// The layout of y (and of the x values, when given). rank error: y above rank 2 or x
// above rank 1; length error: x and the points of y differ in number.
bool layout_data(Array* y, Array* x, PlotData* data) {
    if (y->rank > 2 || (x && x->rank > 1)) return signal_error(RANK_ERROR), false;
    const double* values = float_atoms(y);
    if (y->rank == 2 && y->shape[0] == 2 && !x) {  // a two-row table: x against y
        data->points = y->shape[1];
        data->series = 1;
        data->xs = values;
        data->ys = values + y->shape[1];
    } else {
        data->points = y->rank == 2 ? y->shape[0] : y->atoms;
        data->series = y->rank == 2 ? y->shape[1] : 1;
        data->ys = values;
        data->xs = x ? float_atoms(x) : nullptr;
        if (x && x->atoms != data->points) return signal_error(LENGTH_ERROR), false;
    }
    int64_t drawable = 0;
    for (int64_t i = 0; i < data->points * data->series; ++i) drawable += std::isfinite(data->ys[i]);
    // Nothing to draw: every value infinite or NaN.
    if (!drawable) return signal_error(DOMAIN_ERROR), false;
    return true;
}

// ---- the script -------------------------------------------------------------------

// A user's text as a gnuplot string: single-quoted (no escapes, no substitution inside),
// a quote doubled; a control byte, which could end the command, becomes a blank.
std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'') q += "''";
        else q += static_cast<unsigned char>(c) < 32 || c == 127 ? ' ' : c;
    }
    return q + "'";
}

void append_number(std::string* s, double v) {
    char text[32];
    if (!std::isfinite(v)) {
        *s += "NaN";  // not drawn: gnuplot leaves a gap
        return;
    }
    int n = std::snprintf(text, sizeof text, "%.10g", v);
    s->append(text, size_t(n));
}

std::string terminal_line(Format format, const PlotOptions& o) {
    std::string size = std::to_string(o.width) + "," + std::to_string(o.height);
    if (format == Format::PNG)
        return "set terminal pngcairo size " + size + " enhanced font 'sans,10' background rgb 'white'\n";
    return "set terminal svg size " + size + " font 'sans,11' background rgb 'white'\n";
}

// Colours of the series (they repeat past the eighth), the frame and the labels.
const char* const style_lines =
    "set encoding utf8\n"
    "set linetype 1 lc rgb '#1f77b4' lw 2 pt 7\nset linetype 2 lc rgb '#ff7f0e' lw 2 pt 7\n"
    "set linetype 3 lc rgb '#2ca02c' lw 2 pt 7\nset linetype 4 lc rgb '#d62728' lw 2 pt 7\n"
    "set linetype 5 lc rgb '#9467bd' lw 2 pt 7\nset linetype 6 lc rgb '#8c564b' lw 2 pt 7\n"
    "set linetype 7 lc rgb '#e377c2' lw 2 pt 7\nset linetype 8 lc rgb '#7f7f7f' lw 2 pt 7\n"
    "set linetype cycle 8\nset border 3\nset tics nomirror\nset grid lc rgb '#dddddd'\n";

void append_data(std::string* s, const PlotData& d) {
    *s += "$data << EOD\n";
    for (int64_t p = 0; p < d.points; ++p) {
        append_number(s, d.xs ? d.xs[p] : double(p));
        for (int64_t k = 0; k < d.series; ++k) {
            *s += ' ';
            append_number(s, d.ys[p * d.series + k]);
        }
        *s += '\n';
    }
    *s += "EOD\n";
}

// The smallest gap between neighbouring x values (1 when there is none): a bar's room.
double bar_room(const PlotData& d) {
    double room = 0;
    for (int64_t p = 1; p < d.points; ++p) {
        double a = d.xs ? d.xs[p - 1] : double(p - 1), b = d.xs ? d.xs[p] : double(p);
        double gap = std::fabs(b - a);
        if (std::isfinite(gap) && gap > 0 && (room == 0 || gap < room)) room = gap;
    }
    return room > 0 ? room : 1;
}

// The plot command: the series are columns 2 to series + 1 of $data, each its own
// linetype; bars of one x stand side by side in 0.8 of the room.
void append_plot(std::string* s, const PlotOptions& o, const PlotData& d) {
    std::string last = std::to_string(d.series + 1);
    std::string key = d.series > 1 ? "title sprintf('%d', i-2)" : "notitle";
    if (d.series > 1) *s += "set key outside right top\n";
    if (o.kind == Kind::BAR) {
        std::string room, width;
        append_number(&room, bar_room(d));
        append_number(&width, 0.8 * bar_room(d) / double(d.series));
        *s += "set style fill solid 0.85 noborder\nset boxwidth " + width + " absolute\n";
        *s += "set offsets " + room + "/2.0, " + room + "/2.0, 0, 0\nset yrange [*<0:0<*]\n";
        *s += "plot for [i=2:" + last + "] $data using ($1+(i-2-(" + last + "-2)/2.0)*" + width +
              "):i with boxes lt (i-1) " + key + "\n";
        return;
    }
    std::string style = o.kind == Kind::LINE ? "lines" : "points ps 0.8";
    *s += "plot for [i=2:" + last + "] $data using 1:i with " + style + " lt (i-1) " + key + "\n";
}

// The whole script: one image, or a PNG followed by an SVG of the same plot.
std::string plot_script(const PlotOptions& o, const PlotData& d, bool both, Format format) {
    std::string s = terminal_line(both ? Format::PNG : format, o);
    s += style_lines;
    if (!o.title.empty()) s += "set title " + quoted(o.title) + " noenhanced\n";
    if (!o.xlabel.empty()) s += "set xlabel " + quoted(o.xlabel) + " noenhanced\n";
    if (!o.ylabel.empty()) s += "set ylabel " + quoted(o.ylabel) + " noenhanced\n";
    append_data(&s, d);
    append_plot(&s, o, d);
    if (both) s += "set output\n" + terminal_line(Format::SVG, o) + "replot\n";
    s += "set output\n";
    return s;
}

// ---- running gnuplot --------------------------------------------------------------

// Kills and reaps the child (a break, or a failure to talk to it).
void stop_child(pid_t pid) {
    kill(pid, SIGKILL);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Starts gnuplot reading its commands from `input`, given as the file /dev/stdin (read
// through a buffer: commands read from standard input itself are read a byte at a time),
// and writing the image to `output`; its error output is dropped. It takes the default
// disposition of the interrupt and pipe signals whatever this process blocks or ignores.
pid_t start_gnuplot(int input, int output) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char program[] = "gnuplot", defaults_switch[] = "--default-settings", commands[] = "/dev/stdin";
    char* argv[] = {program, defaults_switch, commands, nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, program, &actions, &attributes, argv, environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// While it lives, a write to a pipe whose reader has gone fails with EPIPE instead of
// ending the process; the signal such a write raised is taken back before the old mask
// returns.
class PipeSignalBlock {
public:
    PipeSignalBlock() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~PipeSignalBlock() {
        struct timespec now = {0, 0};
        while (sigtimedwait(&pipe_, nullptr, &now) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    PipeSignalBlock(const PipeSignalBlock&) = delete;
    PipeSignalBlock& operator=(const PipeSignalBlock&) = delete;

private:
    sigset_t pipe_, old_;
};

// Feeds the script and collects the image until gnuplot ends; an interrupt stops it.
// The write end (non-blocking, so that the image is read while the script is long) is
// closed here once everything is sent: *to_child is then -1.
int exchange(int* to_child, int from_child, const std::string& script, std::string* image) {
    size_t sent = 0;
    char buffer[65536];
    for (;;) {
        if (message_drain) message_drain();  // the session's break requests
        if (break_count) {
            break_count = 0;
            return BREAK;
        }
        struct pollfd fds[2] = {{from_child, POLLIN, 0}, {*to_child, POLLOUT, 0}};
        int n = poll(fds, *to_child >= 0 ? 2 : 1, 100);
        if (n < 0 && errno != EINTR) return INTERFACE_ERROR;
        if (n <= 0) continue;
        if (*to_child >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t w = write(*to_child, script.data() + sent, script.size() - sent);
            if (w < 0 && errno != EINTR && errno != EAGAIN) return INTERFACE_ERROR;
            if (w > 0) sent += size_t(w);
            if (sent == script.size()) {
                close(*to_child);
                *to_child = -1;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t r = read(from_child, buffer, sizeof buffer);
            if (r < 0 && errno != EINTR) return INTERFACE_ERROR;
            if (r == 0) return *to_child < 0 ? NO_ERROR : INTERFACE_ERROR;
            if (r > 0) image->append(buffer, size_t(r));
        }
    }
}

// Runs gnuplot over the script; its standard output is the image. interface error: it
// cannot be started or fails; break: an interrupt came first; ws full: no room for the
// image.
int run_gnuplot(const std::string& script, std::string* image) {
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0) return INTERFACE_ERROR;
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return INTERFACE_ERROR;
    }
    PipeSignalBlock no_pipe_signal;
    pid_t pid = start_gnuplot(input[0], output[1]);
    close(input[0]);
    close(output[1]);
    int to_child = input[1], error = INTERFACE_ERROR;
    if (pid >= 0 && fcntl(to_child, F_SETFL, O_NONBLOCK) == 0) {
        try {
            error = exchange(&to_child, output[0], script, image);
        } catch (const std::bad_alloc&) {
            error = WS_FULL;
        }
    }
    if (to_child >= 0) close(to_child);
    close(output[0]);
    if (pid < 0) return error;
    if (error) {
        stop_child(pid);
        return error;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) {  // the terminal's Ctrl-C reached it too
        break_count = 0;
        return BREAK;
    }
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !image->empty();
    return ok ? NO_ERROR : INTERFACE_ERROR;
}

// ---- files ------------------------------------------------------------------------

bool write_all(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += size_t(w);
    }
    return true;
}

// Writes the image to path whole or not at all: into a new file beside it, then renamed
// over it. false: the directory cannot be written, or the path is a directory.
bool write_image(const std::string& path, std::string_view image) {
    std::string scratch = path + ".XXXXXX";
    int fd = mkstemp(scratch.data());
    if (fd < 0) return false;
    bool ok = write_all(fd, image);
    ok = close(fd) == 0 && ok;
    mode_t mask = umask(0);  // a new file's permissions, as if opened for writing
    umask(mask);
    if (ok) chmod(scratch.c_str(), 0666 & ~mask);
    if (ok && rename(scratch.c_str(), path.c_str()) == 0) return true;
    unlink(scratch.c_str());
    return false;
}

// A new temporary file holding the image; its path, or empty when none can be made.
std::string write_temporary(std::string_view image) {
    const char* directory = std::getenv("TMPDIR");
    std::string path = std::string(directory && *directory ? directory : "/tmp") + "/zu-plot-XXXXXX.svg";
    int fd = mkstemps(path.data(), 4);
    if (fd < 0) return "";
    bool ok = write_all(fd, image);
    if (close(fd) != 0 || !ok) {
        unlink(path.c_str());
        return "";
    }
    return path;
}

// The length of the PNG at the start of a stream that holds a PNG and then an SVG: its
// signature and chunks (length, name, data, checksum) up to and with the IEND chunk.
size_t png_length(std::string_view stream) {
    size_t at = 8;
    while (at + 12 <= stream.size()) {
        auto byte = [&](size_t i) { return uint32_t(static_cast<unsigned char>(stream[at + i])); };
        uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        bool last = stream.substr(at + 4, 4) == "IEND";
        if (length > stream.size() - at - 12) break;  // a chunk cut short
        at += 12 + length;
        if (last) return at;
    }
    return stream.size();
}

// Draws and delivers one plot: to the notebook hook when one is set, to the named file,
// else to a temporary SVG file. The result is the path written, or an empty list.
Array* draw(const PlotOptions& o, const PlotData& d) {
    Format format = Format::SVG;
    if (!o.file.empty() && !format_of_file(o.file, &format)) return signal_error(DOMAIN_ERROR);
    bool both = plot_display != nullptr;
    std::string image;
    int error = run_gnuplot(plot_script(o, d, both, format), &image);
    if (error) return signal_error(error);
    std::string_view png, svg, file_image = image;
    if (both) {
        png = std::string_view(image).substr(0, png_length(image));
        svg = std::string_view(image).substr(png.size());
        file_image = format == Format::PNG ? png : svg;
    }
    std::string path = o.file;
    if (!path.empty() && !write_image(path, file_image)) return signal_error(INTERFACE_ERROR);
    if (both) plot_display(svg, png);
    else if (path.empty() && (path = write_temporary(image)).empty()) return signal_error(INTERFACE_ERROR);
    return path.empty() ? string_noun(0, "") : string_noun(int64_t(path.size()), path.data());
}

Array* plot(Array* x, Array* y) {
    if (!y) return nullptr;
    Mark mark = temp_mark();
    PlotOptions options;
    Array* xs = nullptr;
    if (x && x->type == CHAR) {
        if (!read_options(x, &options)) return keep_result(nullptr, mark);
    } else if (x && !(xs = plot_values(x))) {
        return keep_result(nullptr, mark);
    }
    Array* values = plot_values(y);
    PlotData data;
    if (!values || !layout_data(values, xs, &data)) return keep_result(nullptr, mark);
    try {
        return keep_result(draw(options, data), mark);
    } catch (const std::bad_alloc&) {  // the script of a very large plot
        return keep_result(signal_error(WS_FULL), mark);
    }
}

}  // namespace

// 15!:0 y: plots y (a list: one line; a table: one line per column; a two-row table: the
// first row against the second). domain error: y not numeric or nothing drawable; length
// error: y empty; rank error: y above rank 2; interface error: gnuplot missing or failing,
// or a file that cannot be written.
Array* plot_monad(Array* y, Array* self) { return plot(nullptr, y); }

// x 15!:0 y: the same with the options text x ("bar; title Sales; file sales.png"), or
// with the numeric list x as the x values of the points of y (length error: their
// numbers differ).
Array* plot_dyad(Array* x, Array* y, Array* self) {
    if (!x) return nullptr;
    return plot(x, y);
}

}  // namespace zu
