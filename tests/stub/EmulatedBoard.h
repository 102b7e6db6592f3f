// The stub's board in an emulator: an ARMv4 core, 1 MiB of RAM at address 0,
// the stub's code at any load address, and the UART as memory-mapped
// registers whose every access is logged.  Nothing else is mapped, so a
// stray access (a stack push, a reference to the image's link address when
// it runs elsewhere) stops the run with an error.

#ifndef BREVAR_TESTS_STUB_EMULATEDBOARD_H
#define BREVAR_TESTS_STUB_EMULATEDBOARD_H

#include <unicorn/unicorn.h>

#include <cstdint>
#include <deque>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "BoardUart.h"

const uint32_t kRamSize = 0x00100000;

struct CBusAccess
{
  enum EKind { kUartRead, kUartWrite, kRamRead, kRamWrite };
  EKind Kind;
  uint32_t Address;
  unsigned Size;
  uint32_t Value;
};

// A word the UART hands over once `Gap` status reads have reported nothing.
struct CIncoming
{
  uint32_t Word;
  unsigned Gap;
};

class CEmulatedBoard
{
public:
  // RAM, the bytes around the code and the UART's idle status bits are
  // filled from `seed`, so a run is repeatable but its initial state holds
  // no convenient zeros.
  CEmulatedBoard(uint32_t loadAddress, const std::vector<uint8_t> &code, uint32_t seed);
  ~CEmulatedBoard();
  CEmulatedBoard(const CEmulatedBoard &) = delete;
  CEmulatedBoard &operator=(const CEmulatedBoard &) = delete;

  // Why the board could not be set up, or nullptr.
  const char *SetupError() const { return _setupError; }

  void Send(const std::vector<CIncoming> &words);
  // Starts at the load address with garbage in every register and the stack
  // pointer aimed at unmapped memory; stops after `count` instructions.
  uc_err Run(uint64_t count);

  const std::vector<CBusAccess> &Log() const { return _log; }
  size_t Pending() const { return _incoming.size(); }
  const std::set<uint32_t> &Executed() const { return _executed; }
  uint32_t Pc() const;
  // (address, new value) of every byte of RAM or of the code region that
  // differs from its state before the run.
  std::vector<std::pair<uint32_t, uint8_t>> ChangedBytes() const;

private:
  struct CRegion
  {
    uint32_t Base;
    std::vector<uint8_t> Initial;
  };

  static uint64_t UartRead(uc_engine *uc, uint64_t offset, unsigned size, void *self);
  static void UartWrite(uc_engine *uc, uint64_t offset, unsigned size, uint64_t value, void *self);
  static void MemoryAccess(uc_engine *uc, uc_mem_type type, uint64_t address, int size,
                           int64_t value, void *self);
  static void Instruction(uc_engine *uc, uint64_t address, uint32_t size, void *self);

  bool Map(uint32_t base, uint32_t size, const std::vector<uint8_t> &code, uint32_t codeOffset);

  uc_engine *_uc = nullptr;
  const char *_setupError = nullptr;
  uint32_t _loadAddress;
  std::mt19937 _rng;
  std::vector<CRegion> _regions;
  std::deque<CIncoming> _incoming;
  std::vector<CBusAccess> _log;
  std::set<uint32_t> _executed;
};

#endif
