#include <qvn/support/FileStatus.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Modification and access times after the end of a 32-bit time_t (2039-09-18): the prebuilt
// libstdc++'s status calls fail for such a file on the 32-bit target.
void makeLate(const fs::path& p) {
    const timespec times[2] = {{2200000000, 0}, {2200000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

TEST(FileStatus, TellsWhatAPathNamesWhateverItsTimes) {
    std::string pattern = (fs::temp_directory_path() / "qvn-status-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    std::ofstream(dir / "file") << "x";
    std::ofstream(dir / "late-file") << "x";
    fs::create_directory(dir / "folder");
    fs::create_directory(dir / "late-folder");
    fs::create_directory_symlink(dir / "late-folder", dir / "link-to-folder");
    fs::create_symlink(dir / "missing", dir / "dangling");
    makeLate(dir / "late-file");
    makeLate(dir / "late-folder");

    struct Case {
        const char* name;
        bool exists;
        bool directory;
    };
    const Case cases[] = {
        {"file", true, false},           {"late-file", true, false}, {"folder", true, true},
        {"late-folder", true, true},     {"link-to-folder", true, true}, {"dangling", false, false},
        {"missing", false, false},       {"file/below", false, false},
    };
    for (const auto& c : cases) {
        const std::string path = (dir / c.name).string();
        EXPECT_EQ(qvn::support::pathExists(path), c.exists) << c.name;
        EXPECT_EQ(qvn::support::isDirectory(path), c.directory) << c.name;
    }
    fs::remove_all(dir);
}

}  // namespace
