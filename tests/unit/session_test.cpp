// tests/unit/session_test.cpp: the session host driven through the windowing layer as the
// Session Manager drives it. This process keeps the Session Manager's window; the
// interpreter is a child process (this test binary started again on SessionChild) that
// joins the desktop socket this process made. Also the argument checks of 11!:0 and 11!:1.
#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include "fixture.h"
#include "host/session.h"
#include "host/win.h"

namespace {

using namespace zu::win;

// Drives a real interpreter process from the peer's side and compares what it sends back.
// Conversation::start forks and runs this binary again, handing over the scenario and the socket
// number in the two environment variables below, and SessionChild turns that copy into the
// interpreter. From then on both sides talk in posted messages: manager_procedure files each poke,
// acknowledgement and query in the conversation that current points to, and this happens only
// while a test pumps messages. A test therefore notes the number of pokes, sends something, waits
// for a prompt poke and compares the text that came between. The last tests need no child and call
// the window layer and the services directly.
constexpr const char* SCENARIO_VARIABLE = "ZU_SESSION_TEST_SCENARIO";
constexpr const char* DESCRIPTOR_VARIABLE = "ZU_SESSION_TEST_DESCRIPTOR";
constexpr UINT PROBE_QUERY = 0x0400;      // lParam: atom of the request text
constexpr UINT PROBE_EDIT = 0x0401;       // lParam: atom of the text to edit
constexpr UINT PROBE_LONG_QUERY = 0x0402; // a request of 7992 characters
constexpr UINT PROBE_END = 0x0403;        // writes a line, then 0!:55
// The tests post to this number without being told the handle, so the probe window has to be
// created before any other window of the child; SessionChild asserts that it got this value.
constexpr HWND PROBE_WINDOW = 0x8100;     // the child's first window
// Runs for minutes in little memory, allocating all the while: 1e5 cells, each of which
// appends to every one of 10000 atoms and keeps only the first row.
constexpr const char* LONG_SENTENCE = "# ((] - ]) { ((] # ]) ,\"0 1 ]))\"0 (1e5 $ 10000)";

// ---- the child: the interpreter's side -----------------------------------------------
// The probe window lives in the interpreter process and calls the services as a line
// would, writing each reply row as key=value.
static std::string atom_text(LPARAM lParam) {
    // Zeroed first, so the result is an ended string even when no name is written into it.
    char name[256] = {};
    GlobalGetAtomName(ATOM(lParam), name, sizeof name);
    return name;
}

// Runs inside the interpreter. The four probe numbers are consecutive because the range test below
// is what separates them from ordinary messages.
static LRESULT probe_procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message < PROBE_QUERY || message > PROBE_END) return DefWindowProc(hwnd, message, wParam, lParam);
    // Pairs with pop_to near the end: the arrays the services return are used only between the two
    // and must not be kept longer.
    zu::Mark mark = zu::temp_mark();
    if (message == PROBE_QUERY) {
        if (zu::Array* r = zu::session_query(zu::c_string_noun(atom_text(lParam).c_str()), nullptr)) {
            // The table is walked as a flat list of key, value, key, value: two rows are four
            // atoms, read at i = 0 and i = 2. The bound i + 1 keeps the value inside the array,
            // and an empty table writes nothing.
            for (int64_t i = 0; i + 1 < r->atoms; i += 2) {
                zu::Array* key = zu::box_atoms(r)[i];
                zu::Array* value = zu::box_atoms(r)[i + 1];
                zu::write_counted(key->atoms, zu::char_atoms(key));
                zu::write_counted(value->atoms, zu::char_atoms(value));
            }
        }
    } else if (message == PROBE_EDIT) {
        if (zu::Array* r = zu::session_edit(zu::c_string_noun(atom_text(lParam).c_str()), nullptr))
            zu::write_counted(r->atoms, zu::char_atoms(r));
    } else if (message == PROBE_END) {
        zu::write_text("last words\n");
        zu::end_session(zu::zero, nullptr);
    } else {
        // Exactly as long as the limit, which is already too long: the test that posts this
        // expects a limit error and no query.
        std::string request(zu::SESSION_QUERY_LIMIT, 'q');
        zu::session_query(zu::c_string_noun(request.c_str()), nullptr);
    }
    zu::clear_error();
    zu::pop_to(mark);
    // Written after failures as well as successes, because the test on the other side waits for a
    // prompt and would otherwise run into its time limit.
    zu::write_prompt(zu::output_state.prompt);
    return 0;
}

// Started only by Conversation::start, with the scenario in the environment.
TEST(SessionChild, Interpreter) {
    const char* scenario = std::getenv(SCENARIO_VARIABLE);
    // In an ordinary run of the whole binary the variable is not set and this test steps aside;
    // otherwise it would turn the test process itself into an interpreter.
    if (!scenario) GTEST_SKIP() << "the interpreter side of the session tests";
    int descriptor = std::atoi(std::getenv(DESCRIPTOR_VARIABLE) ? std::getenv(DESCRIPTOR_VARIABLE) : "-1");
    if (std::strcmp(scenario, "probe") == 0) {
        // This scenario joins the desktop itself instead of leaving that to windowed_entry, since
        // the probe window must exist before the interpreter makes its own. The descriptor is then
        // set to -1 so that it is not joined twice.
        ASSERT_TRUE(connect_desktop(descriptor, 1));
        WNDCLASS probe{0, probe_procedure, 0, 0, 0, 0, 0, 0, nullptr, "probe"};
        RegisterClass(&probe);
        ASSERT_EQ(CreateWindow("probe", "probe", 0, 0, 0, 0, 0, 0, 0, 0, nullptr), PROBE_WINDOW);
        descriptor = -1;  // joined already
    } else if (std::strcmp(scenario, "alone") == 0) {
        descriptor = -1;
    }
    // The return value becomes the exit status that Conversation::exit_status reads. _exit skips
    // the rest of the test framework's run and does not flush stdio, hence the fflush before it.
    int code = zu::windowed_entry(descriptor);
    std::fflush(nullptr);
    _exit(code);
}

// ---- this process: the Session Manager's side --------------------------------------------
struct Poke {
    // 1 is text and 2 is a prompt; -1 marks a block that could not be locked or was too short to
    // hold any text.
    int kind;
    std::string text;
    uint16_t format;  // the word at offset 2
};

struct Conversation;
// A window procedure gets no pointer to its conversation, so it finds it here. While this is null,
// messages to the manager's window get the default handling and are recorded nowhere.
static Conversation* current;
// Made by the first start() in the process and used again by every later conversation, together
// with the application atom.
static HWND manager_window;
static ATOM application;

// One interpreter process and all that was exchanged with it. It owns the child, the read end of
// its error pipe, its directory and the blocks sent to it, and gives them up in the destructor, so
// a test may stop at any failed assertion.
struct Conversation {
    HWND server = 0;
    std::vector<Poke> pokes;
    // send() adds "execute" itself just before posting, so a test can see what came after its own
    // line.
    std::vector<std::string> events;  // "ack", "poke" and "query" in the order they came
    std::vector<LPARAM> acks;
    // Kept until the destructor: a posted message carries just the handle, and the interpreter
    // reads the block some time after send() has returned.
    std::vector<HGLOBAL> commands;
    std::string reply;                // the answer to every query
    bool reply_too_long = false;      // the reply block claims more bytes than it holds
    std::vector<std::string> queries;
    HGLOBAL reply_block = 0;
    bool terminated = false;
    // Back to -1 once the process has been waited for, so that the destructor does not signal a
    // process number that may belong to another process by then.
    pid_t child = -1;
    int error_pipe = -1;
    std::string directory;            // the child's scratch directory

    // The child is killed and waited for before the blocks it may be reading are freed. rmdir
    // removes the directory only if it is empty. Clearing current last keeps messages still in the
    // queue from reaching a conversation that no longer exists.
    ~Conversation() {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (error_pipe >= 0) close(error_pipe);
        for (HGLOBAL h : commands) GlobalFree(h);
        if (reply_block) GlobalFree(reply_block);
        if (!directory.empty()) rmdir(directory.c_str());
        current = nullptr;
    }

    // Starts the interpreter in a scratch directory; with join, on a new desktop socket.
    void start(const char* scenario, const char* desktop = nullptr, bool join = true) {
        current = nullptr;  // what an earlier conversation left in the queue goes nowhere
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        current = this;
        int pair[2] = {-1, -1};
        if (join) {
            // SOCK_SEQPACKET keeps the boundaries between messages. Both ends are closed on exec
            // by default; the child lifts that for its own end alone.
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
            ASSERT_TRUE(connect_desktop(pair[0], 0));
        }
        if (!manager_window) {
            WNDCLASS c{0, manager_procedure, 0, 0, 0, 0, 0, 0, nullptr, "testmanager"};
            RegisterClass(&c);
            manager_window = CreateWindow("testmanager", "manager", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
            application = GlobalAddAtom(zu::SESSION_APPLICATION);
        }
        int errors[2];
        // Both ends close on exec, but the copy that dup2 makes as descriptor 2 does not. The
        // child's standard error is thus the one write end left in it, and the pipe reaches its
        // end when the child does.
        ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
        char scratch[] = "/tmp/zu-session-test-XXXXXX";
        // mkdtemp writes the final name over the X characters, which is why scratch is an array
        // and not a pointer to a literal.
        ASSERT_NE(mkdtemp(scratch), nullptr);
        std::fflush(nullptr);
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (chdir(scratch) != 0) _exit(126);
            int null = open("/dev/null", O_RDWR);
            // Input and ordinary output go to the null device, so the test framework's own lines
            // in the child do not mix with the parent's; standard error goes to the pipe, where
            // error_text finds it.
            dup2(null, 0);
            dup2(null, 1);
            dup2(errors[1], 2);
            if (join) fcntl(pair[1], F_SETFD, 0);
            // Set after the fork, so the parent's environment stays as it was and SessionChild is
            // still skipped there. ZU_DESKTOP is removed when no name is given, lest the child
            // inherit one from the caller.
            setenv(SCENARIO_VARIABLE, scenario, 1);
            setenv(DESCRIPTOR_VARIABLE, std::to_string(pair[1]).c_str(), 1);
            if (desktop) setenv("ZU_DESKTOP", desktop, 1);
            else unsetenv("ZU_DESKTOP");
            // This path names the running binary whatever the current directory is, which matters
            // after the chdir above. execl returns only when it fails, and the child then ends
            // with 127.
            execl("/proc/self/exe", "session_child", "--gtest_filter=SessionChild.Interpreter",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent must drop its own write end, or error_text would wait for an end of file that
        // never comes.
        close(errors[1]);
        error_pipe = errors[0];
        if (join) close(pair[1]);
        directory = scratch;
    }

    // Handles messages until done() holds; false after the time is up.
    bool pump_until(const std::function<bool()>& done, double seconds = 20) {
        // The steady clock is unaffected by changes of the system time. Passing a condition that
        // is always false turns this method into a timed wait that still handles messages.
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            MSG msg;
            while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            // Tested after the queue is emptied and before the clock, so a condition met by the
            // last message counts even when the time has just run out.
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd p{desktop_descriptor(), POLLIN, 0};
            // Waits at most 20 ms, because some conditions, such as the end of the child, are not
            // announced on the socket. Without a descriptor the count is 0 and poll merely sleeps.
            poll(&p, desktop_descriptor() >= 0 ? 1 : 0, 20);
        }
    }

    // Waits for the next prompt poke after the first pokes already seen; the text between.
    bool wait_prompt(size_t first) {
        // Scans from the given index on, so earlier prompts do not count. With first = 4, text in
        // pokes 4 and 5 and a prompt in poke 6, the wait ends once poke 6 is recorded.
        return pump_until([&] {
            for (size_t i = first; i < pokes.size(); ++i)
                if (pokes[i].kind == 2) return true;
            return false;
        });
    }

    // Joins the text pokes and leaves prompts out, so a comparison does not depend on how the
    // interpreter cut its output into blocks.
    std::string text_since(size_t first) const {
        std::string text;
        for (size_t i = first; i < pokes.size(); ++i)
            if (pokes[i].kind == 1) text += pokes[i].text;
        return text;
    }

    // Copies the line with its closing zero into a shared block and queues the request without
    // waiting. The handle travels in the high word of lParam.
    void send(const std::string& line) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, uint32_t(line.size() + 1));
        char* p = static_cast<char*>(GlobalLock(h));
        std::memcpy(p, line.c_str(), line.size() + 1);
        GlobalUnlock(h);
        commands.push_back(h);
        events.push_back("execute");
        PostMessage(server, WM_DDE_EXECUTE, manager_window, MAKELPARAM(0, h));
    }

    // Sends a line and returns its output, once its prompt has come.
    std::string run(const std::string& line) {
        // Taken before the line goes out, so that all it produces lies at or after this index. The
        // check below is an EXPECT because an ASSERT cannot be used in a function that returns a
        // value.
        size_t first = pokes.size();
        send(line);
        EXPECT_TRUE(wait_prompt(first)) << "no prompt after " << line;
        return text_since(first);
    }

    // Polls with WNOHANG while pumping, since the interpreter may still send messages on its way
    // out. If the time runs out, status is still -1, whose low seven bits are all set, so
    // WIFEXITED is false and the result is -1; a death by signal gives -1 too.
    int exit_status() {
        int status = -1;
        pump_until([&] { return waitpid(child, &status, WNOHANG) == child; });
        child = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Reads to the end of the pipe, so it returns only when no process holds the write end any
    // more; call it after the child has ended. The text is consumed, and a second call returns an
    // empty string.
    std::string error_text() {
        std::string text;
        char buffer[256];
        ssize_t n;
        while ((n = read(error_pipe, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
        return text;
    }

    // Plays the manager's part of the exchange: it accepts the first server, acknowledges each
    // poke and answers each query with the prepared reply. It is static because a window class
    // takes a plain function pointer.
    static LRESULT manager_procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        Conversation* c = current;
        if (!c) return DefWindowProc(hwnd, message, wParam, lParam);
        switch (message) {
        case WM_DDE_INITIATE: {
            char name[64] = {};
            GlobalGetAtomName(LOWORD(lParam), name, sizeof name);
            // Only the first server to announce itself under the right name is taken; it is noted
            // before the acknowledgement is sent, since later answers go to it.
            if (std::strcmp(name, zu::SESSION_APPLICATION) == 0 && !c->server) {
                c->server = HWND(wParam);
                SendMessage(c->server, WM_DDE_ACK, manager_window, MAKELPARAM(application, 0));
            }
            return 0;
        }
        case WM_DDE_POKE: {
            const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(HIWORD(lParam)));
            uint32_t size = GlobalSize(HIWORD(lParam));
            Poke poke{-1, "", 0};
            // The text starts at offset 5, after four header bytes and the kind, so a block of 5
            // bytes or fewer holds none. strnlen stops at the closing zero or at the end of the
            // block, whichever comes first.
            if (p && size > 5) {
                poke.kind = p[4];
                // The low byte comes first: bytes 7 and 0 give 7.
                poke.format = uint16_t(p[2] | (p[3] << 8));
                poke.text.assign(reinterpret_cast<const char*>(p + 5), strnlen(reinterpret_cast<const char*>(p + 5), size - 5));
                GlobalUnlock(HIWORD(lParam));
            }
            c->pokes.push_back(poke);
            c->events.push_back("poke");
            // Sent even for a block that could not be read; the high word hands the handle back,
            // which tells the sender which poke is meant.
            PostMessage(c->server, WM_DDE_ACK, manager_window, MAKELPARAM(0x8000, HIWORD(lParam)));
            return 0;
        }
        case WM_DDE_ACK:
            c->events.push_back("ack");
            c->acks.push_back(lParam);
            return 0;
        // An execute arriving at this end is a query from the interpreter. Its text begins after
        // four bytes, and the answer goes back as a poke.
        case WM_DDE_EXECUTE: {
            const char* p = static_cast<const char*>(GlobalLock(HIWORD(lParam)));
            c->queries.push_back(p ? p + 4 : "");
            GlobalUnlock(HIWORD(lParam));
            c->events.push_back("query");
            // The previous reply is freed here and not right after posting, because the
            // interpreter reads the block later.
            if (c->reply_block) GlobalFree(c->reply_block);
            c->reply_block = GlobalAlloc(GMEM_DDESHARE, uint32_t(c->reply.size() + 4));
            uint8_t* r = static_cast<uint8_t*>(GlobalLock(c->reply_block));
            // The block is a four-byte count followed by the text without a closing zero. For the
            // reply "*a;1;" it has 9 bytes and a count of 5, or 6 when reply_too_long is set, one
            // more than the text that is there.
            uint32_t n = uint32_t(c->reply.size()) + (c->reply_too_long ? 1 : 0);
            std::memcpy(r, &n, 4);
            std::memcpy(r + 4, c->reply.data(), c->reply.size());
            GlobalUnlock(c->reply_block);
            PostMessage(c->server, WM_DDE_POKE, manager_window, MAKELPARAM(0, c->reply_block));
            return 0;
        }
        case WM_DDE_TERMINATE:
            c->terminated = true;
            return 0;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
        }
    }
};

class SessionTest : public ::testing::Test {
protected:
    // Writing to a socket whose other end has closed would otherwise kill the test process;
    // ignored, the write just fails. An ignored signal stays ignored across exec, so the child
    // starts with the same setting.
    void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }
    // Starts the interpreter and waits for its first prompt.
    void open(const char* scenario = "windowed") {
        talk.start(scenario);
        ASSERT_TRUE(talk.wait_prompt(0)) << talk.error_text();
        ASSERT_NE(talk.server, 0u);
    }
    Conversation talk;
};

// ---- start-up ------------------------------------------------------------------------
TEST_F(SessionTest, FirstPromptFollowsTheBanner) {
    open();
    ASSERT_GE(talk.pokes.size(), 2u);
    EXPECT_EQ(talk.pokes[0].kind, 1);
    EXPECT_EQ(talk.text_since(0).rfind("Zu ", 0), 0u) << talk.text_since(0);
    // The banner is followed by one empty line, hence two line ends in a row.
    EXPECT_EQ(talk.text_since(0).substr(talk.text_since(0).size() - 4), "\r\n\r\n");
    EXPECT_EQ(talk.pokes.back().kind, 2);
    EXPECT_EQ(talk.pokes.back().text, "   ");
    EXPECT_EQ(talk.pokes.back().format, 7);  // OEM text
}

TEST_F(SessionTest, WithoutASessionManagerTheInterpreterSaysSoAndEnds) {
    talk.start("alone", nullptr, false);
    // Waited for first, because error_text reads until the child's end of the pipe is closed.
    EXPECT_EQ(talk.exit_status(), 0);
    EXPECT_EQ(talk.error_text(), "Zu: Session Manager not running.\n");
}

TEST_F(SessionTest, ASecondInstanceOnTheSameDesktopIsRefused) {
    // The process number keeps test runs going on at the same time from finding each other's
    // desktop.
    std::string desktop = "sessiontest" + std::to_string(getpid());
    talk.start("windowed", desktop.c_str());
    ASSERT_TRUE(talk.wait_prompt(0));
    Conversation second;
    second.start("alone", desktop.c_str(), false);
    EXPECT_EQ(second.exit_status(), 0);
    EXPECT_EQ(second.error_text(), "Zu: Zu already running.\n");
    // second.start() made itself the current conversation. Without this line the reply to the next
    // command would be recorded there and run() would wait in vain.
    current = &talk;
    EXPECT_EQ(talk.run("1+2"), "3\r\n");
}

// ---- output ---------------------------------------------------------------------------
TEST_F(SessionTest, LongResultComesInThreePokes) {
    open();
    size_t first = talk.pokes.size();
    talk.send("5000 $ 'abcdefghij'");
    ASSERT_TRUE(talk.wait_prompt(first));
    ASSERT_EQ(talk.pokes.size() - first, 3u);
    const Poke& result = talk.pokes[first];
    EXPECT_EQ(result.kind, 1);
    ASSERT_EQ(result.text.size(), 5000u);
    // The ten letters repeat 500 times and 4990 is a multiple of ten, so the tail is a whole
    // group.
    EXPECT_EQ(result.text.substr(4990), "abcdefghij");
    EXPECT_EQ(talk.pokes[first + 1].kind, 1);
    EXPECT_EQ(talk.pokes[first + 1].text, "\r\n");
    EXPECT_EQ(talk.pokes[first + 2].kind, 2);
    EXPECT_EQ(talk.pokes[first + 2].text, "   ");
}

// 4001 bytes pending, then a piece of 3000 line feeds that would become 6000 bytes.
TEST_F(SessionTest, AppendThatWouldOverrunTheBlockIsSplit) {
    open();
    size_t first = talk.pokes.size();
    // Both rows have 3996 characters: the first is all 'a', the second 3000 line feeds and 996
    // 'b', together 7992. With each line feed doubled and an end on each row, 10996 bytes are
    // expected.
    talk.send("2 3996 $ (3996 $ 'a'),(3000 $ 10{a.),996 $ 'b'");
    ASSERT_TRUE(talk.wait_prompt(first));
    std::string expected = std::string(3996, 'a') + "\r\n";
    for (int i = 0; i < 3000; ++i) expected += "\r\n";
    expected += std::string(996, 'b') + "\r\n";
    EXPECT_EQ(talk.text_since(first), expected);
    for (size_t i = first; i < talk.pokes.size(); ++i)
        EXPECT_LE(talk.pokes[i].text.size(), size_t(zu::SESSION_BLOCK_BYTES - 6));
}

TEST_F(SessionTest, LineEndsBecomeCarriageReturnLineFeed) {
    open();
    struct Case {
        const char* line;
        const char* text;
    } cases[] = {
        {"2 3 $ 'abcdef'", "abc\r\ndef\r\n"},
        {"'a',(10{a.),'b'", "a\r\nb\r\n"},
        {"'a',(13 10{a.),'b'", "a\r\nb\r\n"},      // a CR already there gets no second one
        {"", ""},                                   // an empty line: only the prompt
        {"1+", "syntax error\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(talk.run(c.line), c.text) << c.line;
}

TEST_F(SessionTest, ExecuteIsAcknowledgedBeforeTheLineRuns) {
    open();
    // Drops what start-up recorded, so that index 0 below is this line's own entry.
    talk.events.clear();
    talk.acks.clear();
    EXPECT_EQ(talk.run("2 $ 7"), "7 7\r\n");
    ASSERT_GE(talk.events.size(), 3u);
    EXPECT_EQ(talk.events[0], "execute");
    EXPECT_EQ(talk.events[1], "ack");
    EXPECT_EQ(talk.events[2], "poke");
    ASSERT_FALSE(talk.acks.empty());
    EXPECT_EQ(LOWORD(talk.acks[0]), 0x0080);
    EXPECT_EQ(HIWORD(talk.acks[0]), talk.commands.back());
}

TEST_F(SessionTest, LongCommandsRunAndOnlyTooLongOnesAreRefused) {
    open();
    std::string line = "+/";
    while (line.size() < 1'100'000) line += " 1";  // a megabyte and more
    // Each " 1" adds two characters after "+/", so the sum is the number of ones: at 1100000
    // characters it is 549999.
    EXPECT_EQ(talk.run(line), std::to_string((line.size() - 2) / 2) + "\r\n");
    // One character over the limit; the ordinary line after it shows that the session goes on
    // after the refusal.
    line.resize(size_t(zu::INPUT_LIMIT) + 1, '1');
    EXPECT_EQ(talk.run(line), "limit error\r\nthe line is longer than the session takes (16777216 bytes)\r\n");
    EXPECT_EQ(talk.run("1+2"), "3\r\n");
}

// ---- break and shutdown --------------------------------------------------------------
TEST_F(SessionTest, BreakRequestEndsALongComputation) {
    open();
    size_t first = talk.pokes.size();
    talk.send(LONG_SENTENCE);
    auto sent = std::chrono::steady_clock::now();
    // Gives the sentence time to get going while messages are still handled; a poke in this time
    // would mean that it ended or failed too early to test the break.
    talk.pump_until([] { return false; }, 0.3);
    EXPECT_EQ(talk.pokes.size(), first) << "the computation ended before the break";
    PostMessage(talk.server, WM_DDE_REQUEST, manager_window, 0);
    ASSERT_TRUE(talk.wait_prompt(first));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
    EXPECT_EQ(talk.text_since(first), "break\r\n");
    EXPECT_EQ(talk.run("1+2"), "3\r\n");
}

TEST_F(SessionTest, TerminateEndsTheInterpreter) {
    open();
    // The interpreter has to answer with a terminate of its own before it exits with status 0.
    PostMessage(talk.server, WM_DDE_TERMINATE, manager_window, 0);
    EXPECT_TRUE(talk.pump_until([&] { return talk.terminated; }));
    EXPECT_EQ(talk.exit_status(), 0);
}

TEST_F(SessionTest, LineEndingInFEEndsTheInterpreter) {
    open();
    size_t first = talk.pokes.size();
    // The closing byte makes the line an order to end: "1+2" is not evaluated, so no "3" may come
    // back.
    talk.send("1+2\xFE");
    EXPECT_TRUE(talk.pump_until([&] { return talk.terminated; }));
    EXPECT_EQ(talk.exit_status(), 0);
    EXPECT_EQ(talk.text_since(first), "");
}

// Output still pending when the interpreter ends itself is sent before the terminate.
TEST_F(SessionTest, EndServiceSendsWhatIsPendingAndEndsTheInterpreter) {
    open("probe");
    size_t first = talk.pokes.size();
    PostMessage(PROBE_WINDOW, PROBE_END, 0, 0);
    EXPECT_TRUE(talk.pump_until([&] { return talk.terminated; }));
    EXPECT_EQ(talk.text_since(first), "last words\r\n");
    EXPECT_EQ(talk.exit_status(), 0);
}

TEST_F(SessionTest, LostSessionManagerEndsTheInterpreter) {
    open();
    talk.send(LONG_SENTENCE);
    talk.pump_until([] { return false; }, 0.2);
    // Closes the socket beneath the window layer, so the loop below waits for the process directly
    // and no longer pumps messages. It allows 500 steps of 10 ms, about 5 seconds, for the child
    // to notice the loss in the middle of its computation.
    close(desktop_descriptor());  // as if the Session Manager had died
    int status = -1;
    for (int i = 0; i < 500 && waitpid(talk.child, &status, WNOHANG) != talk.child; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(WIFEXITED(status)) << "the interpreter still runs";
    talk.child = -1;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---- the Session Manager services ---------------------------------------------------------
TEST_F(SessionTest, QueryRepliesBecomeKeyValueTables) {
    open("probe");
    struct Case {
        const char* reply;
        const char* shown;
    } cases[] = {
        {"*a;1;*b;two;", "*a\r\n1\r\n*b\r\ntwo\r\n"},
        {"k|v|odd|", "k\r\nv\r\n"},              // any last character cuts; an odd piece is dropped
        {"", ""},                                // no pieces: no rows
    };
    for (const Case& c : cases) {
        talk.reply = c.reply;
        size_t first = talk.pokes.size();
        // A posted message carries numbers only, so the request text crosses to the other process
        // as a global atom, which atom_text turns back into characters.
        PostMessage(PROBE_WINDOW, PROBE_QUERY, 0, GlobalAddAtom("version;"));
        ASSERT_TRUE(talk.wait_prompt(first));
        // In the first case the final ';' cuts the reply into four pieces, giving two rows; the
        // probe writes each key and each value on a line of its own.
        EXPECT_EQ(talk.text_since(first), c.shown) << c.reply;
        EXPECT_EQ(talk.queries.back(), "version;");
    }
}

TEST_F(SessionTest, EditSendsTheTextAndReturnsTheEditedText) {
    open("probe");
    struct Case {
        const char* reply;
        const char* shown;
    } cases[] = {
        {"*status;ok;*vedit;new text*vend*;", "new text\r\n"},
        {"*status;ok;*vedit;12345;", "domain error\r\n"},   // shorter than the six it ends with
        {"*status;ok;*other;new text*vend*;", "domain error\r\n"},
        {"*vedit;new text*vend*;", "domain error\r\n"},    // one row
    };
    for (const Case& c : cases) {
        talk.reply = c.reply;
        size_t first = talk.pokes.size();
        PostMessage(PROBE_WINDOW, PROBE_EDIT, 0, GlobalAddAtom("old text"));
        ASSERT_TRUE(talk.wait_prompt(first));
        EXPECT_EQ(talk.text_since(first), c.shown) << c.reply;
        // The edited text comes from the second row, less its last six characters: "new
        // text*vend*" has 14, which leaves the 8 of "new text". The request itself is the old text
        // between "vedit;" and "pshow;".
        EXPECT_EQ(talk.queries.back(), "vedit;old textpshow;");
    }
}

TEST_F(SessionTest, MalformedOrOversizedQueriesFail) {
    open("probe");
    talk.reply = "*a;1;";
    talk.reply_too_long = true;  // the length word claims a byte more than the block holds
    size_t first = talk.pokes.size();
    PostMessage(PROBE_WINDOW, PROBE_QUERY, 0, GlobalAddAtom("x;"));
    ASSERT_TRUE(talk.wait_prompt(first));
    EXPECT_EQ(talk.text_since(first), "domain error\r\n");
    // Counted before the oversized request, to show afterwards that the refusal came before
    // anything was sent.
    size_t queries = talk.queries.size();
    first = talk.pokes.size();
    PostMessage(PROBE_WINDOW, PROBE_LONG_QUERY, 0, 0);
    ASSERT_TRUE(talk.wait_prompt(first));
    EXPECT_EQ(talk.text_since(first), "limit error\r\n");
    EXPECT_EQ(talk.queries.size(), queries);  // never sent
}

// ---- the layer within one process -------------------------------------------------------
static std::vector<UINT> seen;
static LRESULT recording_procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back(message);
    // Returns a sum for 0x0500, so the test can tell that both parameters arrived and that the
    // result came back to the sender.
    return message == 0x0500 ? LRESULT(wParam + lParam) : DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(WindowLayer, MessagesQuitAndBlocksWithinOneProcess) {
    WNDCLASS c{0, recording_procedure, 0, 0, 0, 0, 0, 0, nullptr, "recorder"};
    RegisterClass(&c);
    HWND w = CreateWindow("recorder", "", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_TRUE(IsWindow(w));
    EXPECT_EQ(SendMessage(w, 0x0500, 2, 3), 5);  // a send to a window of this process is a call
    // A filtered wait takes only what fits; the quit message comes through any filter.
    PostMessage(w, 0x0501, 0, 0);
    PostMessage(w, 0x0502, 0, 0);
    MSG msg;
    // The filter passes over 0x0501, which stays queued and is picked up by the unfiltered
    // PeekMessage further down.
    ASSERT_EQ(GetMessage(&msg, w, 0x0502, 0x0502), 1);
    EXPECT_EQ(msg.message, 0x0502u);
    PostQuitMessage(7);
    // GetMessage returns 0 for the quit message; no message 0x0600 was posted, so nothing else
    // could end this wait.
    EXPECT_EQ(GetMessage(&msg, w, 0x0600, 0x0600), 0);
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, 0x0501u);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    // The default handling of WM_CLOSE destroys the window, which then gets WM_DESTROY.
    seen.clear();
    SendMessage(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(PostMessage(w, 0x0501, 0, 0));
    // Blocks: a freed handle names nothing any more.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 100);
    ASSERT_NE(h, 0);
    EXPECT_EQ(GlobalSize(h), 100u);
    ASSERT_NE(GlobalLock(h), nullptr);
    EXPECT_TRUE(GlobalUnlock(h));
    // GlobalFree returns 0 when it succeeds and the handle itself when it fails, which is what the
    // second call with the same handle gets.
    EXPECT_EQ(GlobalFree(h), 0);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalFree(h), h);
    char name[64];
    ATOM a = GlobalAddAtom("Some Atom");
    EXPECT_EQ(GlobalAddAtom("some atom"), a);  // names are compared without case
    // The length does not count the closing zero, and the name keeps the spelling it was first
    // added with.
    EXPECT_EQ(GlobalGetAtomName(a, name, sizeof name), 9u);
    EXPECT_STREQ(name, "Some Atom");
}

class SessionServiceTest : public zu_test::CoreFixture {};

// Outside a session: argument checks first, then "interface error" for want of a peer.
TEST_F(SessionServiceTest, ArgumentsAreCheckedBeforeAnythingIsSent) {
    struct Case {
        zu::Array* (*service)(zu::Array*, zu::Array*);
        zu::Array* argument;
        const char* report;
    } cases[] = {
        {zu::session_query, zu::scalar_int(1), "domain error\n"},
        {zu::session_query, zu::c_string_noun(std::string(zu::SESSION_QUERY_LIMIT, 'q').c_str()),
         "limit error\n"},
        {zu::session_query, zu::c_string_noun("version;"), "interface error\n"},
        {zu::session_edit, zu::int_pair(1, 2), "domain error\n"},
        {zu::session_edit, zu::c_string_noun("text"), "interface error\n"},
    };
    for (const Case& c : cases) {
        // Output and error state are reset around each case, so a report belongs to that call
        // alone. Reports end in a bare line feed here; the carriage return seen in the session
        // tests is added on the way into a poke.
        zu_test::output().clear();
        EXPECT_EQ(c.service(c.argument, nullptr), nullptr);
        EXPECT_EQ(zu_test::output(), c.report);
        zu::clear_error();
    }
}

}  // namespace
