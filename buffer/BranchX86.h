// x86 branch converter: rewrites the 32-bit operands of CALL (E8) and
// JMP (E9) between relative and absolute form, in place, so that repeated
// calls to one target look alike to the compressor.
#ifndef BREVAR_BUFFER_BRANCHX86_H
#define BREVAR_BUFFER_BRANCHX86_H

#include "common/Types.h"

// Stream position to give as *prevPos for a buffer that starts the stream.
const UInt32 kX86InitialPrevPos = 0xFFFFFFFB;

extern "C" {

// Converts buffer[0..size) whose first byte sits at stream position
// startPosition. encoding != 0 turns relative operands into absolute ones,
// 0 undoes that. *prevMask (start 0) and *prevPos (start: first position
// minus 5) carry the state between the calls over one stream. Returns the
// number of leading bytes that are final; at most 4 trailing bytes are left
// unexamined and belong at the start of the next call.
UInt32 x86_Convert(Byte *buffer, UInt32 size, UInt32 startPosition,
    UInt32 *prevMask, UInt32 *prevPos, int encoding);

}

#endif
