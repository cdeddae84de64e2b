/**
 * @file lv_image.c
 * Images; the size comes from the source's header.
 */
#include "../../core/lv_obj_private.h"
#include "../../misc/lv_unsupported_private.h"
#include "../../libs/lv_image_source.h"

typedef struct {
    lv_obj_t obj;
    const void * src;
    char * src_copy;
    int32_t w;
    int32_t h;
    int32_t offset_x;
    int32_t offset_y;
    int32_t rotation;
    int32_t scale;
    lv_point_t pivot;
    lv_image_align_t align;
    uint8_t antialias : 1;
} lv_image_t;

static void lv_image_constructor(const lv_obj_class_t * class_p, lv_obj_t * obj);
static void lv_image_destructor(const lv_obj_class_t * class_p, lv_obj_t * obj);
static void lv_image_draw(lv_obj_t * obj, lv_layer_t * layer);
static void lv_image_self_size(lv_obj_t * obj, lv_point_t * size);
static void update_align(lv_obj_t * obj);

const lv_obj_class_t lv_image_class = {
    .base_class = &lv_obj_class,
    .constructor_cb = lv_image_constructor,
    .destructor_cb = lv_image_destructor,
    .draw_cb = lv_image_draw,
    .self_size_cb = lv_image_self_size,
    .name = "image",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .instance_size = sizeof(lv_image_t),
};

lv_obj_t * lv_image_create(lv_obj_t * parent)
{
    lv_obj_t * obj = lv_obj_class_create_obj(&lv_image_class, parent);
    if(obj) lv_obj_class_init_obj(obj);
    return obj;
}

void lv_image_set_src(lv_obj_t * obj, const void * src)
{
    if(obj == NULL) return;
    lv_image_t * img = (lv_image_t *)obj;
    lv_obj_invalidate(obj);
    lv_image_src_t type = src ? lv_image_src_get_type(src) : LV_IMAGE_SRC_UNKNOWN;
    int32_t w = 0;
    int32_t h = 0;
    if(type == LV_IMAGE_SRC_VARIABLE) {
        lv_color_format_t cf = ((const lv_image_dsc_t *)src)->header.cf;
        if(cf == LV_COLOR_FORMAT_RAW || cf == LV_COLOR_FORMAT_RAW_ALPHA) lv_unsupported_warn(LV_UNSUPPORTED_PNG_IN_ARRAY);
    }
    if((type == LV_IMAGE_SRC_FILE || type == LV_IMAGE_SRC_VARIABLE) && lv_image_source_get_size(src, &w, &h) != LV_RESULT_OK) {
        /* A source that cannot be read is not taken: the image keeps showing what it showed. */
        LV_LOG_WARN("failed to get image info: %s", type == LV_IMAGE_SRC_FILE ? (const char *)src : "(variable)");
        return;
    }
    char * old_copy = img->src_copy;
    img->src_copy = NULL;
    img->src = NULL;
    img->w = w;
    img->h = h;
    /* Paths are copied; descriptors are used in place. */
    if(type == LV_IMAGE_SRC_FILE || type == LV_IMAGE_SRC_SYMBOL) {
        img->src_copy = strdup(src);
        img->src = img->src_copy;
    }
    else if(type == LV_IMAGE_SRC_VARIABLE) {
        img->src = src;
    }
    free(old_copy);
    lv_obj_refresh_self_size(obj);
    lv_obj_mark_layout_as_dirty(obj);
    update_align(obj);
    lv_obj_invalidate(obj);
}

void lv_image_set_offset_x(lv_obj_t * obj, int32_t x) { ((lv_image_t *)obj)->offset_x = x; lv_obj_invalidate(obj); }
void lv_image_set_offset_y(lv_obj_t * obj, int32_t y) { ((lv_image_t *)obj)->offset_y = y; lv_obj_invalidate(obj); }
/* STRETCH and TILE decide the transform themselves: rotation and pivot are held at 0 and the scale
 * at what the alignment gave. */
static bool align_transforms(const lv_image_t * img)
{
    return img->align > _LV_IMAGE_ALIGN_AUTO_TRANSFORM;
}

void lv_image_set_rotation(lv_obj_t * obj, int32_t angle)
{
    lv_image_t * img = (lv_image_t *)obj;
    if(align_transforms(img)) {
        angle = 0;
    }
    else {
        /* Kept within one turn, 0 to 3599 tenths of a degree. */
        angle %= 3600;
        if(angle < 0) angle += 3600;
    }
    if(angle == img->rotation) return;
    if(angle != 0) lv_unsupported_warn(LV_UNSUPPORTED_TRANSFORM);
    img->rotation = angle;
    lv_obj_invalidate(obj);
}

void lv_image_set_pivot(lv_obj_t * obj, int32_t x, int32_t y)
{
    lv_image_t * img = (lv_image_t *)obj;
    if(align_transforms(img)) {
        x = 0;
        y = 0;
    }
    img->pivot.x = x;
    img->pivot.y = y;
    lv_obj_invalidate(obj);
}

static void scale_update(lv_obj_t * obj, int32_t scale)
{
    lv_image_t * img = (lv_image_t *)obj;
    if(scale == img->scale) return;
    if(scale != LV_SCALE_NONE) lv_unsupported_warn(LV_UNSUPPORTED_TRANSFORM);
    img->scale = scale;
    lv_obj_invalidate(obj);
}

void lv_image_set_scale(lv_obj_t * obj, uint32_t zoom)
{
    lv_image_t * img = (lv_image_t *)obj;
    if(align_transforms(img)) return;
    /* No scale shrinks an image to nothing. */
    if(zoom == 0) zoom = 1;
    scale_update(obj, (int32_t)zoom);
}

void lv_image_set_antialias(lv_obj_t * obj, bool antialias) { ((lv_image_t *)obj)->antialias = antialias; }

/* STRETCH scales the image to the object's size as the object is now (it does not follow later size
 * changes); TILE repeats it unscaled. Either puts rotation and pivot back to 0. */
static void update_align(lv_obj_t * obj)
{
    lv_image_t * img = (lv_image_t *)obj;
    if(img->align == LV_IMAGE_ALIGN_STRETCH) {
        lv_image_set_rotation(obj, 0);
        lv_image_set_pivot(obj, 0, 0);
        /* An image without a size has nothing to stretch. */
        if(img->w > 0 && img->h > 0) {
            int32_t sx = (int32_t)((int64_t)lv_obj_get_width(obj) * LV_SCALE_NONE / img->w);
            int32_t sy = (int32_t)((int64_t)lv_obj_get_height(obj) * LV_SCALE_NONE / img->h);
            /* One scale for both axes: the horizontal one is the one reported. */
            if(sx != sy) lv_unsupported_warn(LV_UNSUPPORTED_TRANSFORM);
            scale_update(obj, sx);
        }
    }
    else if(img->align == LV_IMAGE_ALIGN_TILE) {
        lv_image_set_rotation(obj, 0);
        lv_image_set_pivot(obj, 0, 0);
        scale_update(obj, LV_SCALE_NONE);
    }
}

void lv_image_set_inner_align(lv_obj_t * obj, lv_image_align_t align)
{
    lv_image_t * img = (lv_image_t *)obj;
    if(align == img->align) return;
    img->align = align;
    update_align(obj);
    lv_obj_invalidate(obj);
}

const void * lv_image_get_src(lv_obj_t * obj) { return ((lv_image_t *)obj)->src; }
int32_t lv_image_get_offset_x(lv_obj_t * obj) { return ((lv_image_t *)obj)->offset_x; }
int32_t lv_image_get_offset_y(lv_obj_t * obj) { return ((lv_image_t *)obj)->offset_y; }
int32_t lv_image_get_rotation(lv_obj_t * obj) { return ((lv_image_t *)obj)->rotation; }
int32_t lv_image_get_scale(lv_obj_t * obj) { return ((lv_image_t *)obj)->scale; }
lv_image_align_t lv_image_get_inner_align(lv_obj_t * obj) { return ((lv_image_t *)obj)->align; }

static void lv_image_constructor(const lv_obj_class_t * class_p, lv_obj_t * obj)
{
    LV_UNUSED(class_p);
    lv_image_t * img = (lv_image_t *)obj;
    img->scale = LV_SCALE_NONE;
    img->antialias = 1;
    img->align = LV_IMAGE_ALIGN_CENTER;
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_ADV_HITTEST);
}

static void lv_image_destructor(const lv_obj_class_t * class_p, lv_obj_t * obj)
{
    LV_UNUSED(class_p);
    lv_image_t * img = (lv_image_t *)obj;
    free(img->src_copy);
    img->src_copy = NULL;
    img->src = NULL;
}

/* The source's own size: a scale changes how the image is drawn, not how big its object is. */
static void lv_image_self_size(lv_obj_t * obj, lv_point_t * size)
{
    lv_image_t * img = (lv_image_t *)obj;
    size->x = img->w;
    size->y = img->h;
}

static void lv_image_draw(lv_obj_t * obj, lv_layer_t * layer)
{
    lv_obj_draw_base(obj, layer);
    lv_image_t * img = (lv_image_t *)obj;
    if(img->src == NULL || img->w <= 0 || img->h <= 0) return;
    if(lv_image_src_get_type(img->src) == LV_IMAGE_SRC_SYMBOL) return;

    lv_area_t content;
    lv_obj_get_content_coords(obj, &content);
    lv_area_t img_area;
    lv_area_set(&img_area, 0, 0, img->w - 1, img->h - 1);
    lv_draw_image_dsc_t dsc;
    lv_draw_image_dsc_init(&dsc);
    dsc.src = img->src;
    lv_obj_init_draw_image_dsc(obj, LV_PART_MAIN, &dsc);
    if(dsc.opa <= LV_OPA_MIN) return;
    dsc.rotation = img->rotation;
    dsc.scale_x = img->scale;
    dsc.scale_y = img->scale;
    dsc.pivot = img->pivot;
    dsc.antialias = img->antialias;
    if(img->align == LV_IMAGE_ALIGN_TILE) {
        dsc.tile = 1;
        img_area = content;
    }
    else {
        lv_align_t a = LV_ALIGN_CENTER;
        switch(img->align) {
            case LV_IMAGE_ALIGN_TOP_LEFT: a = LV_ALIGN_TOP_LEFT; break;
            case LV_IMAGE_ALIGN_TOP_MID: a = LV_ALIGN_TOP_MID; break;
            case LV_IMAGE_ALIGN_TOP_RIGHT: a = LV_ALIGN_TOP_RIGHT; break;
            case LV_IMAGE_ALIGN_BOTTOM_LEFT: a = LV_ALIGN_BOTTOM_LEFT; break;
            case LV_IMAGE_ALIGN_BOTTOM_MID: a = LV_ALIGN_BOTTOM_MID; break;
            case LV_IMAGE_ALIGN_BOTTOM_RIGHT: a = LV_ALIGN_BOTTOM_RIGHT; break;
            case LV_IMAGE_ALIGN_LEFT_MID: a = LV_ALIGN_LEFT_MID; break;
            case LV_IMAGE_ALIGN_RIGHT_MID: a = LV_ALIGN_RIGHT_MID; break;
            default: break;
        }
        lv_area_align(&content, &img_area, a, img->offset_x, img->offset_y);
    }
    lv_area_t clip;
    if(!_lv_area_intersect(&clip, &layer->target.clip_area, &obj->coords)) return;
    lv_draw_sw_target_t t = layer->target;
    t.clip_area = clip;
    lv_draw_sw_target_image(&t, &dsc, &img_area);
}
