/* Stand-in for the hand-over calls of libdrm, preloaded into brisel by the process tests and into
 * both display programs by tools/run-demo.sh: the calls succeed and are appended to the file
 * named by FAKE_DRM_LOG. */
#include <stdio.h>
#include <stdlib.h>

typedef unsigned int drm_magic_t;

static void record(const char * line)
{
    const char * path = getenv("FAKE_DRM_LOG");
    if(path == NULL) return;
    FILE * f = fopen(path, "a");
    if(f == NULL) return;
    fputs(line, f);
    fclose(f);
}

int drmGetMagic(int fd, drm_magic_t * magic)
{
    char line[64];
    snprintf(line, sizeof line, "getMagic %d\n", fd);
    record(line);
    *magic = 0x5678;
    return 0;
}

int drmAuthMagic(int fd, drm_magic_t magic)
{
    char line[64];
    snprintf(line, sizeof line, "auth %d %u\n", fd, magic);
    record(line);
    return 0;
}

int drmDropMaster(int fd)
{
    char line[64];
    snprintf(line, sizeof line, "drop %d\n", fd);
    record(line);
    return 0;
}

int drmSetMaster(int fd)
{
    char line[64];
    snprintf(line, sizeof line, "setMaster %d\n", fd);
    record(line);
    return 0;
}
