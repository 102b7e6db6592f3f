/* brevar_unpack: restores, in one call, a whole file as `brevar e` writes it
 * (13-byte header, then the range-coded stream) into a caller's buffer.
 * Freestanding: no library, no allocation, no state kept between calls.
 * Built for the board (unpack.elf) and for the host, whose tests hold it
 * against `brevar d`. */
#ifndef BREVAR_STUB_UNPACK_H
#define BREVAR_STUB_UNPACK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum
{
  kUnpackOk = 0,
  kUnpackHeaderError = 1,  /* fewer than 13 bytes, or a property byte above 224 */
  kUnpackDataError = 2,    /* damaged stream, or the file ends before the stream does */
  kUnpackOutputFull = 3,   /* the restored bytes would not fit outCapacity */
  kUnpackWorkTooSmall = 4  /* workSize below BREVAR_UNPACK_WORK_SIZE(lc + lp) */
};

/* Bytes of work area the models of a stream with lc + lp = n need: one
 * 16-bit probability per model, 1846 fixed ones and 768 per literal coder. */
#define BREVAR_UNPACK_WORK_SIZE(n) (2u * (1846u + (768u << (n))))

/* Reads file[0..fileSize), work and the bytes of out it has written; writes
 * out[0..outCapacity), work[0..workSize) and *outSize, which receives the
 * number of bytes written to out, whatever the result. work must be 2-byte
 * aligned (the board passes it 4-byte aligned). The regions must not
 * overlap. Bytes after the end of the stream are ignored. */
int32_t brevar_unpack(const uint8_t *file, uint32_t fileSize, uint8_t *out, uint32_t outCapacity,
                      void *work, uint32_t workSize, uint32_t *outSize);

#ifdef __cplusplus
}
#endif

#endif
