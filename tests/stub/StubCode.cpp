/*
 * Loads the stub's ELF image once per process and returns the bytes of its first executable load
 * segment; after a failed load, each request records a test failure.
 */
#include "StubCode.h"

#include <gtest/gtest.h>

const CElfImage &StubImage()
{
  static CElfImage image;
  static bool loaded = false;
  static std::string error;
  if (!loaded)
  {
    loaded = true;
    if (!image.Load(UARTRX_ELF, error))
      image = CElfImage();
  }
  EXPECT_EQ(error, "") << UARTRX_ELF;
  return image;
}

std::vector<uint8_t> StubCode()
{
  for (const Elf32_Phdr &ph : StubImage().Segments)
    if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X) != 0)
      return StubImage().SegmentBytes(ph);
  return {};
}
