/*
 * Sorts arguments into switch matches and plain arguments using caller-supplied tables, and
 * separately splits command lines and recognises command words. ParseStrings hands each argument
 * to ParseString, which may consume several switches from it and records each one in the array
 * entry with the same index as its table row. The table therefore needs at least as many rows as
 * the count given to the constructor. A malformed switch throws a string literal, and matches
 * recorded before it stay recorded.
 */
#include "common/CommandLineParser.h"

namespace NCommandLineParser {

static const wchar_t kSwitchChar = '-';
static const wchar_t *kStopSwitchParsing = L"--";
static const int kNoLen = -1;

bool IsItSwitchChar(wchar_t c) { return c == kSwitchChar; }

CParser::CParser(int count): switchCount(count > 0 ? count : 0),
    switches(new CSwitchMatch[count > 0 ? count : 0]) {}

CParser::~CParser() { delete[] switches; }

void CParser::ParseStrings(const CSwitchForm *forms, const CObjectVector<UString> &args)
{
  // The first "--" is itself dropped; everything after it is plain, even a second "--" or text
  // starting with '-'.
  bool stopped = false;
  for (int i = 0; i < args.Size(); i++)
  {
    const UString &s = args[i];
    if (stopped)
      plainArgs.Add(s);
    else if (MyStringCompare(s, kStopSwitchParsing) == 0)
      stopped = true;
    else if (!ParseString(s, forms))
      plainArgs.Add(s);
  }
}

// Whether the n characters of s at pos equal name, without regard to case.
static bool NameMatches(const UString &s, int pos, const wchar_t *name, int n)
{
  for (int k = 0; k < n; k++)
    if (MyCharUpper(s[pos + k]) != MyCharUpper(name[k]))
      return false;
  return true;
}

bool CParser::ParseString(const UString &s, const CSwitchForm *forms)
{
  const int len = s.Length();
  if (len == 0 || !IsItSwitchChar(s[0]))
    return false;
  int pos = 0;
  for (;;)
  {
    // The dash is optional from the second round on, so with plain switches a and b both "-ab" and
    // "-a-b" set the two.
    if (IsItSwitchChar(s[pos]))
      pos++;
    // The longest matching name wins; among equals, the first in the table.
    int best = kNoLen;
    int chosen = 0;
    for (int i = 0; i < switchCount; i++)
    {
      int n = MyStringLen(forms[i].switchName);
      // The length test must precede NameMatches, which indexes s without checking its end.
      if (n > best && pos + n <= len && NameMatches(s, pos, forms[i].switchName, n))
      {
        best = n;
        chosen = i;
      }
    }
    if (best == kNoLen)
      throw "maxLen == kNoLen";
    const CSwitchForm &form = forms[chosen];
    CSwitchMatch &match = switches[chosen];
    // The flag outlives one argument, so a repeat in a later argument throws as well.
    if (!form.repeatable && match.present)
      throw "switch must be single";
    match.present = true;
    pos += best;
    const int tail = len - pos;
    switch (form.kind)
    {
      case kSwitchMinusSuffix:
        match.minusFollows = tail != 0 && IsItSwitchChar(s[pos]);
        if (match.minusFollows)
          pos++;
        break;
      case kSwitchBoundedValue:
      {
        if (tail < form.minValueLen)
          throw "switch is not full";
        UString value = s.Mid(pos, form.minValueLen);
        pos += form.minValueLen;
        // The minimum is taken even if it contains '-'; only the optional part stops there. With
        // limits 1 and 3, "12345" gives "123", and "45" is next tried as switch names.
        while (value.Length() < form.maxValueLen && pos < len && !IsItSwitchChar(s[pos]))
          value += s[pos++];
        match.values.Add(value);
        break;
      }
      case kSwitchTailValue:
        if (tail < form.minValueLen)
          throw "switch is not full";
        match.values.Add(s.Mid(pos));
        return true;
      case kSwitchCharChoice:
      {
        if (tail < form.minValueLen)
          throw "switch is not full";
        // Unlike names, choices are case-sensitive. A character that matches none is not consumed,
        // and the next round tries it as a switch name.
        match.choiceIndex = -1;
        if (tail != 0)
          for (int k = 0; form.choiceChars[k] != 0; k++)
            if (form.choiceChars[k] == s[pos])
            {
              match.choiceIndex = k;
              pos++;
              break;
            }
        break;
      }
      default:
        break;
    }
    if (pos >= len)
      return true;
  }
}

void SplitCommandLine(const UString &src, UString &first, UString &rest)
{
  // Both outputs are cleared before src is read, so neither may be the same object as src.
  first.Empty();
  rest.Empty();
  bool quoted = false;
  int i;
  for (i = 0; i < src.Length(); i++)
  {
    wchar_t c = src[i];
    if (c == '"')
      quoted = !quoted;
    else if (c == ' ' && !quoted)
    {
      i++;
      break;
    }
    else
      first += c;
  }
  rest = src.Mid(i);
}

void SplitCommandLine(const UString &line, CObjectVector<UString> &parts)
{
  UString s = line;
  s.Trim();
  parts.Clear();
  for (;;)
  {
    UString first, rest;
    SplitCommandLine(s, first, rest);
    // Of two adjacent spaces the second produces an empty token, which is skipped here.
    if (!first.IsEmpty())
      parts.Add(first);
    if (rest.IsEmpty())
      return;
    s = rest;
  }
}

int ParseCommand(int formCount, const CCommandForm *forms, const UString &command, UString &tail)
{
  for (int i = 0; i < formCount; i++)
  {
    const wchar_t *name = forms[i].commandName;
    int n = MyStringLen(name);
    if (forms[i].takesTail)
    {
      // This is a prefix test in table order, so a name that begins another one must come after it
      // to let the longer one match.
      if (n <= command.Length() && command.Left(n) == name)
      {
        tail = command.Mid(n);
        return i;
      }
    }
    else if (command == name)
    {
      tail.Empty();
      return i;
    }
  }
  return -1;
}

bool ParseSubCharsCommand(int setCount, const CCommandSubCharsSet *sets, const UString &word,
    CRecordVector<int> &picks)
{
  picks.Clear();
  int used = 0;
  for (int i = 0; i < setCount; i++)
  {
    int found = -1;
    for (int j = 0; sets[i].letters[j] != 0; j++)
    {
      wchar_t letter = sets[i].letters[j];
      int at = word.Find(letter);
      if (at < 0)
        continue;
      // Rejects a second letter of the same set as well as a repeat of the same letter.
      if (found >= 0 || word.Mid(at + 1).Find(letter) >= 0)
        return false;
      found = j;
      used++;
    }
    if (found < 0 && !sets[i].mayBeAbsent)
      return false;
    picks.Add(found);
  }
  // Letters outside the sets leave the count short: with the single set "ab", the word "ax" uses 1
  // of 2 characters and fails.
  return used == word.Length();
}

}
