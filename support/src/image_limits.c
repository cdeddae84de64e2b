#include <qvn/support/image_limits.h>

#include <stdio.h>
#include <string.h>

static uint32_t be32(const unsigned char * p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

int qvn_png_check_header(const unsigned char * head, size_t size, uint32_t * w, uint32_t * h, char * why,
                         size_t why_size)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if(size < QVN_PNG_HEADER_BYTES || memcmp(head, signature, sizeof signature) != 0 ||
       memcmp(head + 12, "IHDR", 4) != 0) {
        if(why_size > 0) snprintf(why, why_size, "is not a PNG image");
        return -1;
    }
    const uint32_t pw = be32(head + 16);
    const uint32_t ph = be32(head + 20);
    if(pw == 0 || ph == 0) {
        if(why_size > 0) snprintf(why, why_size, "declares an empty image");
        return -1;
    }
    if(pw > QVN_IMAGE_MAX_SIDE || ph > QVN_IMAGE_MAX_SIDE ||
       (uint64_t)pw * ph * 4u > QVN_IMAGE_MAX_DECODED_BYTES) {
        if(why_size > 0) {
            snprintf(why, why_size, "declares %lu x %lu pixels, more than %u x %u or %u bytes decoded",
                     (unsigned long)pw, (unsigned long)ph, QVN_IMAGE_MAX_SIDE, QVN_IMAGE_MAX_SIDE,
                     QVN_IMAGE_MAX_DECODED_BYTES);
        }
        return -1;
    }
    *w = pw;
    *h = ph;
    return 0;
}
