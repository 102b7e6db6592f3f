/* Single-call LZMA decoding between caller-owned memory buffers: no
   objects, streams, exceptions or allocation. The caller supplies a scratch
   buffer for the models and the properties lc, lp, pb; each call decodes
   one whole stream (starting with the range coder's first byte, without
   property bytes or header) and keeps nothing afterwards. */
#ifndef BREVAR_BUFFER_LZMADECODE_H
#define BREVAR_BUFFER_LZMADECODE_H

#ifdef __cplusplus
extern "C" {
#endif

#define kLzmaDecodeOk 0
#define kLzmaDecodeDataError 1   /* corrupt data, or the input ended too early */
#define kLzmaDecodeNoMemory 2    /* the model buffer is smaller than lc + lp need */

/* The model buffer holds 16-bit words: kLzmaDecodeBaseModels plus 768 per
   literal coder, that is 3692 + 1536 * 2^(lc+lp) bytes, 2-byte aligned. */
#define kLzmaDecodeBaseModels 1846
#define LzmaDecodeModelBytes(lc, lp) (2u * (kLzmaDecodeBaseModels + (768u << ((lc) + (lp)))))

/* Decodes up to outSize bytes, or to the end marker. lc, lp and pb are not
   validated here. *outSizeProcessed receives the number of bytes produced
   on success and 0 on a data error (bytes decoded before the error stay in
   outStream). Reads and writes stay within the given buffers. */
unsigned int LzmaDecode(void *buffer, unsigned int bufferSize, int lc, int lp, int pb,
    const unsigned char *inStream, unsigned int inSize,
    unsigned char *outStream, unsigned int outSize, unsigned int *outSizeProcessed);

/* As LzmaDecode, for callers that hold the whole stream and must know that
   it ends where it should: when all outSize bytes were produced, no match
   may still have bytes to copy, and either the range code is 0 or an end
   marker follows (it is read); anything else is a data error. An end marker
   before outSize ends the output early, as in LzmaDecode.
   *inSizeProcessed receives the number of input bytes the stream took.
   outStream must have room for outSize + 1 bytes: the end test decodes the
   next symbol into the byte past the output. */
unsigned int LzmaDecodeWhole(void *buffer, unsigned int bufferSize, int lc, int lp, int pb,
    const unsigned char *inStream, unsigned int inSize, unsigned int *inSizeProcessed,
    unsigned char *outStream, unsigned int outSize, unsigned int *outSizeProcessed);

#ifdef __cplusplus
}
#endif

#endif
