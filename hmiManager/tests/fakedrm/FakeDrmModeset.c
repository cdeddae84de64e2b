/* libdrm's mode-setting entry points on the test card (FakeDrm.h), linked into the hand-over
 * tests, whose programs run the display driver on the card: defined in the executable, they take
 * the place of the library's. The driver maps its dumb buffers through fake_drm_map (its mapping
 * seam) and opens the card through fake_drm_open (its opening seam). Calls on a descriptor that is
 * no card fail as on a file that is no DRM device. */
#define _GNU_SOURCE
#include "FakeDrm.h"

#include <drm.h>
#include <drm_mode.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

drmModeResPtr drmModeGetResources(int fd)
{
    if(!fake_drm_is_card(fd)) return NULL;
    drmModeResPtr res = calloc(1, sizeof *res);
    uint32_t * connectors = calloc(1, sizeof *connectors);
    uint32_t * encoders = calloc(1, sizeof *encoders);
    uint32_t * crtcs = calloc(1, sizeof *crtcs);
    if(res == NULL || connectors == NULL || encoders == NULL || crtcs == NULL) {
        free(res);
        free(connectors);
        free(encoders);
        free(crtcs);
        errno = ENOMEM;
        return NULL;
    }
    connectors[0] = FAKE_DRM_CONNECTOR;
    encoders[0] = FAKE_DRM_ENCODER;
    crtcs[0] = FAKE_DRM_CRTC;
    res->count_connectors = 1;
    res->connectors = connectors;
    res->count_encoders = 1;
    res->encoders = encoders;
    res->count_crtcs = 1;
    res->crtcs = crtcs;
    res->max_width = FAKE_DRM_PANEL_WIDTH;
    res->max_height = FAKE_DRM_PANEL_HEIGHT;
    return res;
}

void drmModeFreeResources(drmModeResPtr res)
{
    if(res == NULL) return;
    free(res->connectors);
    free(res->encoders);
    free(res->crtcs);
    free(res->fbs);
    free(res);
}

drmModeConnectorPtr drmModeGetConnector(int fd, uint32_t connector)
{
    if(!fake_drm_is_card(fd)) return NULL;
    if(connector != FAKE_DRM_CONNECTOR) {
        errno = ENOENT;
        return NULL;
    }
    drmModeConnectorPtr c = calloc(1, sizeof *c);
    drmModeModeInfoPtr modes = calloc(1, sizeof *modes);
    uint32_t * encoders = calloc(1, sizeof *encoders);
    if(c == NULL || modes == NULL || encoders == NULL) {
        free(c);
        free(modes);
        free(encoders);
        errno = ENOMEM;
        return NULL;
    }
    modes[0].hdisplay = FAKE_DRM_PANEL_WIDTH;
    modes[0].vdisplay = FAKE_DRM_PANEL_HEIGHT;
    modes[0].vrefresh = 60;
    modes[0].type = DRM_MODE_TYPE_PREFERRED | DRM_MODE_TYPE_DRIVER;
    encoders[0] = FAKE_DRM_ENCODER;
    c->connector_id = FAKE_DRM_CONNECTOR;
    c->encoder_id = FAKE_DRM_ENCODER;
    c->connection = DRM_MODE_CONNECTED;
    c->count_modes = 1;
    c->modes = modes;
    c->count_encoders = 1;
    c->encoders = encoders;
    return c;
}

void drmModeFreeConnector(drmModeConnectorPtr c)
{
    if(c == NULL) return;
    free(c->modes);
    free(c->encoders);
    free(c->props);
    free(c->prop_values);
    free(c);
}

drmModeEncoderPtr drmModeGetEncoder(int fd, uint32_t encoder)
{
    if(!fake_drm_is_card(fd)) return NULL;
    if(encoder != FAKE_DRM_ENCODER) {
        errno = ENOENT;
        return NULL;
    }
    drmModeEncoderPtr e = calloc(1, sizeof *e);
    if(e == NULL) {
        errno = ENOMEM;
        return NULL;
    }
    e->encoder_id = FAKE_DRM_ENCODER;
    e->encoder_type = DRM_MODE_ENCODER_DSI;
    e->crtc_id = FAKE_DRM_CRTC;
    e->possible_crtcs = 1;
    return e;
}

void drmModeFreeEncoder(drmModeEncoderPtr e)
{
    free(e);
}

int drmIoctl(int fd, unsigned long request, void * arg)
{
    if(fake_drm_is_card(fd)) {
        if(request == DRM_IOCTL_MODE_CREATE_DUMB) {
            struct drm_mode_create_dumb * c = arg;
            uint64_t size = 0;
            const int result = fake_drm_create_dumb(fd, c->width, c->height, c->bpp, &c->handle, &c->pitch, &size);
            if(result == 0) c->size = size;
            return result;
        }
        if(request == DRM_IOCTL_MODE_MAP_DUMB) {
            struct drm_mode_map_dumb * m = arg;
            uint64_t offset = 0;
            const int result = fake_drm_map_dumb(fd, m->handle, &offset);
            if(result == 0) m->offset = offset;
            return result;
        }
        if(request == DRM_IOCTL_MODE_DESTROY_DUMB) {
            const struct drm_mode_destroy_dumb * d = arg;
            return fake_drm_destroy_dumb(fd, d->handle);
        }
    }
    /* Anything else, or on anything else, goes where libdrm sends it. */
    int result;
    do {
        result = ioctl(fd, request, arg);
    } while(result == -1 && (errno == EINTR || errno == EAGAIN));
    return result;
}

/* libdrm's mode calls answer -errno (errno set too). */
int drmModeAddFB(int fd, uint32_t width, uint32_t height, uint8_t depth, uint8_t bpp, uint32_t pitch,
                 uint32_t bo_handle, uint32_t * buf_id)
{
    return fake_drm_add_fb(fd, width, height, depth, bpp, pitch, bo_handle, buf_id) == 0 ? 0 : -errno;
}

int drmModeRmFB(int fd, uint32_t bufferId)
{
    return fake_drm_rm_fb(fd, bufferId) == 0 ? 0 : -errno;
}

int drmModeSetCrtc(int fd, uint32_t crtcId, uint32_t bufferId, uint32_t x, uint32_t y, uint32_t * connectors,
                   int count, drmModeModeInfoPtr mode)
{
    const uint32_t width = mode != NULL ? mode->hdisplay : 0;
    const uint32_t height = mode != NULL ? mode->vdisplay : 0;
    return fake_drm_set_crtc(fd, crtcId, bufferId, x, y, connectors, count, width, height) == 0 ? 0 : -errno;
}
