/* Limits for PNG images: nothing larger than the display could show is decoded. */
#ifndef QVN_SUPPORT_IMAGE_LIMITS_H
#define QVN_SUPPORT_IMAGE_LIMITS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Largest width or height of an image. */
#define QVN_IMAGE_MAX_SIDE 4096u
/** Largest decoded image (ARGB8888, 4 bytes a pixel). */
#define QVN_IMAGE_MAX_DECODED_BYTES (16u * 1024u * 1024u)
/** Largest PNG file. */
#define QVN_IMAGE_FILE_LIMIT (16u * 1024u * 1024u)
/** Bytes of a PNG that hold its declared size: signature, IHDR length and type, width, height. */
#define QVN_PNG_HEADER_BYTES 24u

/**
 * Checks the declared size of a PNG from its first bytes. Returns 0 and stores the size when it
 * is a PNG within the limits above; otherwise returns -1 and writes the cause ("is not a PNG
 * image", "declares 32767 x 32767 pixels, more than 4096 x 4096 or 16777216 bytes decoded")
 * into `why` (`why_size` bytes, may be 0).
 */
int qvn_png_check_header(const unsigned char * head, size_t size, uint32_t * w, uint32_t * h, char * why,
                         size_t why_size);

/**
 * Checks the chunk table of a whole PNG file (`size` bytes, signature first): every chunk up to IEND
 * must fit in what is left of the file, so that no reader takes memory for a length the file does
 * not hold. Returns 0 when it does; otherwise returns -1 and writes the cause ("has a chunk tEXt of
 * 2147483647 bytes at byte 33, beyond the end of the file") into `why` (`why_size` bytes, may be 0).
 */
int qvn_png_check_chunks(const unsigned char * data, size_t size, char * why, size_t why_size);

#ifdef __cplusplus
}
#endif

#endif
