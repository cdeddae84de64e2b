/**
 * @file lv_init.c
 * Library start-up and shut-down.
 */
#include "core/lv_obj_private.h"

lv_global_t lv_global;

void lv_init(void)
{
    if(lv_global.inited) return;
    lv_tick_get_cb_t tick_cb = lv_global.tick_get_cb;
    lv_delay_cb_t delay_cb = lv_global.delay_cb;
    memset(&lv_global, 0, sizeof(lv_global));
    lv_global.tick_get_cb = tick_cb;
    lv_global.delay_cb = delay_cb;
    lv_global.inited = true;
    lv_global.style_refresh = true;
    lv_global.style_epoch = 1;
    lv_timer_core_init();
    lv_anim_core_init();
}

void lv_deinit(void)
{
    if(!lv_global.inited) return;
    lv_display_delete_all();
    lv_indev_delete_all();
    lv_group_deinit_all();
    lv_anim_core_deinit();
    lv_obj_async_deinit();
    lv_timer_core_deinit();
    lv_theme_default_deinit();
    free(lv_global.displays);
    free(lv_global.indevs);
    free(lv_global.groups);
    free(lv_global.timers);
    free(lv_global.anims);
    lv_tick_get_cb_t tick_cb = lv_global.tick_get_cb;
    lv_delay_cb_t delay_cb = lv_global.delay_cb;
    memset(&lv_global, 0, sizeof(lv_global));
    lv_global.tick_get_cb = tick_cb;
    lv_global.delay_cb = delay_cb;
}

bool lv_is_initialized(void)
{
    return lv_global.inited;
}
