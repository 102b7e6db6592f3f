// A table-driven parser for command-line switches. The caller describes its
// switches in an array of CSwitchForm records; the parser records, per
// description, whether the switch occurred and what followed it, and keeps
// every argument that is not a switch in order. It raises a message string
// (const char *) for a malformed switch.
#ifndef BREVAR_COMMON_COMMANDLINEPARSER_H
#define BREVAR_COMMON_COMMANDLINEPARSER_H

#include "common/String.h"
#include "common/Vector.h"

namespace NCommandLineParser {

enum ESwitchKind
{
  kSwitchPlain,        // nothing of its own follows
  kSwitchMinusSuffix,  // optionally one '-'
  kSwitchBoundedValue, // minValueLen..maxValueLen characters, ended early by '-'
  kSwitchTailValue,    // the rest of the argument
  kSwitchCharChoice    // optionally one of choiceChars
};

struct CSwitchForm
{
  const wchar_t *switchName;
  int kind;
  bool repeatable;
  int minValueLen;
  int maxValueLen;
  const wchar_t *choiceChars;
};

struct CSwitchMatch
{
  bool present;
  bool minusFollows;
  CObjectVector<UString> values;
  int choiceIndex;
  CSwitchMatch(): present(false), minusFollows(false), choiceIndex(-1) {}
};

bool IsItSwitchChar(wchar_t c);

class CParser
{
  int switchCount;
  CSwitchMatch *switches;

public:
  CObjectVector<UString> plainArgs;

  explicit CParser(int count);
  ~CParser();
  CParser(const CParser &) = delete;
  CParser &operator=(const CParser &) = delete;

  void ParseStrings(const CSwitchForm *forms, const CObjectVector<UString> &args);
  const CSwitchMatch &operator[](unsigned int index) const { return switches[index]; }
  // False when the argument is not a switch argument.
  bool ParseString(const UString &s, const CSwitchForm *forms);
};

// One token off a command line: '"' toggles quoting, an unquoted space ends
// the token; rest is what follows that space.
void SplitCommandLine(const UString &src, UString &first, UString &rest);
// A whole line into tokens; runs of spaces yield no empty tokens.
void SplitCommandLine(const UString &line, CObjectVector<UString> &parts);

struct CCommandForm
{
  const wchar_t *commandName;
  bool takesTail;
};

// Index of the first matching form, or -1 (tail then unchanged).
int ParseCommand(int formCount, const CCommandForm *forms, const UString &command, UString &tail);

struct CCommandSubCharsSet
{
  const wchar_t *letters;
  bool mayBeAbsent;
};

// Picks at most one letter of each set out of word; every character of word
// must belong to some set.
bool ParseSubCharsCommand(int setCount, const CCommandSubCharsSet *sets, const UString &word,
    CRecordVector<int> &picks);

}

#endif
