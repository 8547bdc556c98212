// tests/runner/runner.cpp: the transcript runner. Runs one .zt file in one interpreter:
// each input line (three blanks, then the line) is run as the line loop runs it, its
// output is captured and compared byte for byte with the expected lines that follow it,
// and the bytes that no name holds must be the same before and after the line.
//
// Format: a line starting with '#' is a comment; a line starting with three blanks is an
// input; every other line (an empty one included) up to the next input or comment is an
// expected output line, trailing blanks included. A line beginning with three blanks is
// also taken as output when the interpreter wrote exactly that line at that place. The input is the bytes after the three
// blanks up to the line's line feed, control bytes and all; a carriage return before
// the line feed stays part of the input.
//
// A line that crashes, aborts, ends the process or runs longer than two minutes is
// reported with its line number and fails the file.
//
// A Markdown file (a name ending in ".md") is a page of the manual: the lines of its
// fenced blocks opened with "```zu" are read as one transcript, in order, and each closing
// fence ends the case before it; every other line of the page is left out. A page without
// such blocks passes with no cases.
//
// An input line after the comment "# output varies" has output that cannot be fixed (a
// time, a size): it must have as many lines as expected, and each line must match its
// expected line, where the character "⋯" (U+22EF, three dots at mid height) stands for any
// run of characters.
//
// Usage: zu_transcript [--here] [--name NAME] FILE
//   the file runs in a fresh directory made under the current one, removed afterwards,
//   so that the files its lines write go nowhere else;
//   --here     run in the current directory instead
//   --name     the name used in reports (default: FILE as given)
#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "core/errors.h"
#include "core/memory.h"
#include "exec/lines.h"
#include "host/host.h"

namespace {

bool is_comment(const std::string& line) { return !line.empty() && line[0] == '#'; }
bool is_input(const std::string& line) { return line.compare(0, 3, "   ") == 0; }

struct Case {
    int line_number;                  // of the input line in the file
    std::string input;                // bytes after the three blanks
    std::vector<std::string> output;  // the expected lines
};

std::string captured;  // output of the line being run

void capture(int kind, int64_t length, const char* bytes) {
    if (length > 0) captured.append(bytes, size_t(length));
}

// Where the run is, for the report of a crash or of an exit from inside a line.
const char* report_name = "";
const Case* running = nullptr;
bool finished = false;
std::string scratch_path;  // the scratch directory, when the run made one

// Shows a text with control bytes escaped, so that reports stay on their lines.
std::string visible(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 32 || c == 127) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", c);
            out += code;
        } else {
            out += char(c);
        }
    }
    return out;
}

// The lines of an output text; a last line without a line feed is shown with a marker.
std::vector<std::string> lines_of(const std::string& text, bool* unterminated) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            *unterminated = true;
            return lines;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    *unterminated = false;
    return lines;
}

void show_lines(const char* heading, const std::vector<std::string>& lines, bool unterminated) {
    std::printf("  %s (%zu line%s):\n", heading, lines.size(), lines.size() == 1 ? "" : "s");
    for (size_t i = 0; i < lines.size(); ++i) {
        bool last = i + 1 == lines.size();
        std::printf("    |%s|%s\n", visible(lines[i]).c_str(), last && unterminated ? " (no line end)" : "");
    }
}

// The report of a line that ended the process: a fault, an abort (zu_assert), or an
// exit the interpreter asked for. Only async-signal-safe calls.
void write_error(const char* text) {
    ssize_t ignored = write(2, text, std::strlen(text));
    (void)ignored;
}

void report_interruption(const char* what) {
    write_error(report_name);
    if (running) {
        char number[24];
        std::snprintf(number, sizeof number, ":%d: ", running->line_number);
        write_error(number);
    } else {
        write_error(": ");
    }
    write_error(what);
    if (running) {
        write_error(" while running:    ");
        write_error(running->input.c_str());
    }
    write_error("\n");
}

struct sigaction previous_actions[32];

// A line that runs this long is taken to hang.
constexpr unsigned LINE_SECONDS = 120;

void on_alarm(int) {
    report_interruption("timed out");
    _exit(1);
}

void on_fatal_signal(int signal_number) {
    report_interruption(signal_number == SIGABRT ? "aborted" : "crashed");
    // Hand the signal to whoever had it (a sanitizer's report, or the default action).
    sigaction(signal_number, &previous_actions[signal_number], nullptr);
    if (signal_number == SIGABRT) raise(signal_number);
    // A fault repeats when the faulting instruction runs again, now with the old handler.
    else if (signal_number != SIGSEGV && signal_number != SIGBUS && signal_number != SIGFPE &&
             signal_number != SIGILL)
        raise(signal_number);
}

void install_fatal_handlers() {
    for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction action {};
        action.sa_handler = on_fatal_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_NODEFER;
        sigaction(signal_number, &action, &previous_actions[signal_number]);
    }
    std::signal(SIGALRM, on_alarm);
}

// An exit from inside the interpreter (a line ending in byte 0xFE, the exit service)
// would end the run with status 0 and skip the remaining cases: count it as a failure.
void remove_scratch_directory() {
    if (scratch_path.empty()) return;
    std::error_code ignored;
    if (chdir("..") == 0) std::filesystem::remove_all(scratch_path, ignored);
    scratch_path.clear();
}

void on_process_exit() {
    if (finished) return;
    std::fflush(stdout);
    report_interruption("the interpreter ended the process");
    remove_scratch_directory();
    std::printf("0 passed, 1 failed\n");
    std::fflush(stdout);
    _exit(1);
}

struct Line {
    int number;
    std::string text;
};

// The comment that marks the next case's output as variable, and the wildcard in it.
const std::string VARIES_MARK = "# output varies";
const std::string WILDCARD = "\u22ef";

bool is_markdown(const std::string& path) {
    return path.size() >= 3 && path.compare(path.size() - 3, 3, ".md") == 0;
}

// Whether a line of a page is a fence, and whether it opens a block of transcript.
bool is_fence(const std::string& line) { return line.compare(0, 3, "```") == 0; }
bool opens_transcript(const std::string& line) {
    size_t end = line.find_last_not_of(" \t\r");
    return end != std::string::npos && line.substr(0, end + 1) == "```zu";
}

// The transcript of a page: the lines of its ```zu blocks; a closing fence becomes an
// empty comment, so that the last case of a block ends there.
std::vector<Line> transcript_of_page(const std::vector<Line>& page) {
    std::vector<Line> lines;
    enum { TEXT, TRANSCRIPT, OTHER_BLOCK } state = TEXT;
    for (const Line& line : page) {
        if (state == TEXT) {
            if (is_fence(line.text)) state = opens_transcript(line.text) ? TRANSCRIPT : OTHER_BLOCK;
        } else if (is_fence(line.text)) {
            if (state == TRANSCRIPT) lines.push_back(Line{line.number, "#"});
            state = TEXT;
        } else if (state == TRANSCRIPT) {
            lines.push_back(line);
        }
    }
    return lines;
}

// An output line against its expected line with wildcards: each piece between wildcards
// is found in order, the first at the start and the last at the end.
bool matches_with_wildcards(const std::string& actual, const std::string& expected) {
    std::vector<std::string> pieces;
    size_t at = 0;
    for (;;) {
        size_t next = expected.find(WILDCARD, at);
        pieces.push_back(expected.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
        at = next + WILDCARD.size();
    }
    if (pieces.size() == 1) return actual == expected;
    const std::string& first = pieces.front();
    const std::string& last = pieces.back();
    if (actual.compare(0, first.size(), first) != 0) return false;
    size_t from = first.size();
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
        size_t found = actual.find(pieces[i], from);
        if (found == std::string::npos) return false;
        from = found + pieces[i].size();
    }
    return actual.size() >= from + last.size() && actual.compare(actual.size() - last.size(), last.size(), last) == 0;
}

bool read_lines(const std::string& path, std::vector<Line>* lines, std::string* problem) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *problem = "cannot open the file";
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t at = 0;
    int line_number = 0;
    bool any_input = false;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        size_t stop = end == std::string::npos ? text.size() : end;
        lines->push_back(Line{++line_number, text.substr(at, stop - at)});
        at = end == std::string::npos ? text.size() : end + 1;
    }
    if (is_markdown(path)) {
        *lines = transcript_of_page(*lines);
        return true;
    }
    for (const Line& line : *lines)
        if (is_input(line.text)) any_input = true;
    if (!any_input) {
        *problem = "no input lines";
        return false;
    }
    return true;
}

// Makes a fresh directory under the current one and moves into it; empty on failure.
std::string enter_scratch_directory() {
    char name[] = "zt-XXXXXX";
    if (!mkdtemp(name)) return "";
    std::string path = std::filesystem::absolute(name).string();
    if (chdir(path.c_str()) != 0) return "";
    return path;
}

// The lines a definition reads after its first line are the input lines that follow
// it, as typed in the session; a comment or an output line ends them.
struct TranscriptLines {
    const std::vector<Line>* lines;
    size_t at;  // the last line taken
};
zu::Array* next_transcript_line(void* state) {
    TranscriptLines* t = static_cast<TranscriptLines*>(state);
    if (t->at + 1 >= t->lines->size() || !is_input((*t->lines)[t->at + 1].text)) return nullptr;
    const std::string& text = (*t->lines)[++t->at].text;
    return zu::accept_line(false, int64_t(text.size() - 3), text.data() + 3);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // reports reach the log even if a line crashes
    bool scratch = true;
    std::string name, path;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--here") scratch = false;
        else if (a == "--scratch") scratch = true;
        else if (a == "--name" && i + 1 < argc) name = argv[++i];
        else if (path.empty() && !a.empty() && a[0] != '-') path = a;
        else {
            std::fprintf(stderr, "usage: zu_transcript [--here] [--name NAME] FILE\n");
            return 2;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: zu_transcript [--here] [--name NAME] FILE\n");
        return 2;
    }
    if (name.empty()) name = path;
    report_name = name.c_str();

    std::vector<Line> lines;
    std::string problem;
    if (!read_lines(path, &lines, &problem)) {
        std::printf("%s: %s\n0 passed, 1 failed\n", name.c_str(), problem.c_str());
        return 1;
    }

    // The interpreter runs as with piped input: no banner, an empty prompt, and a
    // keyboard read that meets the end of input, whatever the runner's own standard input.
    int null_input = open("/dev/null", O_RDONLY);
    if (null_input >= 0) {
        dup2(null_input, 0);
        close(null_input);
    }
    if (scratch && (scratch_path = enter_scratch_directory()).empty()) {
        std::printf("%s: cannot make a scratch directory\n0 passed, 1 failed\n", name.c_str());
        return 1;
    }

    install_fatal_handlers();
    std::atexit(on_process_exit);
    zu::output_state.capture = capture;
    char program[] = "zu";
    char* arguments[] = {program, nullptr};
    if (!zu::initialise(1, arguments)) {
        finished = true;
        std::printf("%s: start-up failed: %s\n0 passed, 1 failed\n", name.c_str(), visible(captured).c_str());
        return 1;
    }

    // The expected output of an input line is the run of lines after it up to the next
    // comment or input line; a line that begins with three blanks still counts as output
    // when the interpreter wrote that very line at that place (a right-aligned table).
    int passed = 0, failed = 0;
    bool varies = false;  // the next case's output is matched with wildcards
    size_t i = 0;
    while (i < lines.size()) {
        const std::string& text = lines[i].text;
        if (is_comment(text) || text.empty()) {
            if (is_comment(text)) varies = text == VARIES_MARK;
            ++i;
            continue;
        }
        if (!is_input(text)) {
            std::printf("%s:%d: FAILED: output with no input line before it: %s\n", name.c_str(),
                        lines[i].number, visible(text).c_str());
            ++failed;
            ++i;
            continue;
        }
        Case c{lines[i].number, text.substr(3), {}};
        captured.clear();
        running = &c;
        int64_t before = zu::unheld_bytes();
        alarm(LINE_SECONDS);
        TranscriptLines following{&lines, i};
        zu::LineSource source{next_transcript_line, &following};
        {
            zu::LineSourceScope scope(&source);
            zu::run_input_line(int64_t(c.input.size()), c.input.data());
        }
        alarm(0);
        i = following.at;  // past the lines a definition took
        int64_t after = zu::unheld_bytes();
        running = nullptr;

        bool unterminated = false;
        std::vector<std::string> actual = lines_of(captured, &unterminated);
        size_t j = i + 1;
        while (j < lines.size() && !is_comment(lines[j].text)) {
            size_t k = j - i - 1;
            if (is_input(lines[j].text) && !(k < actual.size() && actual[k] == lines[j].text)) break;
            c.output.push_back(lines[j].text);
            ++j;
        }
        i = j;

        std::string expected;
        for (const std::string& line : c.output) expected += line + "\n";
        bool output_ok = captured == expected;
        if (varies && !output_ok && !unterminated && actual.size() == c.output.size()) {
            output_ok = true;
            for (size_t k = 0; k < actual.size(); ++k)
                output_ok = output_ok && matches_with_wildcards(actual[k], c.output[k]);
        }
        varies = false;
        bool leak_ok = after == before;
        if (output_ok && leak_ok) {
            ++passed;
            continue;
        }
        ++failed;
        std::printf("%s:%d: FAILED:    %s\n", name.c_str(), c.line_number, visible(c.input).c_str());
        if (!output_ok) {
            show_lines("expected", c.output, false);
            show_lines("actual", actual, unterminated);
        }
        if (!leak_ok)
            std::printf("  leak: the bytes in use that no name holds changed by %lld over the line\n",
                        (long long)(after - before));
    }
    finished = true;
    remove_scratch_directory();
    std::printf("%s\n%d passed, %d failed\n", name.c_str(), passed, failed);
    return failed ? 1 : 0;
}
