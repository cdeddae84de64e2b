/* C interface of qvn::support::readInputFile for the C parts of the tree. */
#ifndef QVN_SUPPORT_INPUT_FILE_H
#define QVN_SUPPORT_INPUT_FILE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Reads the whole regular file at `path`, at most `max_bytes` bytes, without blocking on FIFOs
 * or devices. On success returns 0 and stores a malloc'ed buffer (free it with free(); it has
 * one extra NUL byte after the content) and its length. On failure returns -1 and writes
 * "<path> <cause>" (e.g. "/x.png is not a regular file") into `why` (`why_size` bytes, may be 0).
 */
int qvn_read_input_file(const char * path, size_t max_bytes, unsigned char ** data, size_t * size, char * why,
                        size_t why_size);

/**
 * The same checks as qvn_read_input_file, reading only the first `head_size` bytes into `head`;
 * `got` receives how many were read.
 */
int qvn_read_input_file_head(const char * path, size_t max_bytes, unsigned char * head, size_t head_size,
                             size_t * got, char * why, size_t why_size);

#ifdef __cplusplus
}
#endif

#endif
