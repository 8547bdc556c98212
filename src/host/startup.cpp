// host/startup.cpp: start-up initialisation: start time, mode, the command line, the
// interrupt handler, the permanent constants, the banner and the start-up script.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "atomic/atomic.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/memory.h"
#include "display/display.h"
#include "display/linear.h"
#include "exec/parser.h"
#include "foreign/files.h"
#include "foreign/foreign.h"
#include "host/host.h"
#include "host/primitives.h"
#include "host/script.h"
#include "host/session.h"
#include "verbs/search.h"
#include "verbs/select.h"

namespace zu {

double start_time;
bool session_entry;
bool script_entry;
int script_argument_count;
char** script_arguments;
const char* script_name = "";
const char* const banner_text = "Zu 1.0  array language interpreter";

// The second line of the session's banner.
static const char banner_hint[] = "Type )help for help, )off or Ctrl-D to leave.\n";

// "profile.zus" in the current directory runs as a script with display on; one that is
// there but cannot be read (a directory, no permission) is reported like any script.
static void run_profile() {
    struct stat status;
    if (stat("profile.zus", &status) != 0 && errno == ENOENT) return;
    Mark m = temp_mark();
    Array* name = string_noun(11, "profile.zus");
    Array* box = name ? new_array(BOXED, 1, 0, nullptr) : nullptr;
    if (box) {
        box_atoms(box)[0] = name;
        script_shown(box, nullptr);
    }
    clear_error();
    pop_to(m);
}

static void on_interrupt(int) {
    break_count = break_count + 1;
    std::signal(SIGINT, on_interrupt);
}

// The services of the foreign conjunction that the host provides.
constexpr uint8_t U = UNBOUNDED;
static const ServiceRow host_services[] = {
    {0, 2, VERB, script_shown, script_shown_log, 0, 0, 0},
    {0, 3, VERB, script_quiet, script_quiet_log, 0, 0, 0},
    {0, 4, VERB, text_shown, text_shown_log, 1, 0, 1},
    {0, 5, VERB, text_quiet, text_quiet_log, 1, 0, 1},
    {0, 55, VERB, end_session, nullptr, U, 0, 0},
    {11, 0, VERB, session_query, nullptr, U, 0, 0},
    {11, 1, VERB, session_edit, nullptr, U, 0, 0},
    {12, 0, VERB, script_argument_list, nullptr, U, 0, 0},
    {12, 1, VERB, script_name_text, nullptr, U, 0, 0},
    {12, 2, VERB, exit_with_status, nullptr, U, 0, 0},
};

void connect_layers() {
    connect_reports();
    boxed_match = match;
    positions_of_ones_hook = positions_of_ones;
    keyboard_line = read_input_line;
    primitive_rows = primitive_table;
    host_service_rows = host_services;
    host_service_count = int(std::size(host_services));
}

bool initialise(int argc, char** argv) {
    connect_layers();
    start_time = double(std::clock() * 100 / CLOCKS_PER_SEC) / 100.0;
    output_state.session_log = nullptr;
    output_state.session_mode = session_entry;
    build_primitive_map();
    bool constants_made = make_constants();  // messages first, so errors below are reported
    if (argc > 2) {
        signal_error(LENGTH_ERROR);
        return false;
    }
    if (argc == 2 && argv[1][0] == '/') {
        if (std::strcmp(argv[1], "/s") != 0) {
            signal_error(DOMAIN_ERROR);
            return false;
        }
        output_state.session_mode = false;
    }
    std::signal(SIGINT, on_interrupt);
    if (!constants_made || !init_display()) return false;
    pop_to(0);  // the constants are permanent; nothing else of start-up stays
    if (!script_entry && (output_state.session_mode || isatty(0))) {
        write_text(banner_text);
        write_text("\n");
        if (output_state.session_mode) write_text(banner_hint);
        write_text("\n");
    } else {
        output_state.prompt = "";
    }
    run_profile();
    return true;
}

// ---- UTF-8 output ----------------------------------------------------------------------

// The locale's character set is UTF-8 (read from the environment as setlocale would, so
// that the interpreter's own locale, which formats numbers, stays "C").
static bool locale_is_utf8() {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : names) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        return strcasestr(v, "UTF-8") || strcasestr(v, "utf8");
    }
    return false;
}

void choose_utf8_output(bool asked) {
    const char* v = std::getenv("ZU_UTF8");
    if (v && *v) display_settings.utf8 = std::strcmp(v, "0") != 0;
    else display_settings.utf8 = asked || (isatty(1) && locale_is_utf8());
}

// ---- 12!:n ---------------------------------------------------------------------------

// 12!:0 y: the words after the script's name on the command line, each a boxed string;
// an empty list in the session and for standard input. Any y.
Array* script_argument_list(Array* y, Array* self) {
    if (!y) return nullptr;
    Mark m = temp_mark();
    Array* r = new_array(BOXED, script_argument_count, 1, nullptr);
    if (!r) return nullptr;
    for (int i = 0; i < script_argument_count; ++i) {
        Array* word = string_noun(int64_t(std::strlen(script_arguments[i])), script_arguments[i]);
        if (!word) return keep_result(nullptr, m);
        box_atoms(r)[i] = word;
    }
    return keep_result(r, m);
}

// 12!:1 y: the script's name as given on the command line; '' when there is none. Any y.
Array* script_name_text(Array* y, Array* self) {
    if (!y) return nullptr;
    return string_noun(int64_t(std::strlen(script_name)), script_name);
}

// 12!:2 y: ends the interpreter (the log closed, the session ended) with exit status y.
// domain error: y not an integer from 0 to 255; rank error: y not a scalar.
Array* exit_with_status(Array* y, Array* self) {
    if (!y) return nullptr;
    if (!(y->type & (BOOL | INT | FLOAT))) return signal_error(DOMAIN_ERROR);
    if (y->rank != 0) return signal_error(RANK_ERROR);
    Array* n = to_int(y);
    if (!n) return nullptr;
    int32_t status = int_atoms(n)[0];
    if (status < 0 || status > 255) return signal_error(DOMAIN_ERROR);
    end_interpreter_with(status);
}

}  // namespace zu
