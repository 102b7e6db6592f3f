// Deterministic inputs for the encoder tests.
#ifndef BREVAR_TESTS_ENCODERTESTDATA_H
#define BREVAR_TESTS_ENCODERTESTDATA_H

#include <string>
#include <vector>

#include "common/Types.h"

namespace NEncoderTest {

class CRandom
{
  UInt32 s;
public:
  explicit CRandom(UInt32 seed): s(seed) {}
  UInt32 Next()
  {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  UInt32 Below(UInt32 n) { return Next() % n; }
};

inline std::vector<Byte> RandomBytes(size_t n, UInt32 seed)
{
  CRandom r(seed);
  std::vector<Byte> v(n);
  for (auto &b : v)
    b = (Byte)r.Next();
  return v;
}

inline std::vector<Byte> TextBytes(size_t n, UInt32 seed)
{
  static const char *const kWords[] = { "the", "window", "moves", "and", "a", "match",
      "of", "length", "distance", "slides", "over", "input", "encoder", "literal",
      "state", "price", "table", "refresh", "binary", "tree", "\n", ", ", ". " };
  const size_t numWords = sizeof(kWords) / sizeof(kWords[0]);
  CRandom r(seed);
  std::string s;
  while (s.size() < n)
  {
    s += kWords[r.Below((UInt32)numWords)];
    s += ' ';
  }
  return std::vector<Byte>(s.begin(), s.begin() + (std::ptrdiff_t)n);
}

// Bytes produced by a random LZ process: literals, copies from new
// distances near and far, copies from the last four distances, and single
// bytes repeated from the last distance, with lengths of all ranges. The
// encoder should find the same structure and so use every kind of symbol.
inline std::vector<Byte> LzLikeBytes(size_t n, UInt32 seed)
{
  CRandom r(seed);
  std::vector<Byte> v;
  UInt32 reps[4] = { 0, 1, 2, 3 };
  while (v.size() < 64)
    v.push_back((Byte)r.Next());
  while (v.size() < n)
  {
    UInt32 kind = r.Below(16);
    UInt32 pos = (UInt32)v.size();
    if (kind < 4)
    {
      UInt32 k = 1 + r.Below(6);
      for (UInt32 i = 0; i < k; i++)
        v.push_back((Byte)r.Next());
      continue;
    }
    UInt32 len;
    UInt32 sel = r.Below(8);
    if (sel < 4)
      len = 2 + r.Below(8);
    else if (sel < 6)
      len = 10 + r.Below(8);
    else
      len = 18 + r.Below(256);
    UInt32 dist;
    if (kind < 8)
    {
      // A new distance: mostly near, sometimes as far back as possible.
      UInt32 far = r.Below(4) == 0;
      dist = far ? pos - 1 - r.Below(pos / 8 + 1) : r.Below(pos < 4096 ? pos : 4096);
      reps[3] = reps[2];
      reps[2] = reps[1];
      reps[1] = reps[0];
      reps[0] = dist;
    }
    else if (kind < 14)
    {
      UInt32 i = r.Below(4);
      dist = reps[i];
      for (; i != 0; i--)
        reps[i] = reps[i - 1];
      reps[0] = dist;
    }
    else
    {
      // One new byte, then one byte from the last distance.
      v.push_back((Byte)r.Next());
      dist = reps[0];
      len = 1;
    }
    if (dist >= v.size())
      dist = (UInt32)v.size() - 1;
    for (UInt32 i = 0; i < len; i++)
      v.push_back(v[v.size() - dist - 1]);
  }
  v.resize(n);
  return v;
}

}

#endif
