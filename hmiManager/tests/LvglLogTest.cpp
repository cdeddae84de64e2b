// LVGL's log lines in the program log: the line LVGL hands to its print callback, taken apart into
// function, file, line and message, and passed on with that source.

#include "LvglLog.h"

#include <qvn/logging/Logger.h>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <lvgl.h>

#include <sstream>
#include <string>

using qvn::display::LvglLogLine;
using qvn::display::parseLvglLogLine;

namespace {

struct ParseCase {
    const char* what;
    std::string text;
    bool timestamp;
    bool fileLine;
    std::string function;  // empty: the text is not a line of that shape and comes back whole
    std::string file;
    int line;
    std::string message;
};

TEST(lvglLog, LinesAreTakenApartAsLvglWritesThem) {
    const ParseCase cases[] = {
        {"file and line", "[Warn] lv_image_set_src: failed to get image info: A:/a b.png lv_image.c:62", false, true,
         "lv_image_set_src", "lv_image.c", 62, "failed to get image info: A:/a b.png"},
        {"no file and line", "[Error] lv_obj_delete: a: 1", false, false, "lv_obj_delete", "", 0, "a: 1"},
        {"time stamp", "[Info]\t(12.345, +6)\t lv_init: begin lv_init.c:100", true, true, "lv_init", "lv_init.c", 100,
         "begin"},
        {"every level", "[User] main: x y.c:1", false, true, "main", "y.c", 1, "x"},
        {"an empty message", "[Trace] f:  lv_obj.c:7", false, true, "f", "lv_obj.c", 7, ""},
        {"a message ending like a file, no file configured", "[Warn] f: value a:1", false, false, "f", "", 0,
         "value a:1"},
        {"lv_log's own text", "hello: world x.c:3", false, true, "", "", 0, ""},
        {"another level name", "[Note] f: x y.c:1", false, true, "", "", 0, ""},
        {"no function", "[Warn] : x y.c:1", false, true, "", "", 0, ""},
        {"a function with a blank", "[Warn] a b: x y.c:1", false, true, "", "", 0, ""},
        {"file and line missing", "[Warn] f: two words", false, true, "", "", 0, ""},
        {"a line that is no number", "[Warn] f: x y.c:12a", false, true, "", "", 0, ""},
        {"a negative line", "[Warn] f: x y.c:-3", false, true, "", "", 0, ""},
        {"a time stamp missing", "[Warn] f: x y.c:1", true, true, "", "", 0, ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        const LvglLogLine parsed = parseLvglLogLine(c.text, c.timestamp, c.fileLine);
        EXPECT_EQ(parsed.function, c.function);
        EXPECT_EQ(parsed.file, c.file);
        EXPECT_EQ(parsed.line, c.line);
        EXPECT_EQ(parsed.message, c.function.empty() ? c.text : c.message);
    }
}

class LvglLogSource : public ::testing::Test {
protected:
    void SetUp() override { lv_init(); }
    void TearDown() override { lv_deinit(); }
};

std::string printed;

// The line LVGL writes for LV_LOG_WARN, with the configuration the programs build with: the layer
// writes it as LVGL 9.1 does (this test runs against both).
TEST_F(LvglLogSource, LvglWritesFunctionMessageFileAndLine) {
    printed.clear();
    lv_log_register_print_cb([](lv_log_level_t level, const char* buf) {
        EXPECT_EQ(level, LV_LOG_LEVEL_WARN);
        printed += buf;
    });
    const int line = __LINE__ + 1;
    LV_LOG_WARN("a warning %d", 2);
    EXPECT_EQ(printed, "[Warn] TestBody: a warning 2 LvglLogTest.cpp:" + std::to_string(line) + "\n");

    const std::string withoutNewline = printed.substr(0, printed.size() - 1);
    const LvglLogLine parsed = parseLvglLogLine(withoutNewline);
    EXPECT_EQ(parsed.function, "TestBody");
    EXPECT_EQ(parsed.file, "LvglLogTest.cpp");
    EXPECT_EQ(parsed.line, line);
    EXPECT_EQ(parsed.message, "a warning 2");
}

// The program log shows LVGL's function, file and line as the line's source, also when its
// backtrace is written out after LVGL's buffer is gone.
TEST_F(LvglLogSource, TheProgramLogShowsLvglsSource) {
    qvn::display::routeLvglLogToLogger();
    auto logger = qvn::logging::getLogger("qvn-jkv-display-hmiManager");
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    sink->set_pattern("%l|%s|%#|%!|%v");
    logger->sinks().push_back(sink);
    const int line = __LINE__ + 1;
    LV_LOG_ERROR("an error %s", "here");
    LV_LOG("lv_log's own text\n");
    qvn::logging::dumpBacktrace();
    logger->sinks().pop_back();

    const std::string expected = "error|LvglLogTest.cpp|" + std::to_string(line) + "|TestBody|an error here\n";
    const std::string text = out.str();
    const auto first = text.find(expected);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("info||||lv_log's own text\n"), std::string::npos) << text;
    EXPECT_NE(text.find(expected, first + 1), std::string::npos) << "backtrace:\n" << text;
}

}  // namespace
