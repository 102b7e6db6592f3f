// Small helpers shared by the fuzz targets: a reader that hands out the
// input byte by byte (zeros once it runs dry), a generator of further
// choices seeded from the input so that every run of one input takes the
// same path, and a check that stops the run where libFuzzer sees it.
#ifndef BREVAR_FUZZ_FUZZINPUT_H
#define BREVAR_FUZZ_FUZZINPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct CFuzzReader
{
  const uint8_t *p;
  size_t left;
  uint8_t Byte()
  {
    if (left == 0)
      return 0;
    left--;
    return *p++;
  }
};

class CFuzzRandom
{
  uint64_t state;
public:
  CFuzzRandom(const uint8_t *data, size_t size): state(0xCBF29CE484222325ull)
  {
    for (size_t i = 0; i < size; i++)
      state = (state ^ data[i]) * 0x100000001B3ull;
    state |= 1;
  }
  uint32_t Next()
  {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return (uint32_t)(state >> 16);
  }
};

#define FUZZ_CHECK(condition) \
  do { \
    if (!(condition)) \
    { \
      std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort(); \
    } \
  } while (0)

#endif
