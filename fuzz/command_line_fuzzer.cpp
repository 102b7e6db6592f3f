// Fuzzes the command-line parser. The input describes a switch table of its
// own (names drawn from a small alphabet so that prefixes and near-misses
// are common, every kind, value-length limits, choice characters) followed
// by the arguments, separated by zero bytes. The parser must either record
// results that respect the table or raise one of its message strings. The
// same arguments then go through the line splitter, the command matcher,
// the option-letter picker and the number conversion.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/CommandLineParser.h"
#include "common/StringConvert.h"
#include "common/StringToInt.h"
#include "fuzz/FuzzInput.h"

using namespace NCommandLineParser;

namespace {

// Letters that switch names are built from: the driver's own names use
// these, and '-' and '?' reach the parser's special cases.
const wchar_t kNameAlphabet[] = L"ABDEFHLMOPSICX?-";

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  CFuzzReader in = { data, size };

  // Table: up to 12 forms of 3 bytes each plus their names and choices.
  const int formCount = in.Byte() % 13;
  std::vector<std::wstring> names(formCount), choices(formCount);
  std::vector<CSwitchForm> forms(formCount);
  for (int i = 0; i < formCount; i++)
  {
    uint8_t a = in.Byte(), b = in.Byte(), c = in.Byte();
    // An empty name would match at every position without consuming
    // anything; tables never hold one.
    int nameLen = 1 + (a & 3);
    for (int k = 0; k < nameLen; k++)
      names[i] += kNameAlphabet[in.Byte() % (sizeof(kNameAlphabet) / sizeof(wchar_t) - 1)];
    int choiceLen = (c >> 4) & 3;
    for (int k = 0; k < choiceLen; k++)
      choices[i] += kNameAlphabet[in.Byte() % (sizeof(kNameAlphabet) / sizeof(wchar_t) - 1)];
    forms[i].switchName = names[i].c_str();
    forms[i].kind = (a >> 2) % 6;  // 5 is outside the enumeration: plain
    forms[i].repeatable = (a >> 5) & 1;
    forms[i].minValueLen = b & 3;
    forms[i].maxValueLen = (b >> 2) & 7;
    forms[i].choiceChars = (c & 1) ? choices[i].c_str() : nullptr;
    if (forms[i].kind == kSwitchCharChoice && forms[i].choiceChars == nullptr)
      forms[i].choiceChars = L"";
  }

  // Arguments: the rest, split at zero bytes; each byte is one character,
  // as the driver's conversion makes it.
  CObjectVector<UString> args;
  AString current;
  while (in.left > 0)
  {
    uint8_t ch = in.Byte();
    if (ch == 0)
    {
      args.Add(MultiByteToUnicodeString(current));
      current = AString();
    }
    else
      current += (char)ch;
  }
  args.Add(MultiByteToUnicodeString(current));

  {
    CParser parser(formCount);
    try
    {
      parser.ParseStrings(forms.data(), args);
      FUZZ_CHECK(parser.plainArgs.Size() <= args.Size());
      for (int i = 0; i < formCount; i++)
      {
        const CSwitchMatch &m = parser[i];
        if (!m.present)
        {
          FUZZ_CHECK(m.values.Size() == 0);
          continue;
        }
        if (!forms[i].repeatable)
          FUZZ_CHECK(m.values.Size() <= 1);
        for (int v = 0; v < m.values.Size(); v++)
        {
          FUZZ_CHECK(m.values[v].Length() >= forms[i].minValueLen);
          if (forms[i].kind == kSwitchBoundedValue)
            FUZZ_CHECK(m.values[v].Length() <= (forms[i].maxValueLen > forms[i].minValueLen
                ? forms[i].maxValueLen : forms[i].minValueLen));
        }
        if (forms[i].kind == kSwitchCharChoice && m.choiceIndex >= 0)
          FUZZ_CHECK(m.choiceIndex < (int)std::wcslen(forms[i].choiceChars));
      }
    }
    catch (const char *message)
    {
      FUZZ_CHECK(std::strcmp(message, "maxLen == kNoLen") == 0
          || std::strcmp(message, "switch must be single") == 0
          || std::strcmp(message, "switch is not full") == 0);
    }
  }

  // The other entry points over the same material.
  UString line;
  for (int i = 0; i < args.Size(); i++)
  {
    line += args[i];
    line += L' ';
  }
  CObjectVector<UString> parts;
  SplitCommandLine(line, parts);
  for (int i = 0; i < parts.Size(); i++)
    FUZZ_CHECK(!parts[i].IsEmpty());

  std::vector<CCommandForm> commands(formCount);
  std::vector<CCommandSubCharsSet> sets(formCount);
  for (int i = 0; i < formCount; i++)
  {
    commands[i] = { forms[i].switchName, forms[i].repeatable };
    sets[i] = { forms[i].switchName, forms[i].minValueLen == 0 };
  }
  for (int i = 0; i < args.Size(); i++)
  {
    UString tail;
    int index = ParseCommand(formCount, commands.data(), args[i], tail);
    FUZZ_CHECK(index >= -1 && index < formCount);
    CRecordVector<int> picks;
    if (ParseSubCharsCommand(formCount, sets.data(), args[i], picks))
      FUZZ_CHECK(picks.Size() == formCount);
    const wchar_t *end = nullptr;
    ConvertStringToUInt64(args[i], &end);
    FUZZ_CHECK(end >= args[i].Ptr() && end <= args[i].Ptr() + args[i].Length());
    AString back = UnicodeStringToMultiByte(args[i]);
    FUZZ_CHECK(back.Length() == args[i].Length());
  }
  return 0;
}
