// The whole board for the restore program: an ARMv4T core (the TI925T
// model; the SA1100 model lacks bx), 16 MiB of RAM at 0 filled with noise,
// and the UART that uartrx reads. Every data access is checked against a
// set of rules: allowed ranges, reads of the destination only of bytes
// already written to it, no unaligned halfword or word. Breaches are
// collected as faults, and the deepest stack access and the instructions
// run in the watched code are counted.

#ifndef BREVAR_TESTS_STUB_UNPACKBOARD_H
#define BREVAR_TESTS_STUB_UNPACKBOARD_H

#include <unicorn/unicorn.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "BoardUart.h"

const uint32_t kBoardRamSize = 0x01000000;
const uint32_t kUartRxAddress = 0x00F00000;
const uint32_t kFileStart = 0x00008000;
const uint32_t kFileSpan = 0x003F8000;
const uint32_t kDestination = 0x00400000;
const uint32_t kDestinationSpan = 0x00A00000;
const uint32_t kWorkArea = 0x00E00000;
const uint32_t kWorkSpan = 0x00100000;
const uint32_t kUnpackAddress = 0x00F10000;
const uint32_t kStackTop = 0x00F20000;
const uint32_t kStatusWord = 0x00F20000;

struct CRange
{
  uint32_t base;
  uint32_t size;
  bool write;
  bool Holds(uint32_t address, uint32_t n) const
  {
    return address >= base && address - base < size && n <= size - (address - base);
  }
};

class CUnpackBoard
{
public:
  CUnpackBoard(uint32_t seed);
  ~CUnpackBoard();
  CUnpackBoard(const CUnpackBoard &) = delete;
  CUnpackBoard &operator=(const CUnpackBoard &) = delete;

  const char *SetupError() const { return _setupError; }

  void Write(uint32_t address, const std::vector<uint8_t> &bytes);
  std::vector<uint8_t> Read(uint32_t address, uint32_t n) const;
  uint32_t Read32(uint32_t address) const;
  void SetRegister(int reg, uint32_t value);
  uint32_t Register(int reg) const;

  // The rules: accesses must fall in one of the ranges; the destination is
  // written only below destination + capacity and read only where written.
  // The stack range is an allowed range whose lowest access is recorded.
  void Allow(CRange range) { _allowed.push_back(range); }
  void SetDestination(uint32_t base, uint32_t capacity);
  void SetStack(uint32_t low, uint32_t top);
  // Instructions run at addresses in [low, high) are counted.
  void CountIn(uint32_t low, uint32_t high);
  // Whether any instruction at [low, high) ran (added before Run).
  void WatchEntry(uint32_t low, uint32_t high);

  void Send(const std::vector<uint8_t> &bytes);
  size_t Pending() const { return _incoming.size(); }

  // Runs from begin (bit 0 set: Thumb state) until the PC reaches until or
  // after `limit` instructions.
  uc_err Run(uint32_t begin, uint32_t until, uint64_t limit);

  const std::vector<std::string> &Faults() const { return _faults; }
  uint64_t Instructions() const { return _instructions; }
  uint32_t LowestStackAccess() const { return _lowestStack; }
  bool Entered() const { return _entered; }

private:
  static uint64_t UartRead(uc_engine *uc, uint64_t offset, unsigned size, void *self);
  static void UartWrite(uc_engine *uc, uint64_t offset, unsigned size, uint64_t value, void *self);
  static void Access(uc_engine *uc, uc_mem_type type, uint64_t address, int size, int64_t value,
                     void *self);
  static void Count(uc_engine *uc, uint64_t address, uint32_t size, void *self);
  static void Entry(uc_engine *uc, uint64_t address, uint32_t size, void *self);
  void Fault(const std::string &what, uint32_t address, int size);

  uc_engine *_uc = nullptr;
  const char *_setupError = nullptr;
  std::vector<CRange> _allowed;
  uint32_t _outBase = 0, _outCapacity = 0;
  std::vector<bool> _written;
  uint32_t _stackLow = 0, _stackTop = 0, _lowestStack = 0xFFFFFFFF;
  std::deque<uint8_t> _incoming;
  std::vector<std::string> _faults;
  uint64_t _instructions = 0;
  bool _entered = false;
};

#endif
