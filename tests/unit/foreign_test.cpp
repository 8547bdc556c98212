// tests/unit/foreign_test.cpp: the file routines that the file services and the state
// files share (opening by name with its errors, reading that stops at the end of the
// file, writing at a position, a failing close), the log of a script run, and keyboard
// lines, which the log must not hold; writes that fail part-way (the file-size limit
// standing in for a full disk) leave the file as it was.
// Each test works in a scratch directory of its own.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "fixture.h"
#include "foreign/files.h"
#include "host/script.h"

namespace {

using namespace zu;

class FilesTest : public zu_test::CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        previous = std::filesystem::current_path();
        char name[] = "/tmp/zu-files-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        directory = name;
        ASSERT_EQ(chdir(name), 0);
    }
    void TearDown() override {
        CoreFixture::TearDown();
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
        std::filesystem::remove_all(directory, ignored);
    }
    static Array* text(const std::string& t) { return string_noun(int64_t(t.size()), t.data()); }
    static Array* boxed(Array* content) {
        Array* b = new_array(BOXED, 1, 0, nullptr);
        box_atoms(b)[0] = content;
        return b;
    }
    static void make_file(const char* name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string file_bytes(const char* name) {
        std::ifstream f(name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    static std::string bytes_of(Array* a) { return std::string(char_atoms(a), size_t(a->atoms)); }
    std::string directory;
    std::filesystem::path previous;  // the working directory to go back to
};

TEST_F(FilesTest, FileNameArgumentsAndTheirErrors) {
    make_file("f", "abc");
    struct Case {
        Array* name;
        int error;
    };
    Case cases[] = {
        {text("f"), DOMAIN_ERROR},                       // not boxed
        {boxed(text("")), LENGTH_ERROR},                 // empty content
        {boxed(int_range(2, 0, 1)), DOMAIN_ERROR},       // not characters
        {boxed(text("missing")), INTERFACE_ERROR},       // no such file
        {boxed(text(".")), INTERFACE_ERROR},             // a directory holds no bytes
        {boxed(text(std::string("f\0x", 3))), INTERFACE_ERROR},  // would open "f"
    };
    for (const Case& c : cases) {
        clear_error();
        EXPECT_EQ(open_file(c.name, "rb"), nullptr);
        EXPECT_EQ(pending_error, c.error);
    }
    clear_error();
    FILE* f = open_file(boxed(text("f")), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(close_file(f));
}

TEST_F(FilesTest, ReadingStopsAtTheEndOfTheFile) {
    make_file("f", "abcdef");
    FILE* f = open_named(text("f"), "rb");
    ASSERT_NE(f, nullptr);
    Array* part = read_bytes(f, 2, 3);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(bytes_of(part), "cde");
    Array* rest = read_bytes(f, -1, 10);  // continues where the file stands
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->type, CHAR);
    EXPECT_EQ(bytes_of(rest), "f");
    Array* none = read_bytes(f, 6, 4);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->atoms, 0);
    EXPECT_TRUE(close_file(f));
    EXPECT_FALSE(error_pending());
}

TEST_F(FilesTest, WritingAtAPositionKeepsTheRest) {
    make_file("f", "abcdef");
    FILE* f = open_named(text("f"), "r+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(write_bytes(f, 1, text("XY")), empty);
    EXPECT_EQ(write_bytes(f, -1, text("Z")), empty);
    EXPECT_TRUE(close_file(f));
    EXPECT_EQ(file_bytes("f"), "aXYZef");
}

TEST_F(FilesTest, AWriteThatCannotReachTheDeviceIsAnInterfaceError) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    FILE* f = open_named(text("/dev/full"), "wb");
    ASSERT_NE(f, nullptr);
    Array* r = write_bytes(f, -1, text("abc"));  // buffered, so the failure shows at the close
    bool closed = close_file(f);
    EXPECT_FALSE(r && closed);
    EXPECT_EQ(pending_error, INTERFACE_ERROR);
}

TEST_F(FilesTest, AScriptLogHoldsInputAndMarkedOutputAndIsClosedAfter) {
    bool was = output_state.enabled;
    Array* r = run_script(boxed(text("log")), text("1 2\n'x' + 1\n"), false);
    EXPECT_EQ(r, empty);
    EXPECT_EQ(output_state.session_log, nullptr);
    EXPECT_EQ(output_state.enabled, was);
    EXPECT_EQ(zu_test::output(), "");  // nothing reached the session
    std::string prompt = output_state.prompt, zero(1, '\0');
    EXPECT_EQ(file_bytes("log"),
              prompt + "1 2\n" + zero + "1 2\n" + prompt + "'x' + 1\n" + zero + "domain error\n");
}

// A line a program reads from the keyboard may be a password: the log does not get it.
TEST_F(FilesTest, AKeyboardLineReadByAScriptIsNotLogged) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    int saved_input = dup(0);
    ASSERT_GE(saved_input, 0);
    ASSERT_EQ(dup2(ends[0], 0), 0);
    close(ends[0]);
    ASSERT_EQ(write(ends[1], "secret\n", 7), 7);
    close(ends[1]);
    std::clearerr(stdin);
    Array* r = run_script(boxed(text("log")), text("k =: 1!:1 (1)\nk"), true);
    dup2(saved_input, 0);
    close(saved_input);
    std::clearerr(stdin);
    EXPECT_EQ(r, empty);
    std::string prompt = output_state.prompt, zero(1, '\0');
    EXPECT_EQ(file_bytes("log"), prompt + "k =: 1!:1 (1)\n" + prompt + "k\n" + zero + "secret\n");
    erase_name(boxed(text("k")), false);
}

TEST_F(FilesTest, ABadLogArgumentChangesNothing) {
    Array* r = run_script(boxed(text(".")), text("1"), true);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(pending_error, INTERFACE_ERROR);
    EXPECT_EQ(output_state.session_log, nullptr);
    EXPECT_TRUE(output_state.enabled);
}

// While it lives, files cannot grow past limit bytes; a write past it fails (SIGXFSZ is
// ignored, so the write is refused instead of the process being ended).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
        previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous_handler);
    }

private:
    rlimit saved{};
    void (*previous_handler)(int) = nullptr;
};

TEST_F(FilesTest, AWriteThatFailsPartWayLeavesTheFileAsItWas) {
    struct Case {
        const char* sentence;
        std::string old;  // the file f before and after
    };
    std::string a4000(4000, 'A'), a2000(2000, 'A');
    Case cases[] = {
        {"(5000$'B') 1!:2 <'f'", a4000},       // a replacement larger than the limit
        {"(2000$'B') 1!:3 <'f'", a2000},       // an append that would cross it
        {"'XYZ' 1!:12 'f';3500", a4000},       // a part written beyond it
    };
    for (const Case& c : cases) {
        make_file("f", c.old);
        std::string said;
        {
            FileSizeLimit limit(3000);
            said = zu_test::run_line(c.sentence);
        }
        EXPECT_EQ(said, "interface error\n") << c.sentence;
        EXPECT_TRUE(file_bytes("f") == c.old) << c.sentence;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                                std::filesystem::directory_iterator()),
                  1) << c.sentence << ": a temporary file was left";
    }
}

TEST_F(FilesTest, AStateSaveThatFailsLeavesTheOldStateFile) {
    zu_test::run_line("small =: 1 2 3");
    EXPECT_EQ(zu_test::run_line("2!:2 <'s'"), "1\n");
    std::string saved = file_bytes("s");
    zu_test::run_line("big =: 5000 $ 'x'");
    for (const char* sentence : {"2!:2 <'s'", "(<'big') 2!:2 <'s'"}) {
        std::string said;
        {
            FileSizeLimit limit(3000);
            said = zu_test::run_line(sentence);
        }
        EXPECT_EQ(said, "interface error\n") << sentence;
        EXPECT_TRUE(file_bytes("s") == saved) << sentence;
    }
    zu_test::run_line("4!:55 'small';'big'");
    EXPECT_EQ(zu_test::run_line("2!:4 <'s'"), "1\n");
    EXPECT_EQ(zu_test::run_line("small"), "1 2 3\n");
    zu_test::run_line("4!:55 <'small'");
}

TEST_F(FilesTest, AReplacedFileKeepsItsPermissionsAndItsLink) {
    make_file("f", "old");
    ASSERT_EQ(chmod("f", 0640), 0);
    ASSERT_EQ(symlink("f", "link"), 0);
    EXPECT_EQ(zu_test::run_line("'new' 1!:2 <'link'"), "\n");
    struct stat status;
    ASSERT_EQ(lstat("link", &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(stat("f", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(file_bytes("f"), "new");
    // a new file gets the permissions the process's mask leaves
    mode_t mask = umask(022);
    EXPECT_EQ(zu_test::run_line("'n' 1!:2 <'g'"), "\n");
    umask(mask);
    ASSERT_EQ(stat("g", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
}

}  // namespace
