// The restore program as built, and runs of it on the emulated board: the
// decoder called on its own under the strict access rules, and the whole
// loop from the serial line to the restored image.

#ifndef BREVAR_TESTS_STUB_UNPACKPROGRAM_H
#define BREVAR_TESTS_STUB_UNPACKPROGRAM_H

#include "ElfImage.h"
#include "UnpackBoard.h"

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> CBytes;

CBytes ReadBinary(const std::string &path);

// unpack.elf, loaded once.
const CElfImage &UnpackImage();
// The address of a symbol of the image (with bit 0 set for Thumb code), or 0.
uint32_t UnpackSymbol(const std::string &name);

struct CBoardResult
{
  int32_t code;
  uint32_t outSize;
  CBytes out;
  uc_err error;
  std::vector<std::string> faults;
  uint64_t instructions;
  uint32_t stackDepth;  // bytes below the caller's stack pointer
};

// Calls brevar_unpack on the board with the file at the file area, a
// destination of `capacity` bytes and a work area of `workSize` bytes.
// Anything outside those, the stack's 512 bytes, the image itself and the
// outSize word is out of bounds.
CBoardResult UnpackOnBoard(const CBytes &file, uint32_t capacity, uint32_t workSize,
                           bool countInstructions);

#endif
