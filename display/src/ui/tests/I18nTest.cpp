// Translations with a catalogue compiled by msgfmt and a locale made by localedef, both in a
// temporary folder (LOCPATH points there before the first setlocale).

#include <libintl.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "I18n.h"
#include "Ui.h"
#include "UiTestSupport.h"

using namespace qvn::display;
using uitest::FakeModel;
using uitest::LogCapture;

namespace fs = std::filesystem;

namespace {

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ThrowingModel : public FakeModel {
public:
    std::string getEvseLanguage(std::uint32_t id) override {
        if (fail) throw std::out_of_range("map::at");
        return FakeModel::getEvseLanguage(id);
    }
    std::atomic<bool> fail{false};
};

// Catalogues and locales shared by the tests of this program.
class TranslationsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/ui-i18n-test-XXXXXX";
        const char* dir = ::mkdtemp(pattern);
        ASSERT_NE(dir, nullptr);
        root = dir;
        catalogues = root / "catalogues";
        const fs::path messages = catalogues / "de_DE" / "LC_MESSAGES";
        fs::create_directories(messages);
        std::ofstream(root / "de.po") << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                         "msgid \"LABEL_TITLE_CHARGING\"\nmsgstr \"Laden läuft\"\n";
        ASSERT_EQ(run("msgfmt -o '" + (messages / "quillon.mo").string() + "' '" + (root / "de.po").string() + "'"), 0);
        const fs::path locales = root / "locales";
        fs::create_directories(locales);
        ASSERT_EQ(run("localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' >/dev/null 2>&1"), 0);
        ::setenv("LOCPATH", locales.c_str(), 1);
        ::unsetenv("LANGUAGE");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    static inline fs::path root;
    static inline fs::path catalogues;
};

}  // namespace

TEST(Translations, FollowTheModelsLanguage) {
    ThrowingModel model;
    model.setLanguage("de_DE");
    uiSetModel(&model);
    LogCapture log;

    i18nInit(TranslationsEnvironment::catalogues.string() + "/");
    EXPECT_STREQ(gettext("LABEL_TITLE_CHARGING"), "Laden läuft");
    EXPECT_STREQ(gettext("LABEL_TITLE_UNKNOWN"), "LABEL_TITLE_UNKNOWN");
    EXPECT_EQ(log.count("Set language to de_DE"), 1u);
    EXPECT_EQ(log.count("Binding text domain quillon to " + TranslationsEnvironment::catalogues.string() +
                        "/ folder, success"),
              1u);
    // No screen yet: the refresh is refused.
    EXPECT_EQ(log.count("ScreenIdNoScreen is not a valid screen id"), 1u);
    EXPECT_EQ(model.subscriberCount(), 1u);

    // The same language again: nothing happens.
    log.clear();
    model.notify();
    EXPECT_TRUE(log.lines().empty());

    // A language whose locale is missing: one error, the texts stay, no retry.
    model.setLanguage("fr_FR");
    model.notify();
    EXPECT_EQ(log.count("Language changed on model side from de_DE to fr_FR"), 1u);
    EXPECT_EQ(log.count("Failed to set language fr_FR"), 1u);
    EXPECT_EQ(i18nCurrentLanguage(), "fr_FR");
    EXPECT_STREQ(gettext("LABEL_TITLE_CHARGING"), "Laden läuft");
    model.notify();
    EXPECT_EQ(log.count("Failed to set language fr_FR"), 1u);

    // A locale without a catalogue: the keys come back.
    model.setLanguage("C");
    model.notify();
    EXPECT_STREQ(gettext("LABEL_TITLE_CHARGING"), "LABEL_TITLE_CHARGING");
    model.setLanguage("de_DE");
    model.notify();
    EXPECT_STREQ(gettext("LABEL_TITLE_CHARGING"), "Laden läuft");
    EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "de_DE.UTF-8");

    // A failing model read is logged and does not leave the callback.
    model.fail = true;
    log.clear();
    EXPECT_NO_THROW(model.notify());
    EXPECT_EQ(log.count("Translations model callback failed: map::at"), 1u);

    uiSetModel(nullptr);
}

// A catalogue whose hash table header lies (gettext reads outside the file and crashes): the keys
// are shown and the rejection is logged; a sound language afterwards is translated again.
TEST(Translations, DamagedCatalogueShowsTheKeys) {
    const fs::path damaged = TranslationsEnvironment::root / "damaged";
    fs::create_directories(damaged / "de_DE" / "LC_MESSAGES");
    std::ifstream in(TranslationsEnvironment::catalogues / "de_DE" / "LC_MESSAGES" / "quillon.mo", std::ios::binary);
    std::string mo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(mo.size(), 28u);
    // The hash table's offset moved to the last word of the file.
    const std::uint32_t offset = static_cast<std::uint32_t>(mo.size() - 4);
    for (int i = 0; i < 4; ++i) mo[24 + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
    const fs::path file = damaged / "de_DE" / "LC_MESSAGES" / "quillon.mo";
    std::ofstream(file, std::ios::binary) << mo;

    FakeModel model;
    model.setLanguage("de_DE");
    uiSetModel(&model);
    LogCapture log;
    i18nInit(damaged.string() + "/");
    EXPECT_EQ(log.count("Translation catalogue rejected, showing the keys: " + file.string() +
                        ": hash table lies outside the file"),
              1u);
    EXPECT_STREQ(gettext("LABEL_TITLE_CHARGING"), "LABEL_TITLE_CHARGING");
    EXPECT_STREQ(gettext("LABEL_TITLE_UNKNOWN"), "LABEL_TITLE_UNKNOWN");

    // Once the catalogue is mended, the next language change uses it.
    fs::copy_file(TranslationsEnvironment::catalogues / "de_DE" / "LC_MESSAGES" / "quillon.mo", file,
                  fs::copy_options::overwrite_existing);
    model.setLanguage("C");
    model.notify();
    model.setLanguage("de_DE");
    model.notify();
    EXPECT_STREQ(gettext("LABEL_TITLE_CHARGING"), "Laden läuft");
    uiSetModel(nullptr);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TranslationsEnvironment);
    return RUN_ALL_TESTS();
}
