// The manual's DIAGNOSTICS section lists exactly the messages of the tool's
// table, so that a message added, changed or dropped in one is seen in the
// other.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tool/Messages.h"

namespace {

// A message as the user reads it: without the line breaks around it, and
// each printf field shown as "*".
std::string Shown(const CMessage &m)
{
  std::string text = m.raised ? std::string("Error: ") + m.text : std::string(m.text);
  std::string out;
  for (size_t i = 0; i < text.size(); i++)
  {
    if (text[i] != '%')
    {
      out += text[i];
      continue;
    }
    const size_t end = text.find_first_of("sdX", i);
    out += '*';
    i = end;
  }
  const size_t first = out.find_first_not_of('\n');
  const size_t last = out.find_last_not_of('\n');
  return first == std::string::npos ? "" : out.substr(first, last - first + 1);
}

// The arguments of a troff request line, with quotes grouping words.
std::vector<std::string> Arguments(const std::string &line)
{
  std::vector<std::string> args;
  size_t i = line.find(' ');
  while (i != std::string::npos && i < line.size())
  {
    while (i < line.size() && line[i] == ' ')
      i++;
    if (i >= line.size())
      break;
    std::string arg;
    if (line[i] == '"')
    {
      size_t end = line.find('"', i + 1);
      arg = line.substr(i + 1, end - i - 1);
      i = end == std::string::npos ? end : end + 1;
    }
    else
    {
      size_t end = line.find(' ', i);
      arg = line.substr(i, end - i);
      i = end;
    }
    args.push_back(arg);
  }
  return args;
}

std::string Unescape(std::string s)
{
  for (size_t at; (at = s.find("\\-")) != std::string::npos;)
    s.replace(at, 2, "-");
  return s;
}

// The first line after each .TP or .TQ of the DIAGNOSTICS section: bold
// text as it stands, italic placeholders (in .BI lines) as "*".
std::set<std::string> ManualMessages(const std::string &manual)
{
  std::set<std::string> found;
  std::istringstream in(manual);
  std::string line;
  bool inSection = false, heading = false;
  while (std::getline(in, line))
  {
    if (line.rfind(".SH ", 0) == 0)
    {
      inSection = line == ".SH DIAGNOSTICS";
      continue;
    }
    if (!inSection)
      continue;
    if (line == ".TP" || line == ".TQ")
    {
      heading = true;
      continue;
    }
    if (!heading)
      continue;
    heading = false;
    std::string text;
    const std::vector<std::string> args = Arguments(line);
    if (line.rfind(".B ", 0) == 0)
    {
      for (size_t i = 0; i < args.size(); i++)
        text += (i ? " " : "") + args[i];
    }
    else if (line.rfind(".BI ", 0) == 0)
    {
      for (size_t i = 0; i < args.size(); i++)
        text += i % 2 == 0 ? args[i] : "*";
    }
    else
      ADD_FAILURE() << "a message heading that is neither .B nor .BI: " << line;
    found.insert(Unescape(text));
  }
  return found;
}

TEST(Messages, ManualListsExactlyTheTable)
{
  std::ifstream f(BREVAR_MANUAL);
  std::stringstream s;
  s << f.rdbuf();
  const std::set<std::string> manual = ManualMessages(s.str());
  ASSERT_FALSE(manual.empty());
  std::set<std::string> table;
  for (const CMessage &m : kMessages)
    table.insert(Shown(m));
  for (const std::string &m : table)
    EXPECT_TRUE(manual.count(m)) << "not in the manual's DIAGNOSTICS: " << m;
  for (const std::string &m : manual)
    EXPECT_TRUE(table.count(m)) << "in the manual but never printed: " << m;
}

}
