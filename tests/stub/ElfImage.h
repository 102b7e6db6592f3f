// A small reader for 32-bit little-endian ELF files: just enough to check the
// stub's image and to take its code out for the emulator.

#ifndef BREVAR_TESTS_STUB_ELFIMAGE_H
#define BREVAR_TESTS_STUB_ELFIMAGE_H

#include <elf.h>

#include <cstdint>
#include <string>
#include <vector>

struct CElfSymbol
{
  std::string Name;
  uint32_t Value;
  uint32_t Size;
};

struct CElfSection
{
  std::string Name;
  Elf32_Shdr Header;
};

class CElfImage
{
public:
  // Reads and parses the whole file; returns false with a reason when the
  // file is missing, truncated or no 32-bit little-endian ELF.
  bool Load(const std::string &path, std::string &error);

  Elf32_Ehdr Header{};
  std::vector<Elf32_Phdr> Segments;
  std::vector<CElfSection> Sections;
  std::vector<CElfSymbol> Symbols;

  // File contents of a segment: its first p_filesz bytes.
  std::vector<uint8_t> SegmentBytes(const Elf32_Phdr &segment) const;

private:
  bool ReadTables(std::string &error);
  std::vector<uint8_t> _file;
};

#endif
