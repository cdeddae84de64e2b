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

int qvn_png_check_chunks(const unsigned char * data, size_t size, char * why, size_t why_size)
{
    /* Length, type, data, CRC; a file that ends inside a chunk's first 8 bytes is left to the
     * decoder, which reads no further. */
    size_t at = 8;
    while(size >= 8 && at <= size - 8) {
        const uint32_t length = be32(data + at);
        const unsigned char * type = data + at + 4;
        if(length > size - at - 8 || size - at - 8 - length < 4) {
            if(why_size > 0) {
                int named = 1;
                for(int i = 0; i < 4; i++) {
                    const unsigned char c = type[i];
                    if(!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) named = 0;
                }
                snprintf(why, why_size, "has a chunk%s%.*s of %lu bytes at byte %lu, beyond the end of the file",
                         named ? " " : "", named ? 4 : 0, (const char *)type, (unsigned long)length,
                         (unsigned long)at);
            }
            return -1;
        }
        if(memcmp(type, "IEND", 4) == 0) return 0;
        at += 12u + length;
    }
    return 0;
}
