/**
 * @file lv_button.c
 * Buttons.
 */
#include "../../core/lv_obj_private.h"

static void lv_button_constructor(const lv_obj_class_t * class_p, lv_obj_t * obj);

const lv_obj_class_t lv_button_class = {
    .base_class = &lv_obj_class,
    .constructor_cb = lv_button_constructor,
    .name = "button",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_TRUE,
    .instance_size = sizeof(lv_obj_t),
};

lv_obj_t * lv_button_create(lv_obj_t * parent)
{
    lv_obj_t * obj = lv_obj_class_create_obj(&lv_button_class, parent);
    if(obj) lv_obj_class_init_obj(obj);
    return obj;
}

static void lv_button_constructor(const lv_obj_class_t * class_p, lv_obj_t * obj)
{
    LV_UNUSED(class_p);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS);
}
