// The in-memory container and its decoding side.
//
// Container layout (little-endian): byte 0 filter flag (0 stored as is,
// 1 passed through the x86 converter before compression), bytes 1..5 the
// coder property bytes, bytes 6..13 the uncompressed size, then the LZMA
// stream without end marker.
#ifndef BREVAR_BUFFER_LZMARAMDECODE_H
#define BREVAR_BUFFER_LZMARAMDECODE_H

#include <cstddef>

#include "common/Types.h"

const UInt32 kRamHeaderSize = 14;

// Results shared by the in-memory encoder and decoder functions.
const int kRamOk = 0;
const int kRamFail = 1;        // bad settings, malformed container or corrupt data
const int kRamNoMemory = 2;
const int kRamOutOverflow = 3; // the output buffer is too small

extern "C" {

// Reads the size field of a container. Only 32-bit sizes are accepted: a
// non-zero byte among the upper four fails, with *outSize already set.
int LzmaRamGetUncompressedSize(const Byte *inBuffer, UInt32 inSize, UInt32 *outSize);

// Decodes a container into outBuffer[0..outSize) and undoes the filter.
// The model buffer comes from allocFunc and goes back through freeFunc.
int LzmaRamDecompress(const Byte *inBuffer, UInt32 inSize, Byte *outBuffer, UInt32 outSize,
    UInt32 *outSizeProcessed, void *(*allocFunc)(size_t size), void (*freeFunc)(void *));

// As LzmaRamDecompress, and the stream must end where the stored size says
// (see LzmaDecodeWhole): outBuffer needs room for outSize + 1 bytes, and
// *inSizeProcessed receives the length of the container as far as its
// stream reaches, so that the caller can tell whether data follows it.
int LzmaRamDecompressWhole(const Byte *inBuffer, UInt32 inSize, Byte *outBuffer, UInt32 outSize,
    UInt32 *outSizeProcessed, UInt32 *inSizeProcessed, void *(*allocFunc)(size_t size),
    void (*freeFunc)(void *));

}

#endif
