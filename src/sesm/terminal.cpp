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
static bool pending_cr;        // a CR ended the last output: its LF may start the next
static bool active;
static std::string history_path;
static void (*line_handler)(char*);

// Code page 437 0xB0 to 0xDF: shades, box drawing and blocks.
static const uint16_t box_drawing[48] = {
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
};

std::string terminal_text(const uint8_t* text, size_t length, bool utf8, bool* cr) {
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
        if (utf8 && c >= 0xB0 && c <= 0xDF) {
            uint16_t u = box_drawing[c - 0xB0];  // all three-byte sequences
            out.push_back(char(0xE0 | (u >> 12)));
            out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(char(0x80 | (u & 0x3F)));
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}

void show_output(const uint8_t* text, size_t length) {
    std::string out = terminal_text(text, length, utf8_terminal, &pending_cr);
#ifdef ZU_HAVE_READLINE
    if (active) rl_clear_visible_line();
#endif
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
#ifdef ZU_HAVE_READLINE
    if (active) rl_forced_update_display();
#endif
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

void open_terminal() {
    std::setlocale(LC_ALL, "");
    const char* set = nl_langinfo(CODESET);
    utf8_terminal = set && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0);
    std::setlocale(LC_NUMERIC, "C");
    std::string home = home_directory();
    if (!home.empty()) history_path = home + "/.zu_history";
#ifdef ZU_HAVE_READLINE
    rl_catch_signals = 0;  // Ctrl-C is the session's: see the main loop
    rl_readline_name = "zu";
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
