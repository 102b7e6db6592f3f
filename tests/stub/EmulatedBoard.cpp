/*
 * Runs code on an emulated ARM core and records what it does on the bus. The constructor maps
 * noise-filled RAM and code pages and installs callbacks; Send queues input, and Run starts the
 * core, which calls back into UartRead, UartWrite, MemoryAccess and Instruction. These share the
 * input queue, the log and the random generator through the `self` pointer, so the order of random
 * draws is part of a repeatable run. SetupError has to be checked before Run, because a failed
 * setup can leave no engine at all.
 */
#include "EmulatedBoard.h"

namespace {

const uint32_t kPage = 0x1000;
// Far from RAM, the code and the UART: any push or pop faults.
const uint32_t kUnmappedStack = 0x7FFFFF00;
const uint32_t kLineStatusDataReady = 1;

}

CEmulatedBoard::CEmulatedBoard(uint32_t loadAddress, const std::vector<uint8_t> &code, uint32_t seed):
    _loadAddress(loadAddress), _rng(seed)
{
  // A failed open leaves _uc null, which the destructor tests; later failures leave the engine
  // open for it to close. The CPU model comes next because Unicorn accepts it only before other
  // calls on the engine.
  if (uc_open(UC_ARCH_ARM, UC_MODE_ARM, &_uc) != UC_ERR_OK)
  {
    _uc = nullptr;
    _setupError = "uc_open failed";
    return;
  }
  // The board's core is ARMv4; an instruction of a later architecture must
  // fault here rather than run.
  if (uc_ctl_set_cpu_model(_uc, UC_CPU_ARM_SA1100) != UC_ERR_OK)
  {
    _setupError = "the ARMv4 CPU model is not available";
    return;
  }

  // Unicorn maps whole pages, so the range is widened on both sides. Code of 68 bytes at
  // 0x00204A40 gets the page 0x00204000 to 0x00205000 and starts 0xA40 into it.
  uint32_t codeBase = loadAddress & ~(kPage - 1);
  uint32_t codeEnd = (uint32_t)((loadAddress + code.size() + kPage - 1) & ~(uint64_t)(kPage - 1));
  if (!Map(0, kRamSize, {}, 0) || !Map(codeBase, codeEnd - codeBase, code, loadAddress - codeBase))
    return;

  // The handle is overwritten by each call and not kept: the hooks stay until the engine is
  // closed.
  uc_hook hook;
  if (uc_mmio_map(_uc, kUartBase, kPage, UartRead, this, UartWrite, this) != UC_ERR_OK
      || uc_hook_add(_uc, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, (void *)MemoryAccess, this, 0, kRamSize - 1) != UC_ERR_OK
      || uc_hook_add(_uc, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, (void *)MemoryAccess, this, codeBase, codeEnd - 1) != UC_ERR_OK
      || uc_hook_add(_uc, &hook, UC_HOOK_CODE, (void *)Instruction, this, codeBase, codeEnd - 1) != UC_ERR_OK)
    _setupError = "cannot map the UART or install the hooks";
}

CEmulatedBoard::~CEmulatedBoard()
{
  if (_uc)
    uc_close(_uc);
}

bool CEmulatedBoard::Map(uint32_t base, uint32_t size, const std::vector<uint8_t> &code, uint32_t codeOffset)
{
  // Initial is both what is written to the emulator and the baseline that ChangedBytes compares
  // with later.
  CRegion region{ base, std::vector<uint8_t>(size) };
  for (uint8_t &b : region.Initial)
    b = (uint8_t)_rng();
  // The code goes over the noise before the upload, so the baseline includes it.
  std::copy(code.begin(), code.end(), region.Initial.begin() + codeOffset);
  if (uc_mem_map(_uc, base, size, UC_PROT_ALL) != UC_ERR_OK
      || uc_mem_write(_uc, base, region.Initial.data(), size) != UC_ERR_OK)
  {
    _setupError = "cannot map memory";
    return false;
  }
  _regions.push_back(std::move(region));
  return true;
}

void CEmulatedBoard::Send(const std::vector<CIncoming> &words)
{
  _incoming.insert(_incoming.end(), words.begin(), words.end());
}

uc_err CEmulatedBoard::Run(uint64_t count)
{
  // Relies on Unicorn numbering R0 to R12 consecutively.
  for (int reg = UC_ARM_REG_R0; reg <= UC_ARM_REG_R12; reg++)
  {
    uint32_t garbage = _rng();
    uc_reg_write(_uc, reg, &garbage);
  }
  uint32_t lr = _rng(), sp = kUnmappedStack;
  uc_reg_write(_uc, UC_ARM_REG_LR, &lr);
  uc_reg_write(_uc, UC_ARM_REG_SP, &sp);
  // The end address is never reached (0 holds RAM, not code): only the
  // instruction count stops the run.
  return uc_emu_start(_uc, _loadAddress, 0, 0, count);
}

uint32_t CEmulatedBoard::Pc() const
{
  uint32_t pc = 0;
  uc_reg_read(_uc, UC_ARM_REG_PC, &pc);
  return pc;
}

// Compares only the present state with the baseline, so a byte changed and then restored is not
// listed.
std::vector<std::pair<uint32_t, uint8_t>> CEmulatedBoard::ChangedBytes() const
{
  std::vector<std::pair<uint32_t, uint8_t>> changed;
  for (const CRegion &region : _regions)
  {
    std::vector<uint8_t> now(region.Initial.size());
    uc_mem_read(_uc, region.Base, now.data(), now.size());
    for (size_t i = 0; i < now.size(); i++)
      if (now[i] != region.Initial[i])
        changed.emplace_back(region.Base + (uint32_t)i, now[i]);
  }
  return changed;
}

uint64_t CEmulatedBoard::UartRead(uc_engine *, uint64_t offset, unsigned size, void *self)
{
  CEmulatedBoard &board = *(CEmulatedBoard *)self;
  // Gap counts down on status reads alone. With a Gap of 2, two status reads report nothing and
  // the third reports data; a data read before that takes nothing from the queue and returns
  // noise.
  bool ready = !board._incoming.empty() && board._incoming.front().Gap == 0;
  // Bits other than the requested ones are noise: the stub must look only at
  // data-ready in the status and only at the low byte of the data.
  uint32_t value = board._rng();
  if (offset == kUartLineStatus)
  {
    value &= ~kLineStatusDataReady;
    if (ready)
      value |= kLineStatusDataReady;
    else if (!board._incoming.empty())
      board._incoming.front().Gap--;
  }
  else if (offset == kUartData && ready)
  {
    // The whole word is handed over, so a test chooses the upper bits too.
    value = board._incoming.front().Word;
    board._incoming.pop_front();
  }
  // Logged last, so the entry holds exactly the value the core receives.
  board._log.push_back({ CBusAccess::kUartRead, kUartBase + (uint32_t)offset, size, value });
  return value;
}

void CEmulatedBoard::UartWrite(uc_engine *, uint64_t offset, unsigned size, uint64_t value, void *self)
{
  CEmulatedBoard &board = *(CEmulatedBoard *)self;
  board._log.push_back({ CBusAccess::kUartWrite, kUartBase + (uint32_t)offset, size, (uint32_t)value });
}

// Serves the RAM and the code pages alike, so a store into the code is logged as kRamWrite too.
// Unicorn gives a meaningful value only for writes; the Value of a kRamRead entry must not be
// relied on.
void CEmulatedBoard::MemoryAccess(uc_engine *, uc_mem_type type, uint64_t address, int size,
                                  int64_t value, void *self)
{
  CEmulatedBoard &board = *(CEmulatedBoard *)self;
  CBusAccess::EKind kind = type == UC_MEM_WRITE ? CBusAccess::kRamWrite : CBusAccess::kRamRead;
  board._log.push_back({ kind, (uint32_t)address, (unsigned)size, (uint32_t)value });
}

// A set keeps each address once however often a loop runs it, so its size is the number of
// distinct instructions reached.
void CEmulatedBoard::Instruction(uc_engine *, uint64_t address, uint32_t, void *self)
{
  ((CEmulatedBoard *)self)->_executed.insert((uint32_t)address);
}
