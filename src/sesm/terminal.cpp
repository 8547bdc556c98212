// sesm/terminal.cpp: the terminal side of the Session Manager: line editing and history
// (GNU readline when built with it), output conversion, and the external editor.
// The interpreter's text is OEM text: code page 437 with CR LF line ends.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <cwchar>
#include <fcntl.h>
#include <langinfo.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include "sesm/sesm.h"
#ifdef ZU_HAVE_READLINE
#include <readline/history.h>
#include <readline/readline.h>
#endif

namespace zu::sesm {

static bool utf8_terminal;
static bool locale_read;
static bool pending_cr;        // a CR ended the last output: its LF may start the next
static bool active;
static std::string history_path;
static void (*line_handler)(char*);

// A row wider than the terminal is folded at its last blank that fits, the rest indented
// by this many blanks, as array sessions fold numbers.
constexpr int FOLD_INDENT = 6;
static std::string held;       // the part of the current row not written yet
static int64_t held_columns;   // the columns it takes
static mbstate_t decoder;      // a UTF-8 character may arrive in two pokes
static std::string partial;    // its bytes so far

bool terminal_is_utf8() {
    if (!locale_read) {
        std::setlocale(LC_ALL, "");
        const char* set = nl_langinfo(CODESET);
        utf8_terminal = set && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0);
        std::setlocale(LC_NUMERIC, "C");
        locale_read = true;
    }
    return utf8_terminal;
}

std::string terminal_text(const uint8_t* text, size_t length, bool* cr) {
    std::string out;
    out.reserve(length + 8);
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = text[i];
        if (*cr) {
            *cr = false;
            if (c != '\n') out.push_back('\r');  // a lone CR stays
        }
        if (c == '\r') {
            *cr = true;
            continue;
        }
        out.push_back(char(c));
    }
    return out;
}

// The columns of a held text (no line feeds in it).
static int64_t columns_of(const std::string& text) {
    if (!utf8_terminal) return int64_t(text.size());
    mbstate_t state{};
    int64_t columns = 0;
    for (size_t i = 0; i < text.size();) {
        wchar_t w;
        size_t n = mbrtowc(&w, text.data() + i, text.size() - i, &state);
        if (n == 0 || n > text.size() - i) {
            ++columns;
            ++i;
            state = mbstate_t{};
            continue;
        }
        int width = wcwidth(w);
        columns += width < 0 ? 0 : width;
        i += n;
    }
    return columns;
}

// Writes the held row up to its last blank that leaves something before it (or, with
// none, all but its last character), then a line end and the indent for the rest.
static void fold_held(std::string& out, int64_t width) {
    int indent = width > 2 * FOLD_INDENT ? FOLD_INDENT : 0;
    while (held_columns > width) {
        size_t first = held.find_first_not_of(' ');
        size_t cut = held.rfind(' ');
        while (cut != std::string::npos && cut > first && columns_of(held.substr(0, cut)) > width)
            cut = cut ? held.rfind(' ', cut - 1) : std::string::npos;
        std::string rest;
        if (cut != std::string::npos && first != std::string::npos && cut > first) {
            size_t end = cut;
            while (end > 0 && held[end - 1] == ' ') --end;
            out.append(held, 0, end);
            rest = held.substr(cut + 1);
        } else {
            size_t last = held.size() - 1;  // the last character: its first byte
            while (last > 0 && (uint8_t(held[last]) & 0xC0) == 0x80) --last;
            out.append(held, 0, last);
            rest = held.substr(last);
        }
        out.push_back('\n');
        held = std::string(size_t(indent), ' ') + rest;
        held_columns = columns_of(held);
        if (int64_t(rest.size()) == 0) break;
    }
}

// The text with rows wider than the terminal folded; the end of an unfinished row is held.
static std::string folded(const std::string& text) {
    int64_t width = terminal_columns();
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            out += held;
            out.push_back('\n');
            held.clear();
            held_columns = 0;
            continue;
        }
        held.push_back(c);
        if (!utf8_terminal || uint8_t(c) < 0x80) {
            held_columns += uint8_t(c) >= 0x20 || !utf8_terminal ? 1 : 0;
        } else {
            partial.push_back(c);
            wchar_t w;
            size_t n = mbrtowc(&w, &c, 1, &decoder);
            if (n == size_t(-2)) continue;  // more bytes to come
            if (n == size_t(-1)) {
                decoder = mbstate_t{};
                held_columns += int64_t(partial.size());
            } else {
                int cw = wcwidth(w);
                held_columns += cw < 0 ? 0 : cw;
            }
            partial.clear();
        }
        if (width > 0 && held_columns > width) fold_held(out, width);
    }
    return out;
}

static void write_out(const std::string& out) {
    if (out.empty()) return;
#ifdef ZU_HAVE_READLINE
    if (active) rl_clear_visible_line();
#endif
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
#ifdef ZU_HAVE_READLINE
    if (active) rl_forced_update_display();
#endif
}

void show_output(const uint8_t* text, size_t length) {
    write_out(folded(terminal_text(text, length, &pending_cr)));
}

void finish_output() {
    std::string out;
    out.swap(held);
    held_columns = 0;
    if (pending_cr) out.push_back('\r');
    pending_cr = false;
    write_out(out);
}

int terminal_columns() {
    winsize w{};
    return ioctl(1, TIOCGWINSZ, &w) == 0 ? w.ws_col : 0;
}
int terminal_lines() {
    winsize w{};
    return ioctl(1, TIOCGWINSZ, &w) == 0 ? w.ws_row : 0;
}

static std::string home_directory() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (passwd* p = getpwuid(getuid()); p && p->pw_dir) return p->pw_dir;
    return "";
}

#ifdef ZU_HAVE_READLINE
static char** complete(const char* text, int start, int end);
#endif

void open_terminal() {
    terminal_is_utf8();
    std::string home = home_directory();
    if (!home.empty()) history_path = home + "/.zu_history";
#ifdef ZU_HAVE_READLINE
    rl_catch_signals = 0;  // Ctrl-C is the session's: see the main loop
    rl_readline_name = "zu";
    rl_attempted_completion_function = complete;
    // Names are letters, digits and _; every other character ends the word completed.
    rl_completer_word_break_characters = const_cast<char*>(" \t\n'\"()[]{}+-*%=<>!@#$^&|~;:,.?/\\`");
    rl_variable_bind("enable-bracketed-paste", "on");
    using_history();
    if (!history_path.empty()) read_history(history_path.c_str());
#endif
}

void close_terminal() {
    end_input();
#ifdef ZU_HAVE_READLINE
    if (!history_path.empty()) history_truncate_file(history_path.c_str(), 1000);
#endif
    std::fflush(stdout);
}

void remember(const char* line) {
#ifdef ZU_HAVE_READLINE
    if (!*line) return;
    HIST_ENTRY* last = history_length > 0 ? history_get(history_base + history_length - 1) : nullptr;
    if (last && std::strcmp(last->line, line) == 0) return;
    add_history(line);
    if (history_path.empty()) return;
    int d = open(history_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (d >= 0) close(d);
    append_history(1, history_path.c_str());
#endif
}

bool input_active() { return active; }

#ifdef ZU_HAVE_READLINE
// Tab: inside a quoted text, file names; elsewhere the names the interpreter has defined.
static std::vector<std::string> candidates;
static char* next_candidate(const char*, int state) {
    static size_t at;
    if (state == 0) at = 0;
    return at < candidates.size() ? strdup(candidates[at++].c_str()) : nullptr;
}

static char** complete(const char* text, int start, int) {
    int quotes = 0;
    for (int i = 0; i < start; ++i) quotes += rl_line_buffer[i] == '\'';
    if (quotes % 2) return nullptr;  // readline's own file-name completion
    rl_attempted_completion_over = 1;
    candidates = defined_names(text);
    return rl_completion_matches(text, next_candidate);
}
#endif

void suspend_terminal() {
    finish_output();
#ifdef ZU_HAVE_READLINE
    if (active) (*rl_deprep_term_function)();
#endif
    std::fflush(stdout);
    struct sigaction standard{}, previous{};
    standard.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &standard, &previous);
    raise(SIGTSTP);  // stopped here until continued
    sigaction(SIGTSTP, &previous, nullptr);
#ifdef ZU_HAVE_READLINE
    if (active) {
        (*rl_prep_term_function)(1);
        rl_forced_update_display();
    }
#endif
}

#ifdef ZU_HAVE_READLINE
void begin_input(const std::string& prompt, void (*on_line)(char*)) {
    if (active) return;
    line_handler = on_line;
    active = true;
    rl_callback_handler_install(prompt.c_str(), [](char* line) {
        // Readline has put the terminal back; the line (or null) is the caller's now.
        rl_callback_handler_remove();
        active = false;
        line_handler(line);
    });
}

void end_input() {
    if (!active) return;
    rl_callback_handler_remove();
    active = false;
}

void read_input() {
    if (active) rl_callback_read_char();
}

void clear_input() {
    if (!active) return;
    std::fputs("^C\n", stdout);
    rl_replace_line("", 0);
    rl_on_new_line();
    rl_redisplay();
}
#else
static std::string typed;
static std::string shown_prompt;

void begin_input(const std::string& prompt, void (*on_line)(char*)) {
    if (active) return;
    line_handler = on_line;
    active = true;
    shown_prompt = prompt;
    std::fputs(prompt.c_str(), stdout);
    std::fflush(stdout);
}

void end_input() { active = false; }

void read_input() {
    char buffer[512];
    ssize_t n = read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) {
        active = false;
        line_handler(nullptr);
        return;
    }
    typed.append(buffer, size_t(n));
    size_t end = typed.find('\n');
    if (end == std::string::npos) return;
    std::string line = typed.substr(0, end);
    typed.erase(0, end + 1);
    active = false;
    line_handler(strdup(line.c_str()));
}

void clear_input() {
    typed.clear();
    std::fputs("\n", stdout);
    std::fputs(shown_prompt.c_str(), stdout);
    std::fflush(stdout);
}
#endif

// ---- the editor ------------------------------------------------------------------------
bool edit_text(const std::string& text, std::string* edited) {
    const char* directory = std::getenv("TMPDIR");
    std::string path = std::string(directory && *directory ? directory : "/tmp") + "/zu-edit-XXXXXX";
    int d = mkstemp(path.data());
    if (d < 0) return false;
    bool written = write(d, text.data(), text.size()) == ssize_t(text.size());
    close(d);
    const char* editor = std::getenv("VISUAL");
    if (!editor || !*editor) editor = std::getenv("EDITOR");
    if (!editor || !*editor) editor = "vi";
    bool ok = false;
    if (written) {
        std::fflush(stdout);
        struct sigaction ignore{}, previous{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGINT, &ignore, &previous);  // the editor has the keyboard meanwhile
        pid_t child = fork();
        if (child == 0) {
            signal(SIGINT, SIG_DFL);
            std::string command = std::string(editor) + " \"$1\"";
            execl("/bin/sh", "sh", "-c", command.c_str(), "sh", path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (child > 0) {
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        sigaction(SIGINT, &previous, nullptr);
    }
    if (ok) {
        edited->clear();
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) ok = false;
        else {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) edited->append(buffer, n);
            std::fclose(f);
            // Editors end the file with a line feed; a text without one gets none back.
            if ((text.empty() || text.back() != '\n') && !edited->empty() && edited->back() == '\n')
                edited->pop_back();
        }
    }
    unlink(path.c_str());
    return ok;
}

}  // namespace zu::sesm
