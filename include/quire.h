/*
 * quire - linearize PDF files for fast web view (ISO 32000-1 Annex F) and
 * check whether a PDF file is linearized.
 *
 * Conventions
 * -----------
 * The quire_ functions return 1 for success and 0 for failure. After a
 * failure, quire_last_error() gives one line of text that says what went
 * wrong; after a success it gives the empty string.
 *
 * Paths are NUL-terminated byte strings handed to the file system unchanged.
 *
 * Threads: the library keeps process-wide state (the error text and the
 * codecs' tables), so it serves one caller at a time. Calls must not overlap;
 * a host with several threads serialises its calls. The library starts no
 * threads of its own.
 *
 * No C++ exception ever leaves a function of this header.
 */
#ifndef QUIRE_H
#define QUIRE_H

#include <stddef.h>
#include <stdint.h>

#if defined(QUIRE_BUILDING_LIBRARY)
#define QUIRE_API __attribute__((visibility("default")))
#else
#define QUIRE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * quire_init() - clear the error text.
 *
 * Optional: nothing needs initialising. May be called any number of times,
 * before, between or after the other calls. Always returns 1.
 */
QUIRE_API int quire_init(void);

/*
 * quire_cleanup() - clear the error text.
 *
 * Frees nothing, since the library holds nothing between calls. Optional, and
 * may be called any number of times.
 */
QUIRE_API void quire_cleanup(void);

/*
 * quire_last_error() - the message of the last failed quire_ call.
 *
 * Returns a pointer to a read-only, NUL-terminated text of at most 1023
 * bytes, owned by the library. Never NULL, and the same address on every
 * call. The text is empty before any failure, after a successful
 * quire_check() or quire_optimize(), and after quire_init() or
 * quire_cleanup(). The next quire_ call may change it: copy it to keep it.
 * The codec functions below never change it.
 */
QUIRE_API const char *quire_last_error(void);

/*
 * quire_check() - tell whether a PDF file is linearized.
 *
 * Reads the file's size and its first 1023 bytes, finds the first object and
 * validates it as a linearization parameter dictionary whose /L equals the
 * file size. Returns 1 when the file is linearized; 0 otherwise, with the
 * reason in quire_last_error() (for example "file does not start with
 * %PDF-" or "/L mismatch: declared 1000 vs actual 1200").
 */
QUIRE_API int quire_check(const char *input_path);

/*
 * qv_deflate() - compress a byte string into a zlib-format stream.
 *
 * Compresses the src_len bytes at src (src may be NULL when src_len is 0)
 * into one complete RFC 1950 stream: the header bytes 78 01, dynamic-Huffman
 * DEFLATE blocks of 64 KiB of input each, and the Adler-32 of the input. No
 * input is refused, the empty one included, and equal inputs always give
 * equal bytes.
 *
 * Returns 0 on success: *out receives a block allocated with malloc() that
 * the caller owns and releases with free(), and *out_len its size in bytes.
 * Returns -1 when the heap cannot supply the memory the compression needs, or
 * when out or out_len is NULL, or src is NULL with src_len above 0; then
 * neither *out nor *out_len is written and nothing is left allocated.
 *
 * Not reentrant: the match finder keeps its hash chains in process-wide
 * storage, so two calls must never overlap, from any threads. It shares no
 * state with the other functions of this header and leaves the error text of
 * quire_last_error() as it was.
 */
QUIRE_API int64_t qv_deflate(const unsigned char *src, uint64_t src_len, unsigned char **out,
                             uint64_t *out_len);

#ifdef __cplusplus
}
#endif

#endif /* QUIRE_H */
