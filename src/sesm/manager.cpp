// sesm/manager.cpp: the Session Manager's side of the conversation. It starts the
// windowed interpreter on a fresh desktop socket, answers its initiate, shows each poke
// and acknowledges it, sends a typed line only once the prompt has come, turns Ctrl-C
// into a break request and answers the interpreter's queries.
#include <cerrno>
#include <chrono>
#include <deque>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include "host/session.h"
#include "host/win.h"
#include "sesm/sesm.h"

namespace zu::sesm {

using namespace win;

static HWND own_window;
static HWND server;            // the interpreter's window, once it has initiated
static ATOM application;
static bool prompt_arrived;    // the interpreter waits for a command
static std::string prompt;
static bool finished;          // the conversation is over
static bool terminating;       // we asked the interpreter to end
static std::vector<HGLOBAL> commands;  // execute blocks not yet acknowledged
static HGLOBAL reply_block;
static int signal_pipe[2] = {-1, -1};
static std::deque<std::string> pasted;  // lines of a paste still to send, in order
static std::string* captured;           // while set, text pokes are gathered here

// The edited text is followed by these six characters, which the interpreter removes.
static const char EDIT_TAIL[] = "*vend*";

// The signals reach the main loop through a pipe: 1 for Ctrl-C, 2 for an end request
// (hang-up or termination), 3 for Ctrl-Z.
static void on_signal(int number) {
    int saved = errno;
    char c = number == SIGINT ? 1 : number == SIGTSTP ? 3 : 2;
    [[maybe_unused]] ssize_t n = write(signal_pipe[1], &c, 1);
    errno = saved;
}

// ---- pokes and queries ------------------------------------------------------------
static void on_poke(HGLOBAL handle) {
    const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(handle));
    uint32_t size = GlobalSize(handle);
    if (p && size > SESSION_TEXT_START + 1) {
        const uint8_t* text = p + SESSION_TEXT_START + 1;
        size_t length = strnlen(reinterpret_cast<const char*>(text), size - SESSION_TEXT_START - 1);
        if (p[SESSION_TEXT_START] == 2) {
            prompt.assign(reinterpret_cast<const char*>(text), length);
            prompt_arrived = true;
        } else if (captured) {
            captured->append(reinterpret_cast<const char*>(text), length);
        } else {
            show_output(text, length);
        }
    }
    if (p) GlobalUnlock(handle);
    PostMessage(server, WM_DDE_ACK, own_window, MAKELPARAM(0x8000, handle));
}

// Pairs of key and value, each piece ended by one byte that none of them holds.
static std::string encode_pairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
    bool used[256] = {};
    for (const auto& [key, value] : pairs) {
        for (char c : key) used[uint8_t(c)] = true;
        for (char c : value) used[uint8_t(c)] = true;
    }
    int end = used[uint8_t(';')] ? -1 : ';';
    for (int c = 1; c < 256 && end < 0; ++c)
        if (!used[c]) end = c;
    if (end < 0) return "";  // every byte occurs: no answer can be cut apart
    std::string out;
    for (const auto& [key, value] : pairs) {
        out += key;
        out.push_back(char(end));
        out += value;
        out.push_back(char(end));
    }
    return out;
}

// The edit request is "vedit;", the text and "pshow;". Any other request is a list of
// names, each ended by the request's last character; each is answered by its value.
static std::string answer_query(const std::string& request) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (request.size() >= 12 && request.compare(0, 6, "vedit;") == 0 &&
        request.compare(request.size() - 6, 6, "pshow;") == 0) {
        std::string edited;
        bool ok = edit_text(request.substr(6, request.size() - 12), &edited);
        pairs.emplace_back("*status", ok ? "ok" : "failed");
        if (ok) pairs.emplace_back("*vedit", edited + EDIT_TAIL);
        else pairs.emplace_back("*vfail", "");
        return encode_pairs(pairs);
    }
    if (request.empty()) return "";
    char end = request.back();
    size_t start = 0;
    for (size_t i = 0; i < request.size(); ++i) {
        if (request[i] != end) continue;
        std::string name = request.substr(start, i - start);
        start = i + 1;
        const char* term = std::getenv("TERM");
        if (name == "version") pairs.emplace_back("*version", "Zu Session Manager 1.0");
        else if (name == "columns") pairs.emplace_back("*columns", std::to_string(terminal_columns()));
        else if (name == "lines") pairs.emplace_back("*lines", std::to_string(terminal_lines()));
        else if (name == "term") pairs.emplace_back("*term", term ? term : "");
        else pairs.emplace_back("?" + name, "");
    }
    return encode_pairs(pairs);
}

static void on_query(HGLOBAL handle) {
    const char* p = static_cast<const char*>(GlobalLock(handle));
    uint32_t size = GlobalSize(handle);
    std::string request;
    if (p && size > SESSION_TEXT_START)
        request.assign(p + SESSION_TEXT_START, strnlen(p + SESSION_TEXT_START, size - SESSION_TEXT_START));
    if (p) GlobalUnlock(handle);
    std::string reply = answer_query(request);
    // The interpreter has read the last reply long before it asks again.
    if (reply_block) GlobalFree(reply_block);
    reply_block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, uint32_t(reply.size() + 4));
    uint8_t* r = static_cast<uint8_t*>(GlobalLock(reply_block));
    if (!r) return;  // no memory: the interpreter waits until it is told to end
    uint32_t n = uint32_t(reply.size());
    std::memcpy(r, &n, 4);
    std::memcpy(r + 4, reply.data(), reply.size());
    GlobalUnlock(reply_block);
    PostMessage(server, WM_DDE_POKE, own_window, MAKELPARAM(0, reply_block));
}

static LRESULT manager_procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DDE_INITIATE: {
        char name[256];
        if (!server && GlobalGetAtomName(LOWORD(lParam), name, sizeof name) &&
            strcasecmp(name, SESSION_APPLICATION) == 0) {
            server = HWND(wParam);
            SendMessage(server, WM_DDE_ACK, own_window, MAKELPARAM(application, 0));
        }
        return 0;
    }
    case WM_DDE_POKE:
        if (HWND(wParam) == server) on_poke(HIWORD(lParam));
        return 0;
    case WM_DDE_EXECUTE:
        if (HWND(wParam) == server) on_query(HIWORD(lParam));
        return 0;
    case WM_DDE_ACK:
        for (size_t i = 0; i < commands.size(); ++i) {
            if (commands[i] != HIWORD(lParam)) continue;
            GlobalFree(commands[i]);
            commands.erase(commands.begin() + std::ptrdiff_t(i));
            break;
        }
        return 0;
    case WM_DDE_TERMINATE:
        if (HWND(wParam) == server) {
            if (!terminating) PostMessage(server, WM_DDE_TERMINATE, own_window, 0);
            finished = true;
        }
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ---- input ----------------------------------------------------------------------
// Sends one line as an execute request; false when there is no memory for it.
static bool send_command(const std::string& line) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, uint32_t(line.size() + 1));
    char* text = static_cast<char*>(GlobalLock(h));
    if (!text) {
        if (h) GlobalFree(h);
        std::fputs("zu: no memory for the line\n", stderr);
        return false;
    }
    std::memcpy(text, line.c_str(), line.size() + 1);
    GlobalUnlock(h);
    commands.push_back(h);
    prompt_arrived = false;
    PostMessage(server, WM_DDE_EXECUTE, own_window, MAKELPARAM(0, h));
    return true;
}

// A line typed, or several pasted at once (a bracketed paste keeps its line feeds): the
// first is sent now, the others one by one as each prompt comes.
static void on_line(char* line) {
    if (!line) {  // Ctrl-D at an empty prompt
        std::fputs("\n", stdout);
        std::fflush(stdout);
        terminating = true;
        PostMessage(server, WM_DDE_TERMINATE, own_window, 0);
        return;
    }
    std::string text(line);
    std::free(line);
    size_t at = 0;
    for (;;) {
        size_t end = text.find('\n', at);
        std::string one = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!one.empty() && one.back() == '\r') one.pop_back();
        pasted.push_back(one);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (pasted.size() > 1 && pasted.back().empty()) pasted.pop_back();  // the paste's last line end
    std::string first = pasted.front();
    pasted.pop_front();
    remember(first.c_str());
    send_command(first);
}

// The next pasted line, once the prompt for the one before has come.
static void send_pasted() {
    std::string next = pasted.front();
    pasted.pop_front();
    remember(next.c_str());
    send_command(next);
}

// Waits (handling the conversation) until the prompt comes, at most `seconds`.
static bool wait_for_prompt(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!prompt_arrived && !finished) {
        MSG msg;
        bool any = false;
        while (!prompt_arrived && PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            any = true;
            if (msg.message == WM_QUIT) return false;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        if (prompt_arrived || !peer_connected()) break;
        if (std::chrono::steady_clock::now() > end) return false;
        if (!any) {
            pollfd fd{desktop_descriptor(), POLLIN, 0};
            poll(&fd, 1, 20);
        }
    }
    return prompt_arrived;
}

std::vector<std::string> defined_names(const std::string& prefix) {
    std::vector<std::string> names;
    // An empty prompt asks for the next line of a definition: a command would be that line.
    if (!server || !prompt_arrived || terminating || prompt.empty()) return names;
    std::string reply;
    captured = &reply;
    bool answered = send_command(")names " + prefix) && wait_for_prompt(2.0);
    captured = nullptr;
    if (!answered) return names;
    size_t at = 0;
    while (at < reply.size()) {
        size_t end = reply.find_first_of(" \r\n", at);
        if (end == std::string::npos) end = reply.size();
        if (end > at) names.push_back(reply.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

// Ctrl-C clears the line at the prompt and asks for a break while a line runs; an end
// request ends the conversation. False when there is nothing to wait for any more.
static bool handle_signals() {
    char bytes[64];
    bool interrupt = false, end = false, suspend = false;
    for (ssize_t n; (n = read(signal_pipe[0], bytes, sizeof bytes)) > 0;)
        for (ssize_t i = 0; i < n; ++i) (bytes[i] == 1 ? interrupt : bytes[i] == 3 ? suspend : end) = true;
    if (suspend) suspend_terminal();
    if (!server) return !(interrupt || end);  // the interpreter never came up
    if (end) {
        end_input();
        if (!terminating) PostMessage(server, WM_DDE_TERMINATE, own_window, 0);
        terminating = true;
    } else if (interrupt && input_active()) {
        clear_input();
    } else if (interrupt && !pasted.empty()) {
        pasted.clear();  // Ctrl-C also drops the rest of a paste
        PostMessage(server, WM_DDE_REQUEST, own_window, 0);
    } else if (interrupt && !terminating) {
        // The terminal has echoed ^C: "break" goes on a line of its own.
        termios mode{};
        if (tcgetattr(0, &mode) == 0 && (mode.c_lflag & ECHO) && (mode.c_lflag & ECHOCTL)) {
            std::fputs("\n", stdout);
            std::fflush(stdout);
        }
        PostMessage(server, WM_DDE_REQUEST, own_window, 0);
    }
    return true;
}

// ---- the interpreter process ----------------------------------------------------------
static pid_t start_interpreter(int descriptor) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = 0;
    std::string number = std::to_string(descriptor);
    pid_t child = fork();
    if (child != 0) return child;
    // Its own process group, so the terminal's Ctrl-C reaches only the Session Manager;
    // no terminal on standard input and output, as a windowed program has none.
    setpgid(0, 0);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        if (null > 2) close(null);
    }
    fcntl(descriptor, F_SETFD, 0);
    signal(SIGINT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    execl(self, "zu", WINDOWED_ENTRY_SWITCH, number.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

static int wait_for(pid_t child) {
    int status = 0;
    for (int tries = 0; tries < 300; ++tries) {  // three seconds, then it is stopped
        pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child || (r < 0 && errno != EINTR)) return status;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return status;
}

// The state of one conversation, made fresh for each interpreter started.
static void reset_conversation() {
    server = 0;
    prompt_arrived = false;
    prompt.clear();
    finished = false;
    terminating = false;
    for (HGLOBAL h : commands) GlobalFree(h);
    commands.clear();
    if (reply_block) GlobalFree(reply_block);
    reply_block = 0;
    pasted.clear();
    captured = nullptr;
}

// Runs the conversation with the interpreter until it ends; true when it went away
// without ending it (the process died or its socket closed).
static bool converse() {
    while (!finished) {
        MSG msg;
        // Output can keep the queue full for long: a Ctrl-C is looked for between messages.
        while (!finished && PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                finished = true;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            pollfd signals{signal_pipe[0], POLLIN, 0};
            if (poll(&signals, 1, 0) > 0 && !handle_signals()) return false;
        }
        if (finished) break;
        if (!peer_connected()) return true;
        if (prompt_arrived && !terminating && !input_active()) {
            if (!pasted.empty()) {
                send_pasted();
                continue;
            }
            finish_output();
            begin_input(prompt, on_line);
        }
        pollfd fds[3] = {{desktop_descriptor(), POLLIN, 0}, {signal_pipe[0], POLLIN, 0}, {0, POLLIN, 0}};
        int count = input_active() ? 3 : 2;
        int r = poll(fds, nfds_t(count), terminating ? 3000 : -1);
        if (r < 0 && errno != EINTR) break;
        if (r == 0 && terminating) break;  // no answer to our terminate: stop waiting
        if ((fds[1].revents & POLLIN) && !handle_signals()) break;
        if (count == 3 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) read_input();
    }
    return false;
}

// After the interpreter died: asks whether to start a fresh one (Enter or y: yes).
static bool fresh_one_wanted() {
    std::fputs("Start a fresh interpreter (its names are lost)? [Y/n] ", stdout);
    std::fflush(stdout);
    std::string answer;
    for (;;) {
        pollfd fds[2] = {{0, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return false;
        if (fds[1].revents & POLLIN) {
            std::fputs("\n", stdout);
            return false;  // Ctrl-C or an end request: no
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char c;
        if (read(0, &c, 1) != 1) return false;
        if (c == '\n') break;
        answer.push_back(c);
    }
    return answer.empty() || answer[0] == 'y' || answer[0] == 'Y';
}

int sesm_main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("zu");
        return 1;
    }
    struct sigaction action{};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGTSTP, &action, nullptr);

    // The interpreter writes for this terminal: UTF-8 frames and text on a UTF-8 one.
    if (!std::getenv("ZU_UTF8")) setenv("ZU_UTF8", terminal_is_utf8() ? "1" : "0", 1);
    WNDCLASS window_class{0, manager_procedure, 0, 0, 1, LoadIcon(0, IDI_APPLICATION), LoadCursor(0, IDC_ARROW),
                          GetStockObject(WHITE_BRUSH), nullptr, "zusesm"};
    RegisterClass(&window_class);
    own_window = CreateWindow("zusesm", "Zu", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, 0, 0, 1, nullptr);
    application = GlobalAddAtom(SESSION_APPLICATION);
    std::string desktop = "sesm" + std::to_string(getpid());
    setenv("ZU_DESKTOP", desktop.c_str(), 1);
    open_terminal();
    for (;;) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
            std::perror("zu");
            close_terminal();
            return 1;
        }
        reset_conversation();
        connect_desktop(pair[0], 0);
        pid_t child = start_interpreter(pair[1]);
        close(pair[1]);
        if (child < 0) {
            std::perror("zu");
            close_terminal();
            return 1;
        }
        bool lost = converse();
        end_input();
        finish_output();
        int status = wait_for(child);
        if (!server && WIFEXITED(status) && WEXITSTATUS(status) == 127) {
            std::fputs("zu: the interpreter could not be started\n", stderr);
            close_terminal();
            return 1;
        }
        // An interpreter that exited (0!:55, 12!:2) ended the session, even when its
        // socket closed before its terminate was read.
        if (server && (!lost || WIFEXITED(status))) {
            close_terminal();
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
        }
        std::fputs("zu: the interpreter ended unexpectedly\n", stderr);
        if (!server || !fresh_one_wanted()) {
            close_terminal();
            return 1;
        }
    }
}

}  // namespace zu::sesm
