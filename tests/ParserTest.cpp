// The switch parser against the driver's switch table, plus the three
// helper operations. Each case is summarised as one line of text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/CommandLineParser.h"
#include "tool/Brevar.h"

using namespace NCommandLineParser;

namespace {

// The tool's own table plus one switch of each remaining kind.
const std::vector<CSwitchForm> &Forms()
{
  // Built once on first use. The driver's forms come first and the added ones after them, and
  // Parse reports in this order, so a row's expected text follows the table and not the arguments.
  static const std::vector<CSwitchForm> forms = [] {
    int count = 0;
    const CSwitchForm *tool = DriverSwitchForms(count);
    std::vector<CSwitchForm> all(tool, tool + count);
    // R may repeat and take a trailing minus, BV takes one to three characters, and CC may appear
    // once with an optional character from "xyz".
    all.push_back({ L"R", kSwitchMinusSuffix, true, 0, 0, nullptr });
    all.push_back({ L"BV", kSwitchBoundedValue, true, 1, 3, nullptr });
    all.push_back({ L"CC", kSwitchCharChoice, false, 0, 0, L"xyz" });
    return all;
  }();
  return forms;
}

// Narrow and Wide cast character by character, which keeps text intact only for ASCII, so test
// strings must stay within it.
std::string Narrow(const UString &s)
{
  std::string r;
  for (int i = 0; i < s.Length(); i++)
    r += (char)s[i];
  return r;
}

UString Wide(const char *s)
{
  UString r;
  for (; *s; s++)
    r += (wchar_t)*s;
  return r;
}

// "name[=value...][-][:choice] ... | plain plain" or "throw:message".
std::string Parse(const std::vector<const char *> &args)
{
  CObjectVector<UString> strings;
  for (const char *a : args)
    strings.Add(Wide(a));
  const std::vector<CSwitchForm> &forms = Forms();
  const int numForms = (int)forms.size();
  // The parser's results are indexed like the forms, so both must have the same count and order.
  CParser parser(numForms);
  try
  {
    // Failures arrive as thrown string literals, and their exact text becomes part of the expected
    // result.
    parser.ParseStrings(forms.data(), strings);
  }
  catch (const char *message)
  {
    return std::string("throw:") + message;
  }
  std::string r;
  for (int i = 0; i < numForms; i++)
  {
    const CSwitchMatch &m = parser[i];
    if (!m.present)
      continue;
    r += Narrow(UString(forms[i].switchName));
    for (int v = 0; v < m.values.Size(); v++)
      r += "=" + Narrow(m.values[v]);
    if (m.minusFollows)
      r += "-";
    // The index is printed even when no choice character followed; it is then -1.
    if (forms[i].kind == kSwitchCharChoice)
      r += ":" + std::to_string(m.choiceIndex);
    r += " ";
  }
  r += "|";
  for (int i = 0; i < parser.plainArgs.Size(); i++)
    r += " " + Narrow(parser.plainArgs[i]);
  return r;
}

TEST(ParserTest, ParseStrings)
{
  struct Case { std::vector<const char *> args; const char *expected; };
  // A bounded value stops at a minus once its minimum is met: "-bv1-eos" gives "1" and then EOS,
  // while "-bv-" must take the minus as its one character. "-bv12345" takes "123" and fails on
  // "45", which starts no switch. For a repeated switch the last minus state counts, so "-r-"
  // followed by "-r" prints plain R. The first "--" is dropped and makes the rest plain, including
  // a second "--"; an empty argument is kept, hence the double space.
  const Case cases[] =
  {
    { { "-d23" }, "D=23 |" },
    { { "-D23" }, "D=23 |" },
    { { "-mfbt4" }, "MF=bt4 |" },
    { { "-mf" }, "throw:switch is not full" },
    { { "-fb64" }, "FB=64 |" },
    { { "-f86" }, "F86 |" },
    { { "-mt2" }, "MT=2 |" },
    { { "-eos-si" }, "EOS SI |" },
    { { "-eossi" }, "EOS SI |" },
    { { "-siso" }, "SI SO |" },
    { { "-eos--si" }, "throw:maxLen == kNoLen" },
    { { "-" }, "throw:maxLen == kNoLen" },
    { { "-d23-eos" }, "D=23-eos |" },
    { { "-x" }, "throw:maxLen == kNoLen" },
    { { "-si", "-si" }, "throw:switch must be single" },
    { { "-siso", "-SO" }, "throw:switch must be single" },
    { { "e", "", "-d1", "in", "--", "-d23", "--", "out" }, "D=1 | e  in -d23 -- out" },
    { { "-r-" }, "R- |" },
    { { "-r-", "-r", "-rsi" }, "SI R |" },
    { { "-bv123si" }, "SI BV=123 |" },
    { { "-bv1-eos", "-bv-" }, "EOS BV=1=- |" },
    { { "-bv12345" }, "throw:maxLen == kNoLen" },
    { { "-bv" }, "throw:switch is not full" },
    { { "-ccy" }, "CC:1 |" },
    { { "-ccsi" }, "SI CC:-1 |" },
    { { "-cc" }, "CC:-1 |" },
  };
  for (const Case &c : cases)
  {
    std::string args;
    for (const char *a : c.args)
      args += std::string("'") + a + "' ";
    EXPECT_EQ(c.expected, Parse(c.args)) << args;
  }
}

TEST(ParserTest, SplitCommandLine)
{
  CObjectVector<UString> parts;
  // Outer blanks yield no empty parts, and quotes keep the inner blank while being removed
  // themselves.
  SplitCommandLine(Wide("  a  \"b c\"\t"), parts);
  ASSERT_EQ(2, parts.Size());
  EXPECT_EQ("a", Narrow(parts[0]));
  EXPECT_EQ("b c", Narrow(parts[1]));

  UString first, rest;
  // Quotes inside a word join it across the blank. The rest loses its leading blank but keeps its
  // inner double one.
  SplitCommandLine(Wide("x\"y z\" w  v"), first, rest);
  EXPECT_EQ("xy z", Narrow(first));
  EXPECT_EQ("w  v", Narrow(rest));
}

TEST(ParserTest, ParseCommand)
{
  // The flag permits text after the command: "add" matches "a" and leaves "dd". Without it the
  // whole string must match, case included, and a failed match leaves the tail untouched.
  const CCommandForm forms[] = { { L"a", true }, { L"x", false } };
  UString tail = Wide("unchanged");
  EXPECT_EQ(0, ParseCommand(2, forms, Wide("add"), tail));
  EXPECT_EQ("dd", Narrow(tail));
  EXPECT_EQ(1, ParseCommand(2, forms, Wide("x"), tail));
  EXPECT_EQ("", Narrow(tail));
  tail = Wide("unchanged");
  EXPECT_EQ(-1, ParseCommand(2, forms, Wide("X"), tail));
  EXPECT_EQ("unchanged", Narrow(tail));
}

TEST(ParserTest, ParseSubCharsCommand)
{
  // Each set gives at most one character, and only a set flagged true may be left out. "bc" picks
  // index 1 of "ab" and index 0 of "c".
  const CCommandSubCharsSet sets[] = { { L"ab", true }, { L"c", false } };
  CRecordVector<int> picks;
  ASSERT_TRUE(ParseSubCharsCommand(2, sets, Wide("bc"), picks));
  ASSERT_EQ(2, picks.Size());
  EXPECT_EQ(1, picks[0]);
  EXPECT_EQ(0, picks[1]);
  // These fail in turn for a missing required "c", two characters from one set, a character in no
  // set, and a repeated character.
  EXPECT_FALSE(ParseSubCharsCommand(2, sets, Wide("b"), picks));
  EXPECT_FALSE(ParseSubCharsCommand(2, sets, Wide("abc"), picks));
  EXPECT_FALSE(ParseSubCharsCommand(2, sets, Wide("cz"), picks));
  EXPECT_FALSE(ParseSubCharsCommand(2, sets, Wide("cc"), picks));
}

}
