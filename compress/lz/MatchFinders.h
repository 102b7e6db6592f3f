// Creates a match finder by its index in the encoder's table of names:
//   0 BT2, 1 BT3, 2 BT4, 3 BT4B, 4 PAT2, 5 PAT2H, 6 PAT3H, 7 PAT4H,
//   8 PAT2R, 9 HC3, 10 HC4.
#ifndef BREVAR_COMPRESS_LZ_MATCHFINDERS_H
#define BREVAR_COMPRESS_LZ_MATCHFINDERS_H

#include "compress/lz/IMatchFinder.h"

const int kNumMatchFinders = 11;

// A new object with no reference taken yet (the caller takes the first,
// typically by storing it in a CMyComPtr), or null for an index outside
// the table or a member this build does not have.
IMatchFinder *CreateMatchFinder(int index);

#endif
