#include "StubCode.h"

#include <gtest/gtest.h>

namespace {

TEST(UartRxImage, IsAnArmExecutableEnteredInArmStateAtItsLoadAddress)
{
  const Elf32_Ehdr &h = StubImage().Header;
  EXPECT_EQ(h.e_ident[EI_CLASS], ELFCLASS32);
  EXPECT_EQ(h.e_ident[EI_DATA], ELFDATA2LSB);
  EXPECT_EQ(h.e_type, ET_EXEC);
  EXPECT_EQ(h.e_machine, EM_ARM);
  // Bit 0 of an ARM entry address would select Thumb state.
  EXPECT_EQ(h.e_entry, kLinkAddress);

  // Mapping symbols mark what the code section holds: ARM code ($a) from the
  // entry on, and neither Thumb code ($t) nor data ($d, a literal pool).
  bool armAtEntry = false;
  for (const CElfSymbol &sym : StubImage().Symbols)
  {
    if (sym.Name == "$a" && sym.Value == kLinkAddress)
      armAtEntry = true;
    EXPECT_NE(sym.Name.substr(0, 2), "$t") << sym.Name;
    EXPECT_NE(sym.Name.substr(0, 2), "$d") << sym.Name;
  }
  EXPECT_TRUE(armAtEntry);
}

TEST(UartRxImage, LoadsSeventeenInstructionsAndNoData)
{
  int code = 0, writable = 0;
  for (const Elf32_Phdr &ph : StubImage().Segments)
  {
    if (ph.p_type != PT_LOAD)
      continue;
    if ((ph.p_flags & PF_W) != 0)
    {
      writable++;
      EXPECT_EQ(ph.p_filesz, 0u);
      EXPECT_EQ(ph.p_memsz, 0u);
    }
    else if (ph.p_memsz != 0)
    {
      code++;
      EXPECT_EQ(ph.p_flags & PF_X, (Elf32_Word)PF_X);
      EXPECT_EQ(ph.p_vaddr, kLinkAddress);
      EXPECT_EQ(ph.p_paddr, kLinkAddress);
      EXPECT_EQ(ph.p_filesz, kCodeSize);
      EXPECT_EQ(ph.p_memsz, kCodeSize);
    }
  }
  EXPECT_EQ(code, 1);
  EXPECT_EQ(writable, 1);

  // Only the code occupies memory: data, read-only data and zero-initialised
  // data are all absent or empty.
  for (const CElfSection &s : StubImage().Sections)
    if ((s.Header.sh_flags & SHF_ALLOC) != 0 && s.Header.sh_size != 0)
    {
      EXPECT_EQ(s.Name, ".text");
      EXPECT_EQ(s.Header.sh_addr, kLinkAddress);
      EXPECT_EQ(s.Header.sh_size, kCodeSize);
    }
}

}
