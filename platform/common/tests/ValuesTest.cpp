#include <qvn/common/GetTypedArgHelper.h>
#include <qvn/common/Result.h>
#include <qvn/common/TValue.h>
#include <qvn/common/Uuid.h>
#include <qvn/common/fs/Tools.h>
#include <qvn/common/service/OperatingStatus.h>
#include <qvn/common/time/UnixTime.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace qvn::common;

TEST(commonValues, UnixTime) {
    EXPECT_FALSE(time::UnixTime::UNDEFINED.isDefined());
    EXPECT_EQ(time::UnixTime::UNDEFINED.toIntegralType(), 0u);
    const time::UnixTime t(1700000000.75, 0);
    EXPECT_EQ(t.toIntegralType(), 1700000000u);
    std::ostringstream a, b;
    a << t;
    b << time::UnixTime::UNDEFINED;
    EXPECT_EQ(a.str(), "2023-11-14 22:13:20");
    EXPECT_EQ(b.str(), "UNDEFINED");
    const auto now = time::UnixTime::now();
    EXPECT_TRUE(now.isDefined());
    EXPECT_GT(now.toIntegralType(), 1700000000u);
    EXPECT_EQ(time::UnixTime(-5.0).toIntegralType(), 0u);
}

TEST(commonValues, Uuid) {
    const auto u = Uuid::generate();
    EXPECT_FALSE(u.isNil());
    EXPECT_NE(u, Uuid::generate());
    const auto parsed = Uuid::fromString(u.toString());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, u);
    EXPECT_EQ(Uuid::fromNumber(1).toString(), "00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(Uuid::fromNumber(0x1234), Uuid::fromNumber(0x1234));
    EXPECT_EQ(Uuid::fromString("00000000-0000-0000-0000-00000000ABCD"), Uuid::fromNumber(0xabcd));
    for (const char* bad : {"", "0000000-0000-0000-0000-000000000001", "00000000-0000-0000-0000-00000000000g",
                            "00000000_0000-0000-0000-000000000001", "00000000-0000-0000-0000-0000000000011"}) {
        EXPECT_FALSE(Uuid::fromString(bad).has_value()) << bad;
    }
    std::ostringstream os;
    os << Uuid();
    EXPECT_EQ(os.str(), "00000000-0000-0000-0000-000000000000");
}

// The hash is 64-bit FNV-1a on every target; where size_t has 32 bits the two halves are folded,
// so the high half still counts.
TEST(commonValues, UuidHashIsFnv1a64FoldedToSizeT) {
    const struct {
        const char* uuid;
        std::uint64_t hash64;
        std::uint32_t hash32;
    } cases[] = {
        {"00000000-0000-0000-0000-000000000000", 0x88201fb960ff6465ull, 0xe8df7bdcu},
        {"00000000-0000-0000-0000-000000000001", 0x88201eb960ff62b2ull, 0xe8df7c0bu},
        {"01234567-89ab-cdef-0123-456789abcdef", 0x3d53a23762e9e0a5ull, 0x5fba4292u},
    };
    for (const auto& c : cases) {
        const auto u = Uuid::fromString(c.uuid);
        ASSERT_TRUE(u.has_value()) << c.uuid;
        const std::size_t expected =
            sizeof(std::size_t) >= 8 ? static_cast<std::size_t>(c.hash64) : static_cast<std::size_t>(c.hash32);
        EXPECT_EQ(std::hash<Uuid>{}(*u), expected) << c.uuid;
    }
}

TEST(commonValues, TValueOrderAndResult) {
    EXPECT_EQ(TValue(true).index(), 0u);
    EXPECT_EQ(TValue(1).index(), 1u);
    EXPECT_EQ(TValue(1LL).index(), 2u);
    EXPECT_EQ(TValue(1u).index(), 3u);
    EXPECT_EQ(TValue(1ULL).index(), 4u);
    EXPECT_EQ(TValue(1.0f).index(), 5u);
    EXPECT_EQ(TValue(1.0).index(), 6u);
    EXPECT_EQ(TValue(time::UnixTime::now()).index(), 7u);
    EXPECT_EQ(TValue(std::string("x")).index(), 8u);
    EXPECT_EQ(TValue(std::any(Uuid())).index(), 9u);
    const Result<TValue> ok(TValue(5u));
    const auto err = Result<TValue>::error("failed");
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(std::get<unsigned>(ok.value()), 5u);
    EXPECT_FALSE(err);
    EXPECT_EQ(err.errorText(), "failed");
}

TEST(commonValues, TypedArgConversions) {
    EXPECT_EQ(GetTypedArgHelper<unsigned>::get("0"), 0u);
    EXPECT_EQ(GetTypedArgHelper<unsigned>::get("4294967295"), 4294967295u);
    EXPECT_TRUE(GetTypedArgHelper<bool>::get("true"));
    EXPECT_TRUE(GetTypedArgHelper<bool>::get("1"));
    EXPECT_FALSE(GetTypedArgHelper<bool>::get("false"));
    EXPECT_FALSE(getTypedArg<bool>("0"));
    EXPECT_EQ(GetTypedArgHelper<std::string>::get(" as is "), " as is ");
    for (const char* bad : {"", "-1", "+1", " 1", "1 ", "12a", "1.5", "abc"}) {
        EXPECT_THROW(GetTypedArgHelper<unsigned>::get(bad), std::invalid_argument) << bad;
    }
    EXPECT_THROW(GetTypedArgHelper<unsigned>::get("4294967296"), std::out_of_range);
    EXPECT_THROW(GetTypedArgHelper<unsigned>::get("99999999999999999999999"), std::out_of_range);
    for (const char* bad : {"", "yes", "True", "2", " true"}) {
        EXPECT_THROW(GetTypedArgHelper<bool>::get(bad), std::invalid_argument) << bad;
    }
}

TEST(commonValues, ReadFileLinesToString) {
    namespace ft = fs::tools;
    const auto dir = std::filesystem::temp_directory_path() / ("qvn-common-fs-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto file = (dir / "ciphers").string();
    std::ofstream(file) << "AES128-SHA\r\n  AES256-SHA \n\nECDHE-RSA\n";
    const std::set<ft::ReadFileOptions> trimSkip{ft::ReadFileOptions::SkipEmptyLines,
                                                 ft::ReadFileOptions::TrimWhitespace};
    EXPECT_EQ(ft::readFileLinesToString(file, ":", trimSkip), "AES128-SHA:AES256-SHA:ECDHE-RSA");
    EXPECT_EQ(ft::readFileLinesToString(file, ":", {}), "AES128-SHA\r:  AES256-SHA ::ECDHE-RSA");
    EXPECT_EQ(ft::readFileLinesToString((dir / "missing").string(), ":", trimSkip), "");
    EXPECT_THROW(ft::readFileLinesToString((dir / "missing").string(), ":", {ft::ReadFileOptions::ThrowIfUnreadable}),
                 std::system_error);
    std::filesystem::remove_all(dir);
}

// A ciphers path naming a FIFO, a device or a huge file gives no ciphers at once.
TEST(commonValues, ReadFileLinesToStringRefusesWhatIsNotASmallRegularFile) {
    namespace ft = fs::tools;
    const auto dir = std::filesystem::temp_directory_path() / ("qvn-common-hostile-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero");
    std::ofstream(dir / "huge") << "AES128-SHA\n";
    std::filesystem::resize_file(dir / "huge", 1048577);
    const std::pair<const char*, const char*> cases[] = {
        {"fifo", "is not a regular file"}, {"zero", "is not a regular file"}, {"huge", "is larger than 1048576 bytes"}};
    for (const auto& [name, cause] : cases) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        EXPECT_EQ(ft::readFileLinesToString(path, ":", {}), "");
        try {
            ft::readFileLinesToString(path, ":", {ft::ReadFileOptions::ThrowIfUnreadable});
            ADD_FAILURE() << "no error";
        } catch (const std::system_error& e) {
            EXPECT_NE(std::string(e.what()).find(path + " " + cause), std::string::npos) << e.what();
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(commonValues, OperatingStatusNames) {
    using service::OperatingStatus;
    EXPECT_EQ(service::toString(OperatingStatus::InService), "InService");
    EXPECT_EQ(service::toString(OperatingStatus::Servicing), "Servicing");
    EXPECT_EQ(service::toString(static_cast<OperatingStatus>(5)), "OutOfService");
    EXPECT_EQ(service::toString(static_cast<OperatingStatus>(99)), "OperatingStatus(99)");
}

TEST(commonValues, UnixTimePrintsEveryUnsigned32BitSecond) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {2147483647.0, "2038-01-19 03:14:07"},
        {2147483648.0, "2038-01-19 03:14:08"},
        {3000000000.5, "2065-01-24 05:20:00"},
        {4294967295.0, "2106-02-07 06:28:15"},
        {4294967295.9, "2106-02-07 06:28:15"},
        {-0.5, "1969-12-31 23:59:59"},
        {1e300, "UNDEFINED"},
        {-1e300, "UNDEFINED"},
        {std::nan(""), "UNDEFINED"},
        {std::numeric_limits<double>::infinity(), "UNDEFINED"},
    };
    for (const auto& c : cases) {
        std::ostringstream os;
        os << time::UnixTime(c.seconds);
        EXPECT_EQ(os.str(), c.text) << c.seconds;
    }
}
