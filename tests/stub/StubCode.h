// The stub as built: its ELF image and the bytes of its code segment.

#ifndef BREVAR_TESTS_STUB_STUBCODE_H
#define BREVAR_TESTS_STUB_STUBCODE_H

#include "ElfImage.h"

#include <cstdint>
#include <vector>

const uint32_t kLinkAddress = 0x00F00000;
const size_t kCodeSize = 68;

// Loaded once; a failure to read the file is reported by the first test that
// asks and leaves the image empty.
const CElfImage &StubImage();
// The contents of the image's executable segment (empty if there is none).
std::vector<uint8_t> StubCode();

#endif
