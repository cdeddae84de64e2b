// Groups and keypads: focus, LV_EVENT_KEY on press and repeats, the active input device, deletion.
#include "core_test_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <string>
#include <vector>

namespace {

// A keypad scripted by the test: the read callback reports `key` and `pressed`.
struct Script {
    uint32_t key = 0;
    bool pressed = false;
};

struct KeyEvent {
    uint32_t tick;
    uint32_t key;
    uint32_t indev_key;
    lv_indev_state_t state;
    void * user_data;
};

void read_cb(lv_indev_t * indev, lv_indev_data_t * data)
{
    auto * s = static_cast<Script *>(lv_indev_get_user_data(indev));
    data->key = s->key;
    data->state = s->pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
}

std::vector<KeyEvent> * g_events = nullptr;

void key_cb(lv_event_t * e)
{
    lv_indev_t * indev = lv_indev_active();
    g_events->push_back(KeyEvent{lv_tick_get(), lv_event_get_key(e), lv_indev_get_key(indev), lv_indev_get_state(indev),
                                 lv_event_get_user_data(e)});
}

class InputTest : public ctest::LvglTest {
protected:
    void SetUp() override
    {
        ctest::LvglTest::SetUp();
        g_events = &events;
        group = lv_group_create();
        lv_group_set_default(group);
        indev = lv_indev_create();
        lv_indev_set_type(indev, LV_INDEV_TYPE_KEYPAD);
        lv_indev_set_read_cb(indev, read_cb);
        lv_indev_set_user_data(indev, &script);
        lv_indev_set_group(indev, lv_group_get_default());
    }
    void TearDown() override
    {
        ctest::LvglTest::TearDown();
        g_events = nullptr;
    }
    // Runs the timers at every millisecond for `ms` milliseconds.
    static void run_ms(uint32_t ms)
    {
        for(uint32_t i = 0; i < ms; i++) {
            lv_tick_inc(1);
            lv_timer_handler();
        }
    }

    Script script;
    std::vector<KeyEvent> events;
    lv_group_t * group = nullptr;
    lv_indev_t * indev = nullptr;
};

TEST_F(InputTest, FirstObjectOfAGroupTakesTheFocus)
{
    lv_group_add_obj(group, scr);
    EXPECT_EQ(lv_group_get_focused(group), scr);
    lv_obj_t * cont = lv_obj_create(scr);
    lv_group_add_obj(group, cont);
    EXPECT_EQ(lv_group_get_focused(group), scr);
    lv_group_focus_obj(cont);
    EXPECT_EQ(lv_group_get_focused(group), cont);
    EXPECT_TRUE(lv_obj_has_state(cont, LV_STATE_FOCUSED));
    EXPECT_FALSE(lv_obj_has_state(scr, LV_STATE_FOCUSED));
}

TEST_F(InputTest, ButtonsJoinTheDefaultGroupWithoutTakingTheFocus)
{
    lv_obj_t * cont = lv_obj_create(scr);
    lv_group_add_obj(group, cont);
    lv_obj_t * btn = lv_button_create(cont);
    EXPECT_EQ(lv_obj_get_group(btn), group);
    EXPECT_EQ(lv_group_get_obj_count(group), 2u);
    EXPECT_EQ(lv_group_get_focused(group), cont);
    lv_obj_t * label = lv_label_create(cont);
    EXPECT_EQ(lv_obj_get_group(label), nullptr);
}

TEST_F(InputTest, KeyIsSentOnPressAndRepeatedWhileHeldButNotOnRelease)
{
    lv_obj_t * cont = lv_obj_create(scr);
    lv_group_add_obj(group, cont);
    lv_group_focus_obj(cont);
    int row = 3;
    lv_obj_add_event_cb(cont, key_cb, LV_EVENT_KEY, &row);

    run_ms(100);
    ASSERT_TRUE(events.empty());
    script.key = 615;
    script.pressed = true;
    run_ms(33);  // the next read sees the press
    ASSERT_EQ(events.size(), 1u);
    uint32_t t0 = events[0].tick;
    EXPECT_EQ(events[0].key, 615u);  // Linux key codes pass unchanged
    EXPECT_EQ(events[0].indev_key, 615u);
    EXPECT_EQ(events[0].state, LV_INDEV_STATE_PRESSED);
    EXPECT_EQ(events[0].user_data, &row);

    // Held: nothing until the long-press time, then a key at every repeat time (reads every 33 ms).
    run_ms(400);
    EXPECT_EQ(events.size(), 1u);
    run_ms(800);
    ASSERT_GE(events.size(), 5u);
    EXPECT_GT(events[1].tick - t0, 400u);
    EXPECT_LT(events[1].tick - t0, 400u + 2 * 33 + 1);
    for(size_t i = 2; i < events.size(); i++) {
        uint32_t gap = events[i].tick - events[i - 1].tick;
        EXPECT_GT(gap, 100u) << i;
        EXPECT_LE(gap, 100u + 33) << i;
        EXPECT_EQ(events[i].key, 615u);
    }

    // Release: nothing more.
    size_t n = events.size();
    script.pressed = false;
    run_ms(1000);
    EXPECT_EQ(events.size(), n);
    EXPECT_EQ(lv_indev_get_state(indev), LV_INDEV_STATE_RELEASED);
}

// Key timing of a held side key read every millisecond: the press sends the key; reaching the
// long-press time (more than 400 ms) sends nothing itself, the first repeat follows at the next read
// and each further one once more than the repeat time (100 ms) has passed; the release sends nothing.
struct HoldCase {
    uint32_t hold_ms;
    std::vector<uint32_t> keys_at;  // ticks after the press
};

class KeyTiming : public InputTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(KeyTiming, KeysOnPressAndRepeatsNoneOnRelease)
{
    lv_group_add_obj(group, scr);
    lv_obj_add_event_cb(scr, key_cb, LV_EVENT_KEY, nullptr);
    script.key = 617;
    script.pressed = true;
    lv_tick_inc(1);
    const uint32_t t0 = lv_tick_get();
    lv_indev_read(indev);
    for(uint32_t ms = 0; ms < GetParam().hold_ms; ms++) {
        lv_tick_inc(1);
        lv_indev_read(indev);
    }
    script.pressed = false;
    for(uint32_t ms = 0; ms < 1000; ms++) {
        lv_tick_inc(1);
        lv_indev_read(indev);
    }
    std::vector<uint32_t> at;
    for(const KeyEvent & e : events) {
        at.push_back(e.tick - t0);
        EXPECT_EQ(e.key, 617u);
        EXPECT_EQ(e.state, LV_INDEV_STATE_PRESSED);
    }
    EXPECT_EQ(at, GetParam().keys_at);
}

INSTANTIATE_TEST_SUITE_P(Hold, KeyTiming,
                         ::testing::Values(HoldCase{0, {0}}, HoldCase{400, {0}}, HoldCase{401, {0}},
                                           HoldCase{402, {0, 402}}, HoldCase{502, {0, 402}},
                                           HoldCase{503, {0, 402, 503}}, HoldCase{650, {0, 402, 503, 604}}),
                         [](const ::testing::TestParamInfo<HoldCase> & info) {
                             return "Held" + std::to_string(info.param.hold_ms) + "ms";
                         });

// Keys go to the focused object of the keypad's group only, and follow the focus when it moves.
TEST_F(InputTest, KeysFollowTheFocus)
{
    lv_obj_t * first = lv_obj_create(scr);
    lv_obj_t * second = lv_obj_create(scr);
    lv_group_add_obj(group, first);
    lv_group_add_obj(group, second);
    int first_tag = 1;
    int second_tag = 2;
    lv_obj_add_event_cb(first, key_cb, LV_EVENT_KEY, &first_tag);
    lv_obj_add_event_cb(second, key_cb, LV_EVENT_KEY, &second_tag);
    for(lv_obj_t * focus : {second, first}) {
        lv_group_focus_obj(focus);
        script.key = 614;
        script.pressed = true;
        run_ms(40);
        script.pressed = false;
        run_ms(40);
    }
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].user_data, &second_tag);
    EXPECT_EQ(events[1].user_data, &first_tag);
}

TEST_F(InputTest, ShortPressSendsExactlyOneKey)
{
    lv_group_add_obj(group, scr);
    lv_obj_add_event_cb(scr, key_cb, LV_EVENT_KEY, nullptr);
    script.key = 616;
    script.pressed = true;
    run_ms(120);
    script.pressed = false;
    run_ms(600);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key, 616u);
}

TEST_F(InputTest, EveryCallbackOfTheFocusedObjectRunsWithItsOwnUserData)
{
    lv_obj_t * cont = lv_obj_create(scr);
    lv_group_add_obj(group, cont);
    int rows[4] = {};
    for(int & r : rows) lv_obj_add_event_cb(cont, key_cb, LV_EVENT_KEY, &r);
    script.key = 614;
    script.pressed = true;
    run_ms(40);
    ASSERT_EQ(events.size(), 4u);
    for(int i = 0; i < 4; i++) EXPECT_EQ(events[i].user_data, &rows[i]);
    EXPECT_EQ(lv_indev_active(), nullptr);  // only valid during input processing
}

TEST_F(InputTest, CleanRemovesChildrenFromTheGroupAndDropsTheirCallbacks)
{
    lv_group_add_obj(group, scr);
    lv_obj_add_event_cb(scr, key_cb, LV_EVENT_KEY, scr);
    lv_obj_t * cont = lv_obj_create(scr);
    lv_group_add_obj(group, cont);
    lv_group_focus_obj(cont);
    lv_obj_add_event_cb(cont, key_cb, LV_EVENT_KEY, cont);
    lv_button_create(cont);
    lv_button_create(cont);
    ASSERT_EQ(lv_group_get_obj_count(group), 4u);

    lv_obj_clean(scr);
    EXPECT_EQ(lv_obj_get_child_count(scr), 0u);
    EXPECT_EQ(lv_group_get_obj_count(group), 1u);
    EXPECT_EQ(lv_group_get_focused(group), scr);

    script.key = 617;
    script.pressed = true;
    run_ms(40);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].user_data, scr);
}

int g_deleted = 0;
void delete_cb(lv_event_t *) { g_deleted++; }

TEST_F(InputTest, CleanSendsDeleteOnceAndCancelsAnimations)
{
    g_deleted = 0;
    lv_obj_t * cont = lv_obj_create(scr);
    lv_obj_add_event_cb(cont, delete_cb, LV_EVENT_DELETE, nullptr);
    lv_obj_t * bar = lv_bar_create(cont);
    lv_obj_add_event_cb(bar, delete_cb, LV_EVENT_DELETE, nullptr);
    lv_obj_set_style_anim_duration(bar, 500, 0);
    lv_bar_set_value(bar, 80, LV_ANIM_ON);
    lv_spinner_create(cont);
    EXPECT_GT(lv_anim_count_running(), 0u);
    lv_obj_clean(scr);
    EXPECT_EQ(g_deleted, 2);
    EXPECT_EQ(lv_anim_count_running(), 0u);
    run_ms(600);
}

TEST_F(InputTest, DeletingTheFocusedObjectMovesTheFocus)
{
    lv_obj_t * a = lv_obj_create(scr);
    lv_obj_t * b = lv_obj_create(scr);
    lv_group_add_obj(group, a);
    lv_group_add_obj(group, b);
    lv_group_focus_obj(b);
    lv_obj_delete(b);
    EXPECT_EQ(lv_group_get_focused(group), a);
    EXPECT_TRUE(lv_obj_has_state(a, LV_STATE_FOCUSED));
    lv_obj_delete(a);
    EXPECT_EQ(lv_group_get_focused(group), nullptr);
}

void delete_self_cb(lv_event_t * e)
{
    lv_obj_delete(lv_event_get_current_target_obj(e));
    g_deleted++;
}

TEST_F(InputTest, ACallbackMayDeleteItsObject)
{
    g_deleted = 0;
    lv_obj_t * cont = lv_obj_create(scr);
    lv_group_add_obj(group, cont);
    lv_obj_add_event_cb(cont, delete_self_cb, LV_EVENT_KEY, nullptr);
    lv_obj_add_event_cb(cont, key_cb, LV_EVENT_KEY, nullptr);  // must not run after the deletion
    script.key = 615;
    script.pressed = true;
    run_ms(40);
    EXPECT_EQ(g_deleted, 1);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(lv_obj_get_child_count(scr), 0u);
}

TEST_F(InputTest, ContinueReadingProcessesQueuedEventsInOneRead)
{
    static int reads;
    reads = 0;
    lv_indev_set_read_cb(indev, [](lv_indev_t *, lv_indev_data_t * data) {
        // A press and a release both waiting: both are processed in the same timer run.
        data->key = 614;
        data->state = reads == 0 ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
        data->continue_reading = reads == 0;
        reads++;
    });
    lv_group_add_obj(group, scr);
    lv_obj_add_event_cb(scr, key_cb, LV_EVENT_KEY, nullptr);
    lv_tick_inc(40);
    lv_timer_handler();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(lv_indev_get_state(indev), LV_INDEV_STATE_RELEASED);
}

// What the delete callback of an input device saw: the device must still be intact at that moment.
struct DeleteSeen {
    int calls = 0;
    int other_calls = 0;
    void * target = nullptr;
    lv_event_code_t code = LV_EVENT_ALL;
    void * user_data = nullptr;
    lv_indev_type_t type = LV_INDEV_TYPE_NONE;
    bool still_listed = false;
};

void indev_delete_cb(lv_event_t * e)
{
    auto * seen = static_cast<DeleteSeen *>(lv_event_get_user_data(e));
    auto * indev = static_cast<lv_indev_t *>(lv_event_get_target(e));
    seen->calls++;
    seen->target = indev;
    seen->code = lv_event_get_code(e);
    seen->user_data = lv_event_get_user_data(e);
    seen->type = lv_indev_get_type(indev);
    for(lv_indev_t * i = lv_indev_get_next(nullptr); i != nullptr; i = lv_indev_get_next(i)) {
        if(i == indev) seen->still_listed = true;
    }
}

// Drivers free their data and close their devices on LV_EVENT_DELETE: it must reach the device
// exactly once, before it is freed, whether the program deletes it or lv_deinit deletes what is left.
class IndevDeleteTest : public InputTest, public ::testing::WithParamInterface<bool> {};

TEST_P(IndevDeleteTest, DeleteEventReachesTheDeviceOnce)
{
    const bool by_deinit = GetParam();
    DeleteSeen seen;
    lv_indev_add_event_cb(indev, indev_delete_cb, LV_EVENT_DELETE, &seen);
    // A callback filtered on another event stays silent.
    lv_indev_add_event_cb(
        indev, [](lv_event_t * e) { static_cast<DeleteSeen *>(lv_event_get_user_data(e))->other_calls++; },
        LV_EVENT_KEY, &seen);
    void * expected = indev;
    if(by_deinit) {
        lv_deinit();
        EXPECT_FALSE(lv_is_initialized());
    }
    else {
        lv_indev_delete(indev);
        EXPECT_EQ(lv_indev_get_next(nullptr), nullptr);
    }
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.target, expected);
    EXPECT_EQ(seen.code, LV_EVENT_DELETE);
    EXPECT_EQ(seen.user_data, &seen);
    EXPECT_EQ(seen.type, LV_INDEV_TYPE_KEYPAD);
    EXPECT_TRUE(seen.still_listed);
    EXPECT_EQ(seen.other_calls, 0);
    indev = nullptr;
    // TearDown's lv_deinit must not notify a device a second time.
    if(!by_deinit) lv_deinit();
    EXPECT_EQ(seen.calls, 1);
}

INSTANTIATE_TEST_SUITE_P(ByPath, IndevDeleteTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> & info) {
                             return std::string(info.param ? "LvDeinit" : "LvIndevDelete");
                         });

}  // namespace
