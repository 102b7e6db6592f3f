/*
 * Runs code on an emulated ARM board and checks its RAM accesses against rules the test sets up.
 * Allowed ranges, stack, destination and input are given before Run; during the run the Access
 * callback compares each load and store with them. A broken rule is noted in _faults and the run
 * goes on, whereas an access to unmapped memory ends it with an error from Run. Separate callbacks
 * count instructions and note whether a code range was entered.
 */
#include "UnpackBoard.h"

#include <sstream>

namespace {

// A bad loop can break a rule on every pass; only the first messages are kept.
const size_t kMaxFaults = 20;

}

CUnpackBoard::CUnpackBoard(uint32_t seed)
{
  if (uc_open(UC_ARCH_ARM, UC_MODE_ARM, &_uc) != UC_ERR_OK)
  {
    _uc = nullptr;
    _setupError = "uc_open failed";
    return;
  }
  // ARMv4T: an instruction of a later architecture must fault here.
  if (uc_ctl_set_cpu_model(_uc, UC_CPU_ARM_TI925T) != UC_ERR_OK)
  {
    _setupError = "the ARMv4T CPU model is not available";
    return;
  }
  if (uc_mem_map(_uc, 0, kBoardRamSize, UC_PROT_ALL) != UC_ERR_OK)
  {
    _setupError = "cannot map the RAM";
    return;
  }
  // Noise everywhere, so that no convenient zero hides a missing store.
  std::vector<uint8_t> noise(kBoardRamSize);
  // A xorshift generator, whose state must not be 0 or it would yield zeros forever; the + 1 keeps
  // seed 0 from starting there. Seed 0 starts at 1, the first round makes it 0x42021, and the
  // first byte is 0x21.
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t &b : noise)
  {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = (uint8_t)x;
  }
  uc_mem_write(_uc, 0, noise.data(), noise.size());
  uc_hook hook;
  if (uc_mmio_map(_uc, kUartBase, 0x1000, UartRead, this, UartWrite, this) != UC_ERR_OK
      || uc_hook_add(_uc, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, (void *)Access, this, 0,
                     kBoardRamSize - 1) != UC_ERR_OK)
    _setupError = "cannot map the UART or hook the RAM";
  Allow({ kUartBase, 0x20, true });
}

CUnpackBoard::~CUnpackBoard()
{
  if (_uc)
    uc_close(_uc);
}

// Access from the host side does not trigger the hooks, so preparing memory here raises no fault
// and does not mark destination bytes as written.
void CUnpackBoard::Write(uint32_t address, const std::vector<uint8_t> &bytes)
{
  uc_mem_write(_uc, address, bytes.data(), bytes.size());
}

std::vector<uint8_t> CUnpackBoard::Read(uint32_t address, uint32_t n) const
{
  std::vector<uint8_t> bytes(n);
  uc_mem_read(_uc, address, bytes.data(), n);
  return bytes;
}

uint32_t CUnpackBoard::Read32(uint32_t address) const
{
  std::vector<uint8_t> b = Read(address, 4);
  // Little-endian: bytes 78 56 34 12 give 0x12345678. The cast keeps a top byte of 0x80 or more
  // from being shifted into the sign bit of an int.
  return b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24;
}

void CUnpackBoard::SetRegister(int reg, uint32_t value)
{
  uc_reg_write(_uc, reg, &value);
}

uint32_t CUnpackBoard::Register(int reg) const
{
  uint32_t value = 0;
  uc_reg_read(_uc, reg, &value);
  return value;
}

// Also forgets which bytes were written, so the code under test must store each byte again before
// reading it.
void CUnpackBoard::SetDestination(uint32_t base, uint32_t capacity)
{
  _outBase = base;
  _outCapacity = capacity;
  _written.assign(capacity, false);
}

// The range runs from low up to but not including top. It is added to the allowed ranges as well,
// or every push would be a fault.
void CUnpackBoard::SetStack(uint32_t low, uint32_t top)
{
  _stackLow = low;
  _stackTop = top;
  Allow({ low, top - low, true });
}

// Here high is exclusive, but Unicorn's end is inclusive. The range must not be empty: Unicorn
// takes a begin above the end as all addresses.
void CUnpackBoard::CountIn(uint32_t low, uint32_t high)
{
  uc_hook hook;
  uc_hook_add(_uc, &hook, UC_HOOK_CODE, (void *)Count, this, low, high - 1);
}

void CUnpackBoard::WatchEntry(uint32_t low, uint32_t high)
{
  uc_hook hook;
  uc_hook_add(_uc, &hook, UC_HOOK_CODE, (void *)Entry, this, low, high - 1);
}

void CUnpackBoard::Send(const std::vector<uint8_t> &bytes)
{
  _incoming.insert(_incoming.end(), bytes.begin(), bytes.end());
}

// Reaching `until` and using up `limit` both return UC_ERR_OK, so a caller has to look at the
// program counter to tell them apart. A limit of 0 means none.
uc_err CUnpackBoard::Run(uint32_t begin, uint32_t until, uint64_t limit)
{
  return uc_emu_start(_uc, begin, until, 0, limit);
}

void CUnpackBoard::Fault(const std::string &what, uint32_t address, int size)
{
  if (_faults.size() >= kMaxFaults)
    return;
  std::ostringstream s;
  s << what << " at 0x" << std::hex << address << std::dec << " (" << size << " bytes, pc 0x"
    << std::hex << Register(UC_ARM_REG_PC) << ")";
  _faults.push_back(s.str());
}

uint64_t CUnpackBoard::UartRead(uc_engine *, uint64_t offset, unsigned, void *self)
{
  CUnpackBoard &board = *(CUnpackBoard *)self;
  // The two values differ in bit 0, data ready. Bytes are available as soon as they are queued,
  // with no pauses.
  if (offset == kUartLineStatus)
    return board._incoming.empty() ? 0x60 : 0x61;
  if (offset == kUartData && !board._incoming.empty())
  {
    uint8_t b = board._incoming.front();
    board._incoming.pop_front();
    return b;
  }
  return 0;
}

// The mapping needs a write callback; what the code writes to the UART is dropped.
void CUnpackBoard::UartWrite(uc_engine *, uint64_t, unsigned, uint64_t, void *)
{
}

void CUnpackBoard::Access(uc_engine *, uc_mem_type type, uint64_t address64, int size, int64_t,
                          void *self)
{
  CUnpackBoard &board = *(CUnpackBoard *)self;
  const uint32_t address = (uint32_t)address64;
  const bool write = type == UC_MEM_WRITE;
  // A misaligned access is still checked below, so it can cause more than one message.
  if (address % (uint32_t)size != 0)
    board.Fault("unaligned access", address, size);
  // Keeps the deepest stack address touched, by loads as well as stores.
  if (board._stackTop != 0 && address >= board._stackLow && address < board._stackTop
      && address < board._lowestStack)
    board._lowestStack = address;
  // One unsigned comparison tests both ends: with base 0x8000, address 0x7FFC gives 0xFFFFFFFC,
  // which is above any real capacity. The destination is tested before the allowed ranges, so an
  // overlapping range cannot relax its rules.
  if (address - board._outBase < board._outCapacity)
  {
    for (uint32_t i = 0; i < (uint32_t)size; i++)
    {
      // Checked byte by byte. With a capacity of 6, a word stored at offset 4 marks bytes 4 and 5
      // and reports 6 and 7 separately.
      uint32_t at = address - board._outBase + i;
      if (at >= board._outCapacity)
        board.Fault("access past the destination", address, size);
      else if (write)
        board._written[at] = true;
      else if (!board._written[at])
        board.Fault("read of a destination byte not yet written", address, size);
    }
    return;
  }
  // A load may use any listed range, a store only a writable one.
  for (const CRange &r : board._allowed)
    if (r.Holds(address, (uint32_t)size) && (r.write || !write))
      return;
  board.Fault(write ? "write outside the allowed ranges" : "read outside the allowed ranges",
              address, size);
}

// Counts every execution, so a loop of 3 instructions run 10 times adds 30.
void CUnpackBoard::Count(uc_engine *, uint64_t, uint32_t, void *self)
{
  ((CUnpackBoard *)self)->_instructions++;
}

// Only sets a flag; the run continues.
void CUnpackBoard::Entry(uc_engine *, uint64_t, uint32_t, void *self)
{
  ((CUnpackBoard *)self)->_entered = true;
}
