#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <stdexcept>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <qvn/cardmanagement/FirmwareUpdateAccessor.h>
#include <qvn/cardmanagement/testing/FirmwareUpdateControl.h>
#include <vrxapi/testing/StoreControl.h>

namespace {

using namespace std::chrono_literals;
using qvn::cardmanagement::FirmwareUpdateAccessor;
using qvn::cardmanagement::testing::FirmwareUpdateControl;

class store_firmware : public ::testing::Test {
protected:
    void SetUp() override { vrxapi::testing::StoreControl::reset(); }
    void TearDown() override { vrxapi::testing::StoreControl::reset(); }
    FirmwareUpdateAccessor accessor;
};

TEST_F(store_firmware, StateProgressCompletionAndAudit) {
    EXPECT_EQ(accessor.getState(), "idle");
    EXPECT_FALSE(accessor.isInProgress());
    EXPECT_THROW(accessor.setProgress("updating stations", 10.0f), std::runtime_error);
    EXPECT_THROW(accessor.completeUpdateSuccess(std::nullopt), std::runtime_error);

    std::mutex m;
    std::vector<std::string> states;
    FirmwareUpdateAccessor::Subscription sub;
    sub.onStateChange = [&](const std::string& s) {
        std::lock_guard<std::mutex> lock(m);
        states.push_back(s);
    };
    EXPECT_TRUE(accessor.subscribe(sub));

    FirmwareUpdateControl::setState("waiting end of transactions");
    EXPECT_TRUE(accessor.isInProgress());
    FirmwareUpdateControl::setState("updating stations");
    EXPECT_EQ(accessor.getState(), "updating stations");
    EXPECT_TRUE(accessor.setProgress("updating stations", 50.0f));
    EXPECT_TRUE(accessor.setProgress("updating stations", std::nullopt));
    EXPECT_TRUE(accessor.log(qvn::logging::audit::Severity(4), 0xa01500, "Starting cluster update"));
    EXPECT_TRUE(accessor.completeUpdateFailure("Not all stations were updated"));
    EXPECT_EQ(accessor.getState(), "idle");
    EXPECT_FALSE(accessor.isInProgress());
    ASSERT_TRUE(vrxapi::testing::StoreControl::waitIdle());

    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(states, (std::vector<std::string>{"waiting end of transactions", "updating stations", "idle"}));
    }
    auto progress = FirmwareUpdateControl::progress();
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0].percent, 50.0f);
    EXPECT_FALSE(progress[1].percent);
    auto completions = FirmwareUpdateControl::completions();
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_FALSE(completions[0].success);
    EXPECT_EQ(completions[0].message, "Not all stations were updated");
    auto audit = FirmwareUpdateControl::auditEntries();
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].severity, 4);
    EXPECT_EQ(audit[0].code, 0xa01500u);
    EXPECT_EQ(audit[0].text, "Starting cluster update");
}

// Every refusal throws and leaves the update as it was: nothing published, nothing completed.
struct Refusal {
    const char* label;
    const char* state;               // the state of the update
    std::function<void(FirmwareUpdateAccessor&)> call;
    bool invalidArgument;            // std::invalid_argument, else std::runtime_error
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.label; }

class store_firmware_refusal : public store_firmware, public ::testing::WithParamInterface<Refusal> {};

TEST_P(store_firmware_refusal, ThrowsAndChangesNothing) {
    FirmwareUpdateControl::setState(GetParam().state);
    if (GetParam().invalidArgument) {
        EXPECT_THROW(GetParam().call(accessor), std::invalid_argument);
    } else {
        EXPECT_THROW(GetParam().call(accessor), std::runtime_error);
    }
    EXPECT_EQ(accessor.getState(), GetParam().state);
    EXPECT_TRUE(FirmwareUpdateControl::progress().empty());
    EXPECT_TRUE(FirmwareUpdateControl::completions().empty());
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Calls, store_firmware_refusal,
    ::testing::Values(
        Refusal{"ProgressNaN", "updating stations", [](auto& a) { a.setProgress("updating stations", kNaN); }, true},
        Refusal{"ProgressAbove100", "updating stations", [](auto& a) { a.setProgress("updating stations", 150.0f); },
                true},
        Refusal{"ProgressBelow0", "updating stations", [](auto& a) { a.setProgress("updating stations", -5.0f); }, true},
        Refusal{"ProgressInfinite", "updating stations", [](auto& a) { a.setProgress("updating stations", kInf); },
                true},
        Refusal{"ProgressOfAnotherState", "waiting end of transactions",
                [](auto& a) { a.setProgress("updating stations", 10.0f); }, false},
        Refusal{"ProgressWithoutUpdate", "idle", [](auto& a) { a.setProgress("idle", 10.0f); }, false},
        Refusal{"SuccessWithoutUpdate", "idle", [](auto& a) { a.completeUpdateSuccess(std::nullopt); }, false},
        Refusal{"FailureWithoutUpdate", "idle", [](auto& a) { a.completeUpdateFailure("late"); }, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(store_firmware, ProgressBoundsAreAccepted) {
    FirmwareUpdateControl::setState("updating stations");
    EXPECT_TRUE(accessor.setProgress("updating stations", 0.0f));
    EXPECT_TRUE(accessor.setProgress("updating stations", 100.0f));
    const auto progress = FirmwareUpdateControl::progress();
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0].percent, 0.0f);
    EXPECT_EQ(progress[1].percent, 100.0f);
}

TEST_F(store_firmware, UnsubscribeEndsCallbacksEvenFromInsideOne) {
    std::atomic<int> calls{0};
    std::promise<void> done;
    FirmwareUpdateAccessor::Subscription sub;
    sub.onStateChange = [&](const std::string&) {
        if (calls++ == 0) {
            accessor.getState();
            accessor.unsubscribe(FirmwareUpdateAccessor::Subscription::Type::FIRMWARE_UPDATE);
            done.set_value();
        }
    };
    accessor.subscribe(sub);
    FirmwareUpdateControl::setState("waiting end of transactions");
    FirmwareUpdateControl::setState("idle");
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    ASSERT_TRUE(vrxapi::testing::StoreControl::waitIdle());
    EXPECT_EQ(calls.load(), 1);

    // After a plain unsubscribe nothing more arrives either.
    accessor.subscribe(sub);
    accessor.unsubscribe(FirmwareUpdateAccessor::Subscription::Type::FIRMWARE_UPDATE);
    FirmwareUpdateControl::setState("updating stations");
    ASSERT_TRUE(vrxapi::testing::StoreControl::waitIdle());
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace
