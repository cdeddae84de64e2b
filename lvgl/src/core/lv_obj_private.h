/**
 * @file lv_obj_private.h
 * Internal structures of the core: objects, classes, groups, displays, input devices.
 * Not part of the public API.
 */
#ifndef LV_OBJ_PRIVATE_H
#define LV_OBJ_PRIVATE_H

#include "../../lvgl.h"
#include "../draw/sw/lv_draw_sw_target.h"
#include <stdlib.h>
#include <string.h>

#define LV_DPX_CALC(dpi, n) ((n) == 0 ? 0 : LV_MAX((((dpi) * (n) + 80) / 160), 1))

/*---------- classes ----------*/

typedef enum {
    LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    LV_OBJ_CLASS_GROUP_DEF_TRUE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
} lv_obj_class_group_def_t;

/** Editable objects take the arrow keys for their own value rather than for scrolling. */
typedef enum {
    LV_OBJ_CLASS_EDITABLE_INHERIT,
    LV_OBJ_CLASS_EDITABLE_TRUE,
    LV_OBJ_CLASS_EDITABLE_FALSE,
} lv_obj_class_editable_t;

/** Draws the object's own content (after the base class drew what it draws). */
typedef void (*lv_obj_draw_cb_t)(lv_obj_t * obj, lv_layer_t * layer);

struct _lv_obj_class_t {
    const lv_obj_class_t * base_class;
    void (*constructor_cb)(const lv_obj_class_t * class_p, lv_obj_t * obj);
    void (*destructor_cb)(const lv_obj_class_t * class_p, lv_obj_t * obj);
    void (*event_cb)(const lv_obj_class_t * class_p, lv_event_t * e);
    /** Draws the whole object except its children (NULL: inherit). */
    lv_obj_draw_cb_t draw_cb;
    /** Size of the content the widget itself shows (for LV_SIZE_CONTENT); NULL: none. */
    void (*self_size_cb)(lv_obj_t * obj, lv_point_t * size);
    const char * name;
    int32_t width_def;
    int32_t height_def;
    uint32_t group_def : 2;
    uint32_t editable : 2;
    uint32_t instance_size : 16;
};

/*---------- objects ----------*/

typedef struct {
    const lv_style_t * style;
    uint32_t selector : 24;
    uint32_t is_local : 1;
    uint32_t is_theme : 1;
} lv_obj_style_t;

struct _lv_obj_t {
    const lv_obj_class_t * class_p;
    lv_obj_t * parent;
    lv_obj_t ** children;
    uint32_t child_cnt;
    lv_group_t * group_p;
    lv_event_dsc_t ** events;
    uint32_t event_cnt;
    void * user_data;
    lv_display_t * disp;        /**< set on screens only */
    lv_area_t coords;
    lv_point_t scroll;          /**< how far the children are moved: negative when scrolled down/right */
    lv_obj_flag_t flags;
    lv_state_t state;
    lv_obj_style_t * styles;
    uint32_t style_cnt;
    uint8_t scrollbar_mode;
    uint8_t scroll_dir;
    uint8_t scroll_snap_x;
    uint8_t scroll_snap_y;
    uint8_t layout_inv : 1;
    uint8_t scr_layout_inv : 1;
    uint8_t w_layout : 1;       /**< width set by the parent's layout (flex grow) */
    uint8_t h_layout : 1;
    uint8_t is_deleting : 1;
    uint8_t style_sizes_dirty : 1;
    int32_t ext_draw_size;      /**< kept while no style changed (ext_draw_epoch) */
    uint32_t ext_draw_epoch;
};

/*---------- events ----------*/

struct _lv_event_t {
    void * current_target;
    void * original_target;
    lv_event_code_t code;
    void * user_data;
    void * param;
    struct _lv_event_t * prev;
    uint8_t deleted : 1;
    uint8_t stop_processing : 1;
    uint8_t stop_bubbling : 1;
};

/*---------- drawing ----------*/

/** Where an object draws during a refresh: the software target of the area being rendered. */
struct _lv_layer_t {
    lv_draw_sw_target_t target;
};

/*---------- groups ----------*/

struct _lv_group_t {
    lv_obj_t ** objs;
    uint32_t obj_cnt;
    lv_obj_t * obj_focus;
    lv_group_focus_cb_t focus_cb;
    lv_group_edge_cb_t edge_cb;
    void * user_data;
    uint8_t frozen : 1;
    uint8_t editing : 1;
    uint8_t refocus_policy : 1;
    uint8_t wrap : 1;
};

/*---------- displays ----------*/

#define LV_INV_BUF_SIZE 32

struct _lv_display_t {
    int32_t hor_res;
    int32_t ver_res;
    int32_t physical_hor_res;
    int32_t physical_ver_res;
    int32_t offset_x;
    int32_t offset_y;
    int32_t dpi;
    lv_display_rotation_t rotation;

    uint8_t * buf_1;
    uint8_t * buf_2;
    uint8_t * buf_act;
    uint32_t buf_size;
    lv_display_render_mode_t render_mode;
    lv_color_format_t color_format;
    lv_display_flush_cb_t flush_cb;
    lv_display_flush_wait_cb_t flush_wait_cb;
    volatile int flushing;
    volatile int flushing_last;
    uint8_t antialiasing : 1;
    uint8_t rendering_in_progress : 1;
    uint8_t inv_en_cnt;

    lv_area_t inv_areas[LV_INV_BUF_SIZE];
    uint8_t inv_area_joined[LV_INV_BUF_SIZE];
    uint32_t inv_p;
    /** Areas drawn into the other buffer by the previous refresh (direct mode with two buffers). */
    lv_area_t sync_areas[LV_INV_BUF_SIZE];
    uint32_t sync_cnt;

    lv_obj_t ** screens;
    uint32_t screen_cnt;
    lv_obj_t * act_scr;
    lv_obj_t * prev_scr;
    lv_obj_t * bottom_layer;
    lv_obj_t * top_layer;
    lv_obj_t * sys_layer;

    lv_theme_t * theme;
    lv_timer_t * refr_timer;
    lv_event_dsc_t ** events;
    uint32_t event_cnt;
    uint32_t last_activity_time;
    void * user_data;
    void * driver_data;
    /** Pixels rendered by refreshes so far (for measurements). */
    uint64_t rendered_px;
};

/*---------- input devices ----------*/

struct _lv_indev_t {
    lv_indev_type_t type;
    lv_indev_read_cb_t read_cb;
    lv_indev_state_t state;
    lv_indev_state_t key_state;  /**< the keypad's state as its keys were last handled */
    lv_indev_mode_t mode;
    uint8_t long_pr_sent : 1;
    uint8_t enabled : 1;
    uint8_t wait_until_release : 1;
    uint8_t first_repeat_due : 1;
    uint32_t pr_timestamp;
    uint32_t longpr_rep_timestamp;
    void * driver_data;
    void * user_data;
    lv_display_t * disp;
    lv_timer_t * read_timer;
    uint16_t long_press_time;
    uint16_t long_press_repeat_time;
    uint32_t last_key;
    lv_point_t last_point;
    lv_group_t * group;
    lv_event_dsc_t ** events;
    uint32_t event_cnt;
};

/*---------- timers and animations ----------*/

struct _lv_timer_t {
    uint32_t period;
    uint32_t last_run;
    lv_timer_cb_t timer_cb;
    void * user_data;
    int32_t repeat_count;
    uint32_t paused : 1;
    uint32_t auto_delete : 1;
};

/*---------- library-wide state ----------*/

typedef struct {
    bool inited;
    lv_display_t ** displays;
    uint32_t display_cnt;
    lv_display_t * disp_default;
    lv_display_t * disp_refresh;
    lv_indev_t ** indevs;
    uint32_t indev_cnt;
    lv_indev_t * indev_active;
    lv_obj_t * indev_obj_act;
    lv_group_t ** groups;
    uint32_t group_cnt;
    lv_group_t * group_default;
    lv_timer_t ** timers;
    uint32_t timer_cnt;
    bool timer_deleted;
    bool timer_created;
    bool timer_enabled;
    bool timer_run;
    uint32_t timer_idle_last;
    lv_timer_t * timer_act;
    lv_anim_t ** anims;
    uint32_t anim_cnt;
    bool anim_list_changed;
    lv_timer_t * anim_timer;
    lv_event_t * event_header;
    lv_obj_t ** async_delete;
    uint32_t async_delete_cnt;
    lv_timer_t * async_timer;
    bool style_refresh;
    /** Counts changes of any object's styles (never 0): what is derived from styles and noted
     * with the count stays valid while it is the same. */
    uint32_t style_epoch;
    lv_theme_t * theme_default;
    lv_tick_get_cb_t tick_get_cb;
    lv_delay_cb_t delay_cb;
    uint32_t unsupported_warned; /* one bit per lv_unsupported_t already reported */
    void (*log_print_cb)(lv_log_level_t level, const char * buf);
} lv_global_t;

extern lv_global_t lv_global;
#define LV_GLOBAL (&lv_global)

/*---------- internal functions ----------*/

/* pointer arrays */
bool lv_ptr_array_add(void *** arr, uint32_t * cnt, void * p);
bool lv_ptr_array_insert(void *** arr, uint32_t * cnt, uint32_t index, void * p);
bool lv_ptr_array_remove(void *** arr, uint32_t * cnt, void * p);
int32_t lv_ptr_array_index(void * const * arr, uint32_t cnt, const void * p);

/* objects */
lv_obj_t * lv_obj_class_create_obj(const lv_obj_class_t * class_p, lv_obj_t * parent);
void lv_obj_class_init_obj(lv_obj_t * obj);
void lv_obj_draw_class(lv_obj_t * obj, lv_layer_t * layer);
void lv_obj_draw_base(lv_obj_t * obj, lv_layer_t * layer);
void lv_obj_init_draw_rect_dsc(lv_obj_t * obj, lv_part_t part, lv_draw_rect_dsc_t * dsc);
void lv_obj_init_draw_label_dsc(lv_obj_t * obj, lv_part_t part, lv_draw_label_dsc_t * dsc);
void lv_obj_init_draw_image_dsc(lv_obj_t * obj, lv_part_t part, lv_draw_image_dsc_t * dsc);
void lv_obj_init_draw_arc_dsc(lv_obj_t * obj, lv_part_t part, lv_draw_arc_dsc_t * dsc);
void lv_obj_init_draw_line_dsc(lv_obj_t * obj, lv_part_t part, lv_draw_line_dsc_t * dsc);
/** Extra space the object draws outside its coordinates (outline, shadow). */
int32_t lv_obj_get_ext_draw_size(lv_obj_t * obj);
/** A style of some object changed: values derived from styles are to be found anew. */
static inline void lv_obj_style_epoch_next(void)
{
    if(++LV_GLOBAL->style_epoch == 0) LV_GLOBAL->style_epoch = 1;
}
/** What an arc's knob adds to that (its padding, shadow or outline, and 2 px). */
int32_t lv_arc_ext_draw_size(lv_obj_t * obj);
void lv_obj_style_remove_all_internal(lv_obj_t * obj, bool free_local);
void lv_obj_style_state_changed(lv_obj_t * obj, lv_state_t prev_state);
void lv_obj_layout_size_changed(lv_obj_t * obj);
/** Objects of the subtree of @p obj are deleted: stop animations, drop group membership. */
void lv_obj_destruct_tree(lv_obj_t * obj);
void lv_event_mark_deleted(void * obj);
lv_result_t lv_event_send_to_list(lv_event_dsc_t ** list, uint32_t cnt, lv_event_t * e, bool preprocess);
void lv_scroll_anim_delete(lv_obj_t * obj);

/* displays and refresh */
void lv_display_refr_timer_cb(lv_timer_t * timer);
/** Wakes the display's refresh timer: something is to be drawn or laid out. */
void lv_display_refr_request(lv_display_t * disp);
void lv_display_delete_all(void);
void lv_display_add_screen(lv_display_t * disp, lv_obj_t * scr);
void lv_display_remove_screen(lv_display_t * disp, lv_obj_t * scr);
void lv_refr_obj_and_children(lv_layer_t * layer, lv_obj_t * top_obj);

/* groups and input */
void lv_group_deinit_all(void);
void lv_indev_delete_all(void);
void lv_indev_obj_deleted(lv_obj_t * obj);

/* timers and animations */
void lv_timer_core_init(void);
void lv_timer_core_deinit(void);
void lv_anim_core_init(void);
void lv_anim_core_deinit(void);

/* themes */
void lv_theme_default_apply_to(lv_obj_t * obj);

/* async deletion */
void lv_obj_async_deinit(void);



#endif /* LV_OBJ_PRIVATE_H */
