// unpack_board_run FILE [ORIGINAL]: restores FILE with the board decoder on
// the emulated board and prints, on one line, the result code, the bytes
// restored, the instructions the decoder ran and its stack depth in bytes;
// with ORIGINAL, also whether the restored bytes equal it. For
// bench/board.py; the tests check the same runs with their own rules.

#include "UnpackProgram.h"

#include <cstdio>

int main(int argc, char **argv)
{
  if (argc < 2)
  {
    std::fprintf(stderr, "usage: unpack_board_run FILE [ORIGINAL]\n");
    return 2;
  }
  const CBytes file = ReadBinary(argv[1]);
  if (file.size() > kFileSpan)
  {
    std::fprintf(stderr, "%s: larger than the file area\n", argv[1]);
    return 2;
  }
  CBytes original;
  if (argc > 2)
    original = ReadBinary(argv[2]);
  const uint32_t capacity = argc > 2 ? (uint32_t)original.size() : kDestinationSpan;
  CBoardResult r = UnpackOnBoard(file, capacity, kWorkSpan, true);
  for (const std::string &f : r.faults)
    std::fprintf(stderr, "fault: %s\n", f.c_str());
  std::printf("code %d restored %u instructions %llu stack %u", r.code, r.outSize,
              (unsigned long long)r.instructions, r.stackDepth);
  if (argc > 2)
    std::printf(" same %d", r.out == original ? 1 : 0);
  std::printf("\n");
  return r.error == UC_ERR_OK && r.faults.empty() ? 0 : 1;
}
