#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Catalogue.h"
#include "MoFile.h"

namespace fs = std::filesystem;
using qvn::display::catalogueProblem;

namespace {

const std::vector<std::pair<std::string, std::string>> kPairs = {
    {"", "Content-Type: text/plain; charset=UTF-8\n"}, {"LABEL_A", "A"}, {"LABEL_B", "Bee"}};

TEST(displayCatalogue, SoundCataloguesPass) {
    EXPECT_EQ(catalogueProblem(motest::makeMo(kPairs)), std::nullopt);
    EXPECT_EQ(catalogueProblem(motest::makeMo(kPairs, 7, true)), std::nullopt);   // big-endian
    EXPECT_EQ(catalogueProblem(motest::makeMo(kPairs, 0)), std::nullopt);         // no hash table
    EXPECT_EQ(catalogueProblem(motest::makeMo({}, 3)), std::nullopt);
}

// Each damage of a sound catalogue, and what the check says about it.
TEST(displayCatalogue, DamagedCataloguesAreRefused) {
    const std::string sound = motest::makeMo(kPairs);
    const struct {
        const char* name;
        std::size_t field;  // header field to overwrite, or SIZE_MAX for `edit`
        std::uint32_t value;
        const char* problem;
    } cases[] = {
        {"magic", motest::kMagic, 0x12345678, "not a catalogue (bad magic number)"},
        {"revision", motest::kRevision, 1, "unsupported revision 1"},
        {"count", motest::kCount, 0x20000000, "original string table lies outside the file"},
        {"originals offset", motest::kOriginals, 0xFFFFFFF0, "original string table lies outside the file"},
        {"translations offset", motest::kTranslations, static_cast<std::uint32_t>(sound.size()),
         "translated string table lies outside the file"},
        {"unaligned table", motest::kOriginals, 29, "original string table lies outside the file"},
        {"hash size", motest::kHashSize, 0x7FFFFFFF, "hash table lies outside the file"},
        {"hash offset", motest::kHashTable, 0xFFFFFFFC, "hash table lies outside the file"},
        {"hash size not prime", motest::kHashSize, 4, "hash table size 4 is not prime"},
        {"hash full", motest::kHashSize, 3, "hash table has no free slot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = sound;
        motest::put32(bytes, c.field, c.value);
        EXPECT_EQ(catalogueProblem(bytes), std::string(c.problem));
    }

    std::string entry = sound;
    motest::put32(entry, 28 + 16 * 3, 9);   // first hash slot names string 9 of 3
    EXPECT_EQ(catalogueProblem(entry), std::string("hash table entry 0 names no string"));
    std::string unterminated = sound;
    unterminated.back() = 'x';   // the last translation loses its NUL
    EXPECT_EQ(catalogueProblem(unterminated), std::string("translated string 2 lies outside the file or is not terminated"));
    std::string longString = sound;
    motest::put32(longString, 28, 0xFFFFFF00);   // length of original 0
    EXPECT_EQ(catalogueProblem(longString), std::string("original string 0 lies outside the file or is not terminated"));
    EXPECT_EQ(catalogueProblem(sound.substr(0, 27)), std::string("too short for a catalogue header"));
    // Cut inside the last key.
    EXPECT_EQ(catalogueProblem(sound.substr(0, sound.size() - 5)),
              std::string("original string 2 lies outside the file or is not terminated"));
}

TEST(displayCatalogue, CandidatesFollowGettextsNames) {
    const auto paths = qvn::display::catalogueCandidates("/l", "de_DE", "quillon");
    const std::vector<std::string> expected = {
        "/l/de_DE.UTF-8/LC_MESSAGES/quillon.mo", "/l/de_DE.utf8/LC_MESSAGES/quillon.mo",
        "/l/de_DE/LC_MESSAGES/quillon.mo",       "/l/de.UTF-8/LC_MESSAGES/quillon.mo",
        "/l/de.utf8/LC_MESSAGES/quillon.mo",     "/l/de/LC_MESSAGES/quillon.mo"};
    EXPECT_EQ(paths, expected);
}

TEST(displayCatalogue, BrokenCatalogueNamesTheFile) {
    char pattern[] = "/tmp/quillon-catalogue-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    fs::create_directories(root / "de_DE/LC_MESSAGES");
    fs::create_directories(root / "de/LC_MESSAGES");
    std::ofstream(root / "de_DE/LC_MESSAGES/quillon.mo", std::ios::binary) << motest::makeMo(kPairs);
    EXPECT_EQ(qvn::display::brokenCatalogue(root.string(), "de_DE", "quillon"), std::nullopt);
    EXPECT_EQ(qvn::display::brokenCatalogue(root.string(), "fr_FR", "quillon"), std::nullopt);   // none at all

    // The fallback language's file is checked too: gettext may open it.
    std::string bad = motest::makeMo(kPairs);
    motest::put32(bad, motest::kHashSize, 0x7FFFFFFF);
    std::ofstream(root / "de/LC_MESSAGES/quillon.mo", std::ios::binary) << bad;
    EXPECT_EQ(qvn::display::brokenCatalogue(root.string(), "de_DE", "quillon"),
              (root / "de/LC_MESSAGES/quillon.mo").string() + ": hash table lies outside the file");
    fs::remove(root / "de/LC_MESSAGES/quillon.mo");
    ASSERT_EQ(::mkfifo((root / "de/LC_MESSAGES/quillon.mo").c_str(), 0600), 0);
    EXPECT_EQ(qvn::display::brokenCatalogue(root.string(), "de_DE", "quillon"),
              (root / "de/LC_MESSAGES/quillon.mo").string() + ": is not a regular file");
    fs::remove_all(root);
}

}  // namespace
