// main.cpp: the zu command. On a terminal, without a script, it opens the terminal session
// (the Session Manager, which starts this program's windowed entry as its interpreter);
// otherwise it initialises the interpreter and runs the line loop over a script, the
// sentences of -e, or standard input. Exit status: 0 when every line succeeded, 1 when a
// line failed, 2 for a bad command line (or a script that cannot be opened).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "core/errors.h"
#include "host/host.h"
#include "host/session.h"
#include "kernel/kernel_json.h"
#include "sesm/sesm.h"

static const char usage_text[] =
    "Usage: zu [OPTION]... [FILE [ARG]...]\n"
    "       zu /s\n"
    "Runs the Zu interpreter. On a terminal zu opens an interactive session with line\n"
    "editing and history (kept in ~/.zu_history); with standard input piped, or with /s,\n"
    "it reads lines from standard input and writes their results to standard output.\n"
    "\n"
    "  FILE [ARG]...  run the script FILE as piped input is run, then exit; 12!:0 '' gives\n"
    "                 the ARGs as boxed strings; a first line beginning with #! is skipped\n"
    "  -e SENTENCE    run SENTENCE and exit (repeatable; run in order); the words after\n"
    "                 the options are the ARGs\n"
    "  -              read the script from standard input, even on a terminal\n"
    "  --             the next word is FILE, even if it begins with - or /\n"
    "  /s             session mode off: read standard input even on a terminal\n"
    "  --utf8         write boxes and text as UTF-8 even when output is not a terminal\n"
    "  -h, --help     show this text and exit\n"
    "  --version      show the version and exit\n"
    "  --install-kernel  install the Jupyter kernel (zu-kernel) for this user and exit\n"
    "\n"
    "Exit status: 0 when every line succeeded, 1 when a line failed (the script still runs\n"
    "to its end, and standard error gets 'zu: FILE:LINE: message'), 2 for a bad command\n"
    "line. 12!:2 N ends the interpreter with status N.\n"
    "\n"
    "Environment: ZU_UTF8=1 writes UTF-8 as --utf8 does, ZU_UTF8=0 code page 437 bytes;\n"
    "unset, output is UTF-8 when it goes to a terminal whose locale is UTF-8.\n"
    "VISUAL or EDITOR names the editor of )edit in the session.\n"
    "ZU_THREADS=N uses N threads for large arrays (default: the processors available).\n"
    "\n"
    "In the session: )help shows the keys and the commands; Ctrl-C interrupts a running\n"
    "line (\"break\") or clears the line being typed; Ctrl-D at an empty prompt, or )off,\n"
    "ends the session.\n"
    "\n"
    "A definition may span lines: f =: 3 : 0, then its body one sentence a line, then a\n"
    "line holding only ). Data services (CSV, numbers in ordinary text, .npy files,\n"
    "mapped arrays) are 13!:n; see docs/data.md.\n"
    "\n"
    "The manual is in the docs/ folder of the sources and in the man page (man zu).\n";

namespace {

// What the command line asks for.
struct CommandLine {
    bool standard_input = false;  // /s or -: the line loop over standard input
    bool named_input = false;     // -: standard input is the script "-"
    bool utf8 = false;            // --utf8
    const char* file = nullptr;   // the script
    int sentences = 0;            // -e SENTENCE, at argv[sentence_at[i]]
    int* sentence_at = nullptr;
    int rest = 0;                 // the first ARG
};

}  // namespace

static bool is_file(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && !S_ISDIR(status.st_mode);
}

static int bad_command_line(const char* what, const char* word) {
    std::fprintf(stderr, "zu: %s%s\nTry 'zu --help' for more information.\n", what, word);
    return 2;
}

// The command line read into c; 0 when it is good, else the exit status (after its message).
// A word that begins with / is the switch /s, a script when it names a file, and else the
// switch refused with "domain error"; /s takes no other words ("length error").
static int read_command_line(int argc, char** argv, CommandLine* c) {
    static int sentence_at[4096];
    c->sentence_at = sentence_at;
    int i = 1;
    for (; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "-e") == 0) {
            if (i + 1 >= argc) return bad_command_line("-e needs a sentence", "");
            if (c->sentences == int(std::size(sentence_at))) return bad_command_line("too many -e", "");
            sentence_at[c->sentences++] = ++i;
        } else if (std::strcmp(a, "--utf8") == 0) {
            c->utf8 = true;
        } else if (std::strcmp(a, "-") == 0) {
            c->standard_input = c->named_input = true;
            ++i;
            break;
        } else if (std::strcmp(a, "--") == 0) {
            ++i;
            break;
        } else if (std::strcmp(a, "/s") == 0) {
            if (argc > 2) {
                zu::signal_error(zu::LENGTH_ERROR);
                return 2;
            }
            c->standard_input = true;
        } else if (a[0] == '/' && !is_file(a)) {
            zu::signal_error(zu::DOMAIN_ERROR);
            return 2;
        } else if (a[0] == '-' && a[1]) {
            return bad_command_line("unknown option ", a);
        } else {
            break;
        }
    }
    if (!c->sentences && !c->named_input && i < argc) c->file = argv[i++];
    c->rest = i;
    return 0;
}

// Runs the script, the sentences or standard input after start-up; the exit status.
static int run(int argc, char** argv, const CommandLine& c) {
    zu::script_argument_count = argc - c.rest;
    zu::script_arguments = argv + c.rest;
    FILE* source = stdin;
    if (c.file) {
        source = std::fopen(c.file, "rb");
        struct stat status;
        int problem = !source ? errno : fstat(fileno(source), &status) == 0 && S_ISDIR(status.st_mode) ? EISDIR : 0;
        if (problem) {
            if (source) std::fclose(source);
            std::fprintf(stderr, "zu: %s: interface error (%s)\n", c.file, std::strerror(problem));
            return 2;
        }
        zu::script_name = c.file;
    } else if (c.named_input) {
        zu::script_name = "-";
    }
    zu::script_entry = c.file || c.sentences || c.named_input;
    zu::choose_utf8_output(c.utf8);
    char* arguments[] = {argv[0], nullptr};
    bool started = zu::initialise(1, arguments);
    zu::clear_error();
    if (!started) {
        zu::flush_standard_output();
        return 1;
    }
    int64_t failed = 0;
    if (c.sentences) {
        for (int k = 0; k < c.sentences; ++k) {
            const char* sentence = argv[c.sentence_at[k]];
            if (!zu::run_input_line(int64_t(std::strlen(sentence)), sentence)) {
                ++failed;
                int64_t length;
                const char* text = zu::message_text(zu::output_state.reported_error, &length);
                zu::flush_standard_output();
                std::fprintf(stderr, "zu: -e:%d: %.*s\n", k + 1, int(length), text);
            }
        }
        zu::flush_standard_output();
    } else {
        failed = zu::run_lines(source, zu::script_entry ? zu::script_name : nullptr);
    }
    if (source != stdin) std::fclose(source);
    return failed ? 1 : 0;
}

int main(int argc, char** argv) {
    zu::connect_layers();  // a bad command line is reported before start-up
    if (argc >= 2 && std::strcmp(argv[1], zu::WINDOWED_ENTRY_SWITCH) == 0) {
        int descriptor = -1;
        if (argc == 3) {
            char* end = nullptr;
            long d = std::strtol(argv[2], &end, 10);
            if (end && !*end && d >= 0 && d < 65536) descriptor = int(d);
        }
        return zu::windowed_entry(descriptor);
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("zu " ZU_VERSION_TEXT);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--install-kernel") == 0) {
        std::string problem, directory = zu::kernel::install_user_kernel(&problem);
        if (directory.empty()) return std::fprintf(stderr, "zu: %s\n", problem.c_str()), 1;
        std::printf("installed the Zu kernel in %s\n", directory.c_str());
        return 0;
    }
    CommandLine c;
    if (int status = read_command_line(argc, argv, &c)) {
        zu::flush_standard_output();
        return status;
    }
    bool terminal = isatty(0) && isatty(1);
    if (terminal && !c.standard_input && !c.file && !c.sentences && c.rest == argc)
        return zu::sesm::sesm_main(argc, argv);
    return run(argc, argv, c);
}
