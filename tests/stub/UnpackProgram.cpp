/*
 * Runs the built decoder as a plain function call on an emulated board and collects what the call
 * leaves behind. The ELF file supplies the entry address while the code that runs comes from the
 * flat binary, so the two must belong to the same build. Every run gets a fresh board, and only
 * the parsed ELF is kept between calls. Memory, access rules and registers must all be in place
 * before the run starts.
 */
#include "UnpackProgram.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// The stack budget: the decoder may use no more below its caller's frame.
const uint32_t kStackBudget = 512;
// Where the call returns to: never code, so reaching it ends the run.
const uint32_t kReturnAddress = 0x00F1F000;
// Lies just above the stack top, so the stack range does not cover it and it needs its own rule.
const uint32_t kOutSizeWord = kStatusWord + 8;
const uint64_t kInstructionLimit = 4000000000ull;

}

CBytes ReadBinary(const std::string &path)
{
  std::ifstream f(path, std::ios::binary);
  return CBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

const CElfImage &UnpackImage()
{
  static CElfImage image;
  static bool loaded = false;
  static std::string error;
  if (!loaded)
  {
    // Set before loading, so a failed load is not retried; the kept error then fails the
    // expectation on every later call.
    loaded = true;
    if (!image.Load(UNPACK_ELF, error))
      image = CElfImage();
  }
  EXPECT_EQ(error, "") << UNPACK_ELF;
  return image;
}

uint32_t UnpackSymbol(const std::string &name)
{
  for (const CElfSymbol &s : UnpackImage().Symbols)
    if (s.Name == name)
      return s.Value;
  return 0;
}

CBoardResult UnpackOnBoard(const CBytes &file, uint32_t capacity, uint32_t workSize,
                           bool countInstructions)
{
  CBoardResult r{};
  CUnpackBoard board((uint32_t)file.size());
  EXPECT_EQ(board.SetupError(), nullptr) << board.SetupError();
  const CBytes image = ReadBinary(UNPACK_BIN);
  board.Write(kUnpackAddress, image);
  board.Write(kFileStart, file);

  board.Allow({ kFileStart, (uint32_t)file.size(), false });
  board.Allow({ kWorkArea, workSize, true });
  board.Allow({ kUnpackAddress, (uint32_t)image.size(), false });
  board.Allow({ kOutSizeWord, 4, true });
  board.SetDestination(kDestination, capacity);
  // The caller's frame holds the three arguments passed on the stack.
  const uint32_t sp = kStackTop - 16;
  board.SetStack(sp - kStackBudget, kStackTop);
  if (countInstructions)
    board.CountIn(kUnpackAddress, kUnpackAddress + (uint32_t)image.size());

  // The fifth to seventh arguments go on the stack, lowest address first. They fill 12 of the 16
  // bytes reserved, which keeps sp a multiple of 8.
  uint32_t args[3] = { kWorkArea, workSize, kOutSizeWord };
  board.Write(sp, CBytes((const uint8_t *)args, (const uint8_t *)args + sizeof(args)));
  board.SetRegister(UC_ARM_REG_R0, kFileStart);
  board.SetRegister(UC_ARM_REG_R1, (uint32_t)file.size());
  board.SetRegister(UC_ARM_REG_R2, kDestination);
  board.SetRegister(UC_ARM_REG_R3, capacity);
  board.SetRegister(UC_ARM_REG_SP, sp);
  board.SetRegister(UC_ARM_REG_LR, kReturnAddress);
  const uint32_t entry = UnpackSymbol("brevar_unpack");
  EXPECT_EQ(entry & 1, 1u) << "brevar_unpack is expected in Thumb state";
  r.error = board.Run(entry, kReturnAddress, kInstructionLimit);
  EXPECT_EQ(board.Register(UC_ARM_REG_PC), kReturnAddress) << "the call did not return";
  r.code = (int32_t)board.Register(UC_ARM_REG_R0);
  r.outSize = board.Read32(kOutSizeWord);
  // RAM starts as noise, so a size the decoder never wrote could be huge; the minimum bounds the
  // read.
  r.out = board.Read(kDestination, std::min(r.outSize, capacity));
  r.faults = board.Faults();
  r.instructions = board.Instructions();
  // 0xFFFFFFFF means the stack was never touched. A lowest access at 0x00F1FEF0 with sp at
  // 0x00F1FFF0 gives 256.
  r.stackDepth = board.LowestStackAccess() == 0xFFFFFFFF ? 0 : sp - board.LowestStackAccess();
  EXPECT_EQ(board.Register(UC_ARM_REG_SP), sp) << "the stack is not balanced";
  return r;
}
