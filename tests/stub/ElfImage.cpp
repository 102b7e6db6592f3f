/*
 * Reads a whole ELF file into memory and turns its header, segments, sections and symbols into
 * plain vectors. Load checks the identification bytes before ReadTables follows any offset taken
 * from the file. Table entries are copied only after a bounds check, and each segment's file range
 * is checked too, so SegmentBytes can copy a segment from this image without checking again. The
 * vectors are appended to, so Load expects a fresh object.
 */
#include "ElfImage.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Copies a structure out of the file, refusing anything that would run past
// its end; the host is little-endian like the image, so no byte swapping.
template <class T>
bool ReadAt(const std::vector<uint8_t> &file, uint64_t offset, T &out)
{
  // Subtracting only after the first test avoids a sum that could wrap. In a 100-byte file, offset
  // 96 leaves 4 bytes, so an 8-byte structure is refused.
  if (offset > file.size() || file.size() - offset < sizeof(T))
    return false;
  // Offsets from the file need not be aligned for T, hence a copy instead of a cast pointer.
  std::memcpy(&out, file.data() + offset, sizeof(T));
  return true;
}

std::string StringAt(const std::vector<uint8_t> &file, const Elf32_Shdr &table, uint32_t index)
{
  std::string s;
  // Ends at the zero byte, the table's end or the file's end, whichever comes first; an index
  // outside the table gives an empty string.
  for (uint64_t i = (uint64_t)table.sh_offset + index;
       i < file.size() && i < (uint64_t)table.sh_offset + table.sh_size && file[i] != 0; i++)
    s += (char)file[i];
  return s;
}

}

bool CElfImage::Load(const std::string &path, std::string &error)
{
  std::ifstream in(path, std::ios::binary);
  if (!in)
  {
    error = "cannot open " + path;
    return false;
  }
  _file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!ReadAt(_file, 0, Header) || std::memcmp(Header.e_ident, ELFMAG, SELFMAG) != 0)
  {
    error = "not an ELF file";
    return false;
  }
  if (Header.e_ident[EI_CLASS] != ELFCLASS32 || Header.e_ident[EI_DATA] != ELFDATA2LSB)
  {
    error = "not a 32-bit little-endian ELF file";
    return false;
  }
  return ReadTables(error);
}

bool CElfImage::ReadTables(std::string &error)
{
  for (unsigned i = 0; i < Header.e_phnum; i++)
  {
    Elf32_Phdr ph;
    // The step is the entry size the file states, not sizeof(ph).
    if (!ReadAt(_file, Header.e_phoff + (uint64_t)i * Header.e_phentsize, ph)
        || (uint64_t)ph.p_offset + ph.p_filesz > _file.size())
    {
      error = "truncated program header table";
      return false;
    }
    Segments.push_back(ph);
  }

  std::vector<Elf32_Shdr> headers(Header.e_shnum);
  for (unsigned i = 0; i < Header.e_shnum; i++)
    if (!ReadAt(_file, Header.e_shoff + (uint64_t)i * Header.e_shentsize, headers[i]))
    {
      error = "truncated section header table";
      return false;
    }
  // This also refuses a file without sections, since 0 >= 0.
  if (Header.e_shstrndx >= headers.size())
  {
    error = "no section name table";
    return false;
  }
  // Names need the string table's header, so all headers are read before the first name is looked
  // up.
  for (const Elf32_Shdr &sh : headers)
    Sections.push_back({ StringAt(_file, headers[Header.e_shstrndx], sh.sh_name), sh });

  for (const Elf32_Shdr &sh : headers)
  {
    // For a symbol table, sh_link is the index of the section holding its names.
    if (sh.sh_type != SHT_SYMTAB || sh.sh_link >= headers.size())
      continue;
    // A partial last entry is ignored: 40 bytes hold two 16-byte symbols and 8 bytes left over.
    for (uint32_t pos = 0; pos + sizeof(Elf32_Sym) <= sh.sh_size; pos += sizeof(Elf32_Sym))
    {
      Elf32_Sym sym;
      if (!ReadAt(_file, (uint64_t)sh.sh_offset + pos, sym))
      {
        error = "truncated symbol table";
        return false;
      }
      Symbols.push_back({ StringAt(_file, headers[sh.sh_link], sym.st_name), sym.st_value, sym.st_size });
    }
  }
  return true;
}

std::vector<uint8_t> CElfImage::SegmentBytes(const Elf32_Phdr &segment) const
{
  return std::vector<uint8_t>(_file.begin() + segment.p_offset,
                              _file.begin() + segment.p_offset + segment.p_filesz);
}
