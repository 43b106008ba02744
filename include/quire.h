/*
 * quire - linearize PDF files for fast web view (ISO 32000-1 Annex F) and
 * check whether a PDF file is linearized; with the DEFLATE codecs the
 * library uses itself.
 *
 * Link with -lquire: pkg-config --cflags --libs quire, or in CMake
 * find_package(quire CONFIG) and the target quire::quire.
 *
 * Results
 * -------
 * quire_check() and quire_optimize() return 1 for success and 0 for failure.
 * After a failure, quire_last_error() gives one line of text that says what
 * went wrong and, where a file is concerned, names its path; after a success
 * it gives the empty string. The codec functions (inflate_decompress,
 * inflate_png_unfilter, qv_inflate, qv_deflate) report through their results
 * alone, as each one's comment says, and never touch the error text.
 *
 * Ownership
 * ---------
 * Paths are NUL-terminated byte strings handed to the file system unchanged;
 * they stay the caller's, and no function keeps a pointer to an argument
 * after it returns. Buffers passed to the codecs stay the caller's too. The
 * error text belongs to the library. The only memory handed to the caller is
 * the output of qv_deflate(), released with free(). Between calls the
 * library holds no memory and no open file, so there is nothing to release
 * at exit.
 *
 * Threads
 * -------
 * The library takes no locks. quire_optimize() runs parts of its work on
 * threads of its own, which have all ended when the call returns: on an
 * input of 1 MiB or more the scan for encryption markers, when there is
 * 1 MiB or more to compress, the compression of object streams (on up to
 * eight threads, each with compressor state of its own), and for an
 * encrypted input with 1 MiB or more to encrypt, the encryption of the
 * output's objects (on up to eight threads); nothing else starts a thread. The only process-wide state is the error text, written by
 * quire_init(), quire_cleanup(), quire_check() and quire_optimize(). So:
 *   - no two of quire_init(), quire_cleanup(), quire_check() and
 *     quire_optimize() may run at the same time, in any threads; a host with
 *     several threads holds one lock around each call and the reading of its
 *     message;
 *   - the text quire_last_error() points to changes with the next of those
 *     calls: read or copy it before making one;
 *   - qv_deflate(), inflate_decompress(), inflate_png_unfilter() and
 *     qv_inflate() keep no state between calls (each compression has state
 *     of its own) and may run in any number of threads at once, beside any
 *     call.
 * To run many files at once, use several processes.
 *
 * No C++ exception ever leaves a function of this header, and the library
 * writes nothing to standard output or standard error.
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
 * Optional: nothing needs initialising, and the other functions work without
 * it. May be called any number of times, before, between or after the other
 * calls. Empties the text quire_last_error() gives and always returns 1.
 */
QUIRE_API int quire_init(void);

/*
 * quire_cleanup() - clear the error text.
 *
 * Optional, and may be called any number of times; the library stays usable
 * after it. Empties the text quire_last_error() gives. Frees nothing, since
 * the library holds nothing between calls.
 */
QUIRE_API void quire_cleanup(void);

/*
 * quire_last_error() - the message of the last failed quire_ call.
 *
 * Returns a pointer to a read-only, NUL-terminated text of at most 1023
 * bytes, owned by the library: never NULL, never to be freed, and the same
 * address on every call. The text is one line without a final full stop;
 * it is empty before any failure, after a successful quire_check() or
 * quire_optimize(), and after quire_init() or quire_cleanup(). It is UTF-8
 * where the library wrote it, but paths in it are the caller's bytes as
 * given. The next quire_ call changes it: copy it to keep it. The codec
 * functions never change it.
 */
QUIRE_API const char *quire_last_error(void);

/*
 * quire_check() - tell whether a PDF file is linearized.
 *
 * Reads the file's size and its first 1023 bytes (so its cost does not grow
 * with the file), finds the first object and validates it as a
 * linearization parameter dictionary: /Linearized, /L equal to the file's
 * size, /H, /O, /E, /N and /T present with plausible values. The hint
 * tables and the rest of the file are not examined. A linearized file that
 * was later appended to (an incremental update) or truncated no longer
 * passes, since its size differs from /L.
 *
 * Returns 1 when the file is linearized, with quire_last_error() empty.
 * Returns 0 in every other case, with the reason in quire_last_error():
 * the path is NULL or empty ("input_path is NULL or empty"), the file
 * cannot be found or read ("cannot stat '...'", "cannot open '...'"), it is
 * too small or not a PDF file ("file does not start with %PDF-"), or it is
 * a PDF file that is not linearized ("/Linearized key missing in first
 * object dictionary", "/L mismatch: declared 1000 vs actual 1200", ...).
 *
 * The file is only read, and closed before the call returns. See Threads
 * above: it writes the error text.
 */
QUIRE_API int quire_check(const char *input_path);

/*
 * quire_optimize() - write a linearized copy of a PDF file.
 *
 * Reads input_path whole, finds its objects, pages and what each page uses,
 * and writes to output_path a PDF file laid out for fast web view (ISO
 * 32000-1 Annex F): first page first, with hint tables and two
 * cross-reference sections, a page tree of at most 32 kids a node, and the
 * header's version 1.4 or the input's when that is later. When the input has
 * object streams or a cross-reference stream, the output packs objects into
 * object streams, each holding objects of one part of the linearized file
 * (the first page, one later page, the shared objects, ...), with
 * cross-reference streams for both sections and a version of at least 1.5;
 * otherwise both sections are classic cross-reference tables. The document
 * catalog's entries, the document information dictionary and the file
 * identifier are carried over; an input without an identifier gets one
 * derived from its bytes. An encrypted input (the standard security handler,
 * revisions 2 to 6: RC4, AES-128, AES-256) that opens without a password
 * (its user password is empty, as viewers open it) keeps its encryption:
 * the output carries the same encryption dictionary and first identifier,
 * so the same passwords open it with the same permissions, and every string
 * and stream is encrypted again (AES with fresh vectors from getrandom(2)).
 * A password cannot be given here; the command takes one (--password-file).
 *
 * Returns 1 when the linearized file was written, with quire_last_error()
 * empty. Returns 0 otherwise, with one line in quire_last_error() that says
 * what failed and, where a file is concerned, names its path; for example:
 *   "input_path or output_path is NULL/empty"
 *   "cannot open file '...'"                  (the input cannot be read)
 *   "encrypted PDFs are not supported — decrypt first: '...'"
 *                                             (an encrypted file that needs a password)
 *   "the security handler /Adobe.PubSec of '...' is not supported"
 *   "the encryption of '...' cannot be read: ..." (a damaged encryption dictionary)
 *   "signed PDFs are not rewritten — linearizing would invalidate their signatures: '...'"
 *                                             (a signature field with a value, or a catalog /Perms)
 *   "no valid PDF objects found in '...'"
 *   "failed to find valid pages in '...' (found 0)"
 *   "2 of 40 pages cannot be read in '...'"   (pages the page tree names are missing or damaged)
 *   "cannot open '...' for writing"           (the output cannot be created)
 *   "cannot open '...' for writing: Too many levels of symbolic links"
 *   "cannot write '...'"                      (a write failed, e.g. disk full)
 *   "out of memory while processing '...'"
 *
 * What output_path names decides how it is written:
 *   - a regular file, or nothing yet: the file is built in memory and
 *     written to a temporary file beside output_path (".quire-PID-....tmp"),
 *     which replaces it by rename only when every write and the close have
 *     succeeded, so a failed call leaves output_path untouched. The file is
 *     not flushed to the disk first: a host that needs that after a power
 *     loss syncs it itself. A symbolic link there stays a link whose target
 *     is replaced; a loop of links is refused ("cannot open '...' for
 *     writing: Too many levels of symbolic links").
 *   - a descriptor of the process (/dev/stdout, /dev/stderr, /dev/fd/N,
 *     /proc/self/fd/N): written through that descriptor, at its offset, or
 *     at the end when it was opened to append, and left open; nothing is
 *     renamed.
 *   - anything else (a pipe, a device): opened and written directly.
 * A failure part-way through a direct write, or one through a descriptor,
 * may leave part of the file written.
 *
 * A new file gets the input's permission bits less the umask, so it is
 * never more widely readable than the input. A file replaced by rename is a
 * new file in the old one's place: it keeps the old mode; its owner and its
 * group, each where the process may set them (only root gives a file to
 * another owner; any process may give it a group it belongs to); and the
 * old file's extended attributes (access control lists, security labels)
 * where the process may set them. Not kept: the owner, when the process is
 * not root and not the owner (set-user-ID is then dropped); the group, when
 * the process does not belong to it (set-group-ID is then dropped);
 * attributes the process may not set or cannot see; other hard links to
 * the old file, which go on naming the old content; the old file's times
 * and inode number. The call still succeeds then; the quire command says on
 * standard error what was not kept.
 *
 * The library installs no signal handler. A host ended by a signal while a
 * call writes leaves the temporary file beside output_path; the quire
 * command removes it on SIGINT, SIGTERM and SIGHUP. A file of that name left
 * by another process is never used or removed by a later call.
 *
 * input_path and output_path may name the same file: the input is held
 * whole before anything is written. A regular input file of 256 KiB or more,
 * whatever its size, is mapped read-only rather than read: it takes address
 * space as large as the file, and its pages stay in the system's file
 * cache, so a file larger than the memory can be linearized. The call
 * allocates only what it builds: the objects' texts and tables, the
 * output's records and hint stream, one decoded object stream at a time;
 * stream data are written straight from the mapping. A mapped file must not
 * be truncated while the call runs, whatever its size (the system would stop
 * the process on reaching the bytes that vanished), and bytes changed in it
 * meanwhile may show in the output. Replacing it by rename, as
 * quire_optimize itself does, is safe.
 *
 * Not thread-safe: the library's process-wide state (the error text)
 * allows one call at a time.
 */
QUIRE_API int quire_optimize(const char *input_path, const char *output_path);

/*
 * inflate_decompress() - decode a zlib-format stream into a fixed buffer.
 *
 * Decodes the src_len bytes at src, an RFC 1950 stream, into dst, which holds
 * dst_cap bytes (at most 1 GiB, 1073741824). Of the two header bytes only
 * the compression method (low four bits of the first byte, which must be 8)
 * and the preset-dictionary bit (0x20 of the second byte, which must be
 * clear) are tested; the header check bits and the Adler-32 trailer are not
 * read, so a stream without its trailer or with a wrong one decodes all the
 * same. The decoder reads ahead of the bits it uses, so bytes after the
 * end of the final block may be read too, but only within the src_len bytes
 * at src, never outside them; what follows the final block never changes
 * the result.
 *
 * Count-only mode: with dst equal to (unsigned char *)UINTPTR_MAX nothing is
 * stored and no capacity limit applies (dst_cap is still checked against
 * 1 GiB); the call measures the decoded size.
 *
 * *out_len is set to 0 on entry. Returns:
 *    0  the final block ended: *out_len is the decoded size, and dst holds
 *       that many bytes.
 *    0  also when the data breaks the DEFLATE format (a block type of 3, a
 *       stored length whose complement is wrong, a bad or incomplete code, a
 *       distance beyond the bytes decoded so far, ...): *out_len is the number
 *       of bytes decoded before the fault, and dst holds them. A caller that
 *       needs the whole stream compares *out_len with the size it expects.
 *   -1  the input ends before the final block does; the decoded data does
 *       not fit in dst_cap bytes; src_len is below 2, dst_cap above 1 GiB, the
 *       method is not 8 or a preset dictionary is asked for; src or out_len is
 *       NULL, or dst is NULL with dst_cap above 0. *out_len stays 0 and the
 *       contents of dst are unspecified.
 *
 * It allocates nothing and keeps no state between calls, so calls on
 * different buffers may run in several threads at once. It leaves the error
 * text of quire_last_error() as it was.
 */
QUIRE_API int32_t inflate_decompress(const unsigned char *src, uint64_t src_len, unsigned char *dst,
                                     uint64_t dst_cap, uint64_t *out_len);

/*
 * inflate_png_unfilter() - undo PNG row filters, in place.
 *
 * data holds length bytes of inflated image data as whole rows of columns + 1
 * bytes each: a filter type (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth, as the
 * PNG standard defines them) followed by columns filtered bytes, with
 * one byte per pixel. Bytes after the last whole row are ignored. On return
 * the decoded rows lie back to back at the start of data: rows * columns
 * bytes, where rows = length / (columns + 1) rounded down; the bytes after
 * them are unspecified.
 *
 * Returns 0 on success, also when data is shorter than one row (then data is
 * untouched). Returns -1 when columns is 0 or below (data untouched), when
 * data is NULL with at least one row's worth of length, or when a row has a
 * filter type above 4: the rows before it are then decoded at the start of
 * data, and the rest is unspecified.
 *
 * It allocates nothing and keeps no state, so calls on different buffers may
 * run in several threads at once. It leaves the error text of
 * quire_last_error() as it was.
 */
QUIRE_API int32_t inflate_png_unfilter(unsigned char *data, uint64_t length, int32_t columns);

/*
 * qv_inflate() - decode a raw DEFLATE stream into a fixed buffer.
 *
 * Decodes the src_len bytes at src, raw RFC 1951 data with no zlib header and
 * no checksum (the stream begins with its first block header), into dst,
 * which holds cap bytes. Bytes after the final block are ignored. Incomplete
 * Huffman codes are accepted as long as the data uses only codes they define.
 *
 * Returns the number of bytes decoded, which dst then holds. Returns -1 on
 * any fault: the input ends early (an empty input included), the data breaks
 * the DEFLATE format, the decoded data does not fit in cap bytes, or src is
 * NULL with src_len above 0 or dst NULL with cap above 0. After -1, dst holds
 * whatever was decoded before the fault; there is no partial length.
 *
 * It allocates nothing and keeps no state between calls, so calls on
 * different buffers may run in several threads at once. It leaves the error
 * text of quire_last_error() as it was.
 */
QUIRE_API int64_t qv_inflate(const unsigned char *src, uint64_t src_len, unsigned char *dst,
                             uint64_t cap);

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
 * Reentrant: each call has hash chains of its own, so calls may run in
 * several threads at once, beside any other call. It shares no state with
 * the other functions of this header and leaves the error text of
 * quire_last_error() as it was.
 */
QUIRE_API int64_t qv_deflate(const unsigned char *src, uint64_t src_len, unsigned char **out,
                             uint64_t *out_len);

#ifdef __cplusplus
}
#endif

#endif /* QUIRE_H */
