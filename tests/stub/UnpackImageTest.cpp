// The restore program's image: where it loads and starts, what it holds, and
// that it is fit for the board's ARMv4T core and stands alone.

#include "UnpackProgram.h"

#include <gtest/gtest.h>

#include <cstdio>
// GCC 12 warns inside its own <regex> code when it optimises with the
// sanitizers (a false positive in the library, not in this file).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <sstream>

namespace {

const uint32_t kSizeCap = 2048;

std::string Output(const std::string &command)
{
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p)
    return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0)
    out.append(buffer, n);
  EXPECT_EQ(pclose(p), 0) << command;
  return out;
}

TEST(UnpackImage, StartsInArmStateAtItsLoadAddressAndHoldsOnlyCode)
{
  const CElfImage &image = UnpackImage();
  EXPECT_EQ(image.Header.e_machine, EM_ARM);
  EXPECT_EQ(image.Header.e_entry, kUnpackAddress);
  bool armAtEntry = false;
  for (const CElfSymbol &s : image.Symbols)
    if (s.Name == "$a" && s.Value == kUnpackAddress)
      armAtEntry = true;
  EXPECT_TRUE(armAtEntry);
  EXPECT_EQ(UnpackSymbol("brevar_unpack") & 1, 1u);

  uint32_t loaded = 0;
  for (const Elf32_Phdr &ph : image.Segments)
    if (ph.p_type == PT_LOAD && ph.p_memsz != 0)
    {
      EXPECT_EQ(ph.p_flags & PF_W, 0u) << "no writable data";
      EXPECT_EQ(ph.p_vaddr, kUnpackAddress);
      EXPECT_EQ(ph.p_filesz, ph.p_memsz);
      loaded += ph.p_memsz;
    }
  EXPECT_EQ(loaded, ReadBinary(UNPACK_BIN).size());
  EXPECT_LE(loaded, kSizeCap);
}

// Thumb code on ARMv4T has 16-bit instructions only, bl aside; ARM code has
// no instruction of a later architecture.
TEST(UnpackImage, UsesNoInstructionBeyondArmV4T)
{
  const std::string listing = Output(std::string(ARM_OBJDUMP) + " -d " UNPACK_ELF);
  const std::regex line("^ *([0-9a-f]+):\\t([0-9a-f]{4}(?: [0-9a-f]{4})?|[0-9a-f]{8}) *\\t([a-z.0-9]+)");
  const std::regex later("^(blx|clz|udiv|sdiv|ldrd|strd|movw|movt|cbn?z|it[te]*|ldrex.*|strex.*|"
                         "bkpt|pld|rev.*|[su]xt.*|q(d?add|d?sub).*|smul.*|smla.*|cps.*|setend|"
                         "dmb|dsb|isb|wfi|wfe|sev|yield|nop\\.w)$");
  std::istringstream in(listing);
  std::string text;
  int instructions = 0;
  while (std::getline(in, text))
  {
    std::smatch m;
    if (!std::regex_search(text, m, line) || m[3] == ".word" || m[3] == ".short")
      continue;
    instructions++;
    const std::string mnemonic = m[3];
    EXPECT_FALSE(std::regex_match(mnemonic, later)) << text;
    if (m[2].length() == 9)
    {
      EXPECT_EQ(mnemonic, "bl") << "wide Thumb instruction: " << text;
    }
    EXPECT_EQ(mnemonic.find(".w"), std::string::npos) << text;
  }
  EXPECT_GT(instructions, 100);
}

// ld was given two objects and no library; the image calls nothing outside
// itself (no memcpy or memset the compiler slipped in, no divide helper).
TEST(UnpackImage, LinksNoLibrary)
{
  const CBytes bytes = ReadBinary(UNPACK_MAP);
  const std::string map(bytes.begin(), bytes.end());
  ASSERT_FALSE(map.empty());
  std::istringstream in(map);
  std::string text;
  int objects = 0;
  while (std::getline(in, text))
    if (text.rfind("LOAD ", 0) == 0 && text != "LOAD linker stubs")
    {
      objects++;
      EXPECT_TRUE(text.find("unpack-start.o") != std::string::npos
                  || text.find("unpack.o") != std::string::npos) << text;
      EXPECT_EQ(text.find(".a"), std::string::npos) << text;
    }
  EXPECT_EQ(objects, 2);
  const std::regex helper("^(mem.*|str.*|__aeabi_.*|__.*div.*|__gnu_.*|abort|_start_c)$");
  for (const CElfSymbol &s : UnpackImage().Symbols)
    EXPECT_FALSE(std::regex_match(s.Name, helper)) << s.Name;
}

}
