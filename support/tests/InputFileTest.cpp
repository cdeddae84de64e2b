#include <qvn/support/InputFile.h>
#include <qvn/support/JsonNesting.h>
#include <qvn/support/input_file.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using qvn::support::InputFileError;
using qvn::support::readInputFile;

namespace {

class InputFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qvn-input-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    fs::path dir_;
};

TEST_F(InputFile, ReadsRegularFilesUpToTheCap) {
    EXPECT_EQ(readInputFile(write("a", "hello"), 100), "hello");
    EXPECT_EQ(readInputFile(write("b", std::string("a\0b", 3)), 3), std::string("a\0b", 3));
    EXPECT_EQ(readInputFile(write("c", ""), 0), "");
    fs::create_symlink(dir_ / "b", dir_ / "link");
    EXPECT_EQ(readInputFile(dir_ / "link", 3), std::string("a\0b", 3));
}

// Every kind of hostile path is refused at once, with its cause in the text.
TEST_F(InputFile, RefusesWhatIsNotASmallRegularFile) {
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir_ / "zero");
    fs::create_directory(dir_ / "dir");
    write("big", "");
    fs::resize_file(dir_ / "big", 1048577);  // sparse: costs no disk
    write("four", "1234");

    struct Case {
        std::string name;
        std::size_t cap;
        InputFileError::Kind kind;
        std::string reason;
    } cases[] = {
        {"missing", 10, InputFileError::Kind::Missing, "cannot be read: No such file or directory"},
        {"fifo", 10, InputFileError::Kind::NotRegular, "is not a regular file"},
        {"zero", 10, InputFileError::Kind::NotRegular, "is not a regular file"},
        {"dir", 10, InputFileError::Kind::NotRegular, "is not a regular file"},
        {"big", qvn::support::kConfigFileLimit, InputFileError::Kind::TooLarge, "is larger than 1048576 bytes"},
        {"four", 3, InputFileError::Kind::TooLarge, "is larger than 3 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir_ / c.name;
        try {
            readInputFile(path, c.cap);
            ADD_FAILURE() << "no error";
        } catch (const InputFileError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.reason(), c.reason);
            EXPECT_EQ(std::string(e.what()), path.string() + " " + c.reason);
        }
    }
}

// A file its owner may not read. Root reads it all the same: as root the check runs in a child
// that became "nobody".
TEST_F(InputFile, UnreadableFileSaysPermissionDenied) {
    const fs::path secret = write("secret", "x");
    fs::permissions(secret, fs::perms::none);
    fs::permissions(dir_, fs::perms::all);
    const passwd* nobody = ::getpwnam("nobody");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (nobody == nullptr || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)) {
            ::_exit(3);
        }
        if (::access(secret.c_str(), R_OK) == 0) ::_exit(4);  // a capability overrides the mode
        try {
            readInputFile(secret, 10);
        } catch (const InputFileError& e) {
            ::_exit(e.kind() == InputFileError::Kind::Unreadable &&
                            e.reason() == "cannot be read: Permission denied"
                        ? 0
                        : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "root reads any file, and switching to user nobody is not permitted here";
    if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "this user reads any file (CAP_DAC_OVERRIDE)";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// In a folder anyone may write to, what another user placed decides nothing: a link of another
// user is not followed (even to a file only root may read) and a file of another user is not
// read. The kernel's protected_symlinks may be off on a station. Another user's objects need
// root to be made here.
TEST_F(InputFile, SharedFolderTrustsOnlyOwnLinksAndFiles) {
    ASSERT_EQ(::chmod(dir_.c_str(), 01777), 0);
    const fs::path secret = write("secret", "root only");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    fs::create_symlink(secret, dir_ / "own-link");
    EXPECT_EQ(readInputFile(dir_ / "own-link", 100), "root only");
    EXPECT_EQ(readInputFile(secret, 100), "root only");
    if (::geteuid() != 0) GTEST_SKIP() << "objects of another user need root";

    const uid_t other = 65534;
    fs::create_symlink(secret, dir_ / "foreign-link");
    ASSERT_EQ(::lchown((dir_ / "foreign-link").c_str(), other, other), 0);
    const fs::path foreign = write("foreign", "{}");
    ASSERT_EQ(::chown(foreign.c_str(), other, other), 0);
    for (const auto& [name, what] : {std::pair<std::string, std::string>{"foreign-link", "a link"},
                                     std::pair<std::string, std::string>{"foreign", "a file"}}) {
        SCOPED_TRACE(name);
        try {
            readInputFile(dir_ / name, 100);
            ADD_FAILURE() << "read";
        } catch (const InputFileError& e) {
            EXPECT_EQ(e.kind(), InputFileError::Kind::Untrusted);
            EXPECT_EQ(e.reason(), "is " + what + " owned by another user (uid 65534) in a folder anyone may write to; not used");
        }
    }
    // The same objects in a folder of the process's own are taken as they are.
    ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
    EXPECT_EQ(readInputFile(dir_ / "foreign-link", 100), "root only");
    EXPECT_EQ(readInputFile(foreign, 100), "{}");
}

TEST_F(InputFile, CInterfaceGivesTerminatedBufferOrCause) {
    unsigned char* data = nullptr;
    size_t size = 0;
    char why[128];
    ASSERT_EQ(qvn_read_input_file(write("a", "abc").c_str(), 10, &data, &size, why, sizeof why), 0);
    EXPECT_EQ(size, 3u);
    EXPECT_STREQ(reinterpret_cast<char*>(data), "abc");
    std::free(data);
    fs::create_directory(dir_ / "d");
    EXPECT_EQ(qvn_read_input_file((dir_ / "d").c_str(), 10, &data, &size, why, sizeof why), -1);
    EXPECT_EQ(std::string(why), (dir_ / "d").string() + " is not a regular file");
}

TEST(JsonNesting, FindsTheFirstLevelTooDeep) {
    EXPECT_FALSE(qvn::support::jsonNestingExceeded("{\"a\": [[1, 2], {\"b\": {}}]}", 4));
    EXPECT_EQ(qvn::support::jsonNestingExceeded("{\"a\": [[1, 2], {\"b\": {}}]}", 2), 7u);
    EXPECT_FALSE(qvn::support::jsonNestingExceeded(std::string(64, '[') + std::string(64, ']')));
    EXPECT_TRUE(qvn::support::jsonNestingExceeded(std::string(65, '[')));
    // Megabytes of brackets stay off the stack.
    EXPECT_TRUE(qvn::support::jsonNestingExceeded(std::string(2000000, '[')));
    // Brackets in strings do not count; broken text is the parser's to report.
    EXPECT_FALSE(qvn::support::jsonNestingExceeded("[\"[[[[[\"]", 1));
    EXPECT_FALSE(qvn::support::jsonNestingExceeded("{\"a\" 1", 1));
}

}  // namespace
