// Ticks, timers and animations.
#include "core_test_util.h"

#include <atomic>
#include <thread>

namespace {

class TimerTest : public ctest::LvglTest {};

int g_runs = 0;
void count_cb(lv_timer_t *) { g_runs++; }
void delete_self_cb(lv_timer_t * t)
{
    g_runs++;
    lv_timer_delete(t);
}

TEST_F(TimerTest, TimersRunAtTheirPeriodOncePerHandlerCall)
{
    g_runs = 0;
    lv_timer_t * t = lv_timer_create(count_cb, 100, nullptr);
    ASSERT_NE(t, nullptr);
    lv_tick_inc(99);
    lv_timer_handler();
    EXPECT_EQ(g_runs, 0);
    lv_tick_inc(1);
    lv_timer_handler();
    EXPECT_EQ(g_runs, 1);
    // A late handler call runs a timer once, not once per missed period.
    lv_tick_inc(1000);
    lv_timer_handler();
    EXPECT_EQ(g_runs, 2);
    lv_timer_pause(t);
    lv_tick_inc(1000);
    lv_timer_handler();
    EXPECT_EQ(g_runs, 2);
    lv_timer_delete(t);
}

TEST_F(TimerTest, RepeatCountAndDeletionFromTheCallback)
{
    g_runs = 0;
    lv_timer_t * t = lv_timer_create(count_cb, 10, nullptr);
    lv_timer_set_repeat_count(t, 2);
    lv_timer_create(delete_self_cb, 10, nullptr);
    run_for(200, 10);
    EXPECT_EQ(g_runs, 3);  // two runs of the counted timer, one of the self-deleting one
}

TEST_F(TimerTest, HandlerReportsTheTimeUntilTheNextTimer)
{
    lv_timer_create(count_cb, 5, nullptr);
    lv_tick_inc(1);
    uint32_t next = lv_timer_handler();
    EXPECT_LE(next, 5u);
}

int g_completed = 0;
int32_t g_value = 0;
void set_value(void *, int32_t v) { g_value = v; }
void completed(lv_anim_t *) { g_completed++; }

TEST_F(TimerTest, AnimationRunsFromStartToEndAfterItsDelay)
{
    g_completed = 0;
    g_value = -1;
    static int var;
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, &var);
    lv_anim_set_exec_cb(&a, set_value);
    lv_anim_set_values(&a, 0, 1000);
    lv_anim_set_duration(&a, 500);
    lv_anim_set_delay(&a, 100);
    lv_anim_set_completed_cb(&a, completed);
    lv_anim_start(&a);
    EXPECT_EQ(g_value, 0);  // applied at once
    run_for(99, 33);
    EXPECT_EQ(g_value, 0);
    run_for(330, 33);
    EXPECT_GT(g_value, 300);
    EXPECT_LT(g_value, 1000);
    run_for(300, 33);
    EXPECT_EQ(g_value, 1000);
    EXPECT_EQ(g_completed, 1);
    EXPECT_EQ(lv_anim_count_running(), 0u);
}

TEST_F(TimerTest, StartingAgainReplacesTheAnimationOfTheSameVariable)
{
    static int var;
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, &var);
    lv_anim_set_exec_cb(&a, set_value);
    lv_anim_start(&a);
    lv_anim_start(&a);
    EXPECT_EQ(lv_anim_count_running(), 1u);
    EXPECT_TRUE(lv_anim_delete(&var, set_value));
    EXPECT_EQ(lv_anim_count_running(), 0u);
}

TEST(TickTest, TickMayBeAdvancedFromAnotherThread)
{
    uint32_t start = lv_tick_get();
    std::atomic<bool> go{true};
    std::thread ticker([&] {
        for(int i = 0; i < 10000; i++) lv_tick_inc(1);
        go = false;
    });
    uint32_t last = start;
    while(go) {
        uint32_t now = lv_tick_get();
        EXPECT_GE(now - start, last - start);
        last = now;
    }
    ticker.join();
    EXPECT_EQ(lv_tick_get() - start, 10000u);
    EXPECT_EQ(lv_tick_elaps(start), 10000u);
}

TEST(InitTest, InitAndDeinitCanBeRepeated)
{
    for(int i = 0; i < 3; i++) {
        lv_init();
        EXPECT_TRUE(lv_is_initialized());
        lv_display_t * d = lv_display_create(320, 240);
        lv_obj_t * l = lv_label_create(lv_screen_active());
        lv_label_set_text(l, "again");
        lv_group_set_default(lv_group_create());
        lv_obj_t * b = lv_button_create(lv_screen_active());
        EXPECT_EQ(lv_obj_get_group(b), lv_group_get_default());
        lv_spinner_create(lv_screen_active());
        lv_tick_inc(33);
        lv_timer_handler();
        EXPECT_EQ(lv_display_get_default(), d);
        lv_deinit();
        EXPECT_FALSE(lv_is_initialized());
        EXPECT_EQ(lv_display_get_default(), nullptr);
    }
}

}  // namespace
