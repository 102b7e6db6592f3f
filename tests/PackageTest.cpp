// brevar as it ships: what cmake --install puts into a staging root, the
// Debian package that CPack makes of the same build, and the manual page,
// which must format without a warning and document every switch the driver
// accepts, so that a new switch cannot land undocumented.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "CliRun.h"
#include "tool/Brevar.h"
#include "tool/BrevarVersion.h"

namespace {

namespace fs = std::filesystem;
using NCliRun::ReadFile;
using NCliRun::WriteFile;

// Runs a command line through the shell; its exit status, or -1 when it
// did not exit normally.
int Shell(const std::string &command)
{
  int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An empty folder of this process's own under the test scratch folder.
std::string FreshFolder(const std::string &name)
{
  fs::path dir = fs::path(BREVAR_TEST_TMP) / (name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

// Every regular file below root, as paths relative to it.
std::set<std::string> FilesBelow(const std::string &root)
{
  std::set<std::string> files;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file())
      files.insert(fs::relative(e.path(), root).string());
  return files;
}

// The files a staging root gets; the package adds the Debian forms.
std::set<std::string> ShippedFiles(bool debian)
{
  std::set<std::string> files = {
    "bin/brevar",
    debian ? "share/man/man1/brevar.1.gz" : "share/man/man1/brevar.1",
    "share/doc/brevar/README.md",
    "share/doc/brevar/copyright",
    debian ? "share/doc/brevar/changelog.gz" : "share/doc/brevar/changelog",
  };
  if (debian)
    files.insert("share/lintian/overrides/brevar");
  if (BREVAR_WITH_STUB)
  {
    files.insert("share/brevar/uartrx.elf");
    files.insert("share/brevar/uartrx.bin");
    files.insert("share/brevar/unpack.elf");
    files.insert("share/brevar/unpack.bin");
  }
  return files;
}

// Compresses and restores a small mix of text and binary bytes with the
// given brevar, by name and through pipes.
void ExpectRoundTrip(const std::string &brevar, const std::string &dir)
{
  std::string data;
  for (int i = 0; i < 3000; i++)
    data += "line " + std::to_string(i * 7919 % 1000) + " of the installed program\n";
  for (unsigned i = 0, x = 1; i < 20000; i++, x = x * 1103515245 + 12345)
    data += (char)(x >> 24);
  WriteFile(dir + "/in", data);

  ASSERT_EQ(0, Shell(brevar + " e " + dir + "/in " + dir + "/packed 2>" + dir + "/err"));
  EXPECT_EQ(NCliRun::kBanner, ReadFile(dir + "/err"));
  ASSERT_EQ(0, Shell(brevar + " d " + dir + "/packed " + dir + "/out 2>" + dir + "/err"));
  EXPECT_TRUE(ReadFile(dir + "/out") == data) << brevar;

  ASSERT_EQ(0, Shell(brevar + " e -si -so <" + dir + "/in 2>/dev/null | " + brevar +
      " d -si -so >" + dir + "/piped 2>/dev/null"));
  EXPECT_TRUE(ReadFile(dir + "/piped") == data) << brevar;
}

TEST(Package, InstallPutsEachFileInPlaceAndTheInstalledBrevarRuns)
{
  const std::string dir = FreshFolder("install");
  const std::string prefix = dir + "/stage";
  ASSERT_EQ(0, Shell(std::string(BREVAR_CMAKE) + " --install " BREVAR_BUILD_DIR " --prefix " +
      prefix + " >" + dir + "/log 2>&1")) << ReadFile(dir + "/log");

  EXPECT_EQ(ShippedFiles(false), FilesBelow(prefix));
  EXPECT_TRUE(ReadFile(prefix + "/share/man/man1/brevar.1") == ReadFile(BREVAR_MANUAL));
  const std::string changelog = ReadFile(prefix + "/share/doc/brevar/changelog");
  EXPECT_EQ(0u, changelog.find("brevar (" BREVAR_VERSION ") ")) << changelog;
  if (BREVAR_WITH_STUB)
  {
    EXPECT_EQ(68u, fs::file_size(prefix + "/share/brevar/uartrx.bin"));
    EXPECT_GE(2048u, fs::file_size(prefix + "/share/brevar/unpack.bin"));
  }
  ExpectRoundTrip(prefix + "/bin/brevar", dir);
  fs::remove_all(dir);
}

TEST(Package, DebianPackageHoldsTheProgramItsDocumentsAndItsDependencies)
{
  const std::string dir = FreshFolder("deb");
  ASSERT_EQ(0, Shell(std::string(BREVAR_CPACK) + " --config " BREVAR_BUILD_DIR "/CPackConfig.cmake"
      " -G DEB -B " + dir + " >" + dir + "/log 2>&1")) << ReadFile(dir + "/log");
  std::string deb;
  for (const fs::directory_entry &e : fs::directory_iterator(dir))
    if (e.path().extension() == ".deb")
      deb = e.path().string();
  ASSERT_EQ(0u, fs::path(deb).filename().string().find("brevar_" BREVAR_VERSION "_")) << ReadFile(dir + "/log");

  ASSERT_EQ(0, Shell("dpkg-deb -f " + deb + " Package Version Section Depends >" + dir + "/fields"));
  const std::string fields = ReadFile(dir + "/fields");
  EXPECT_NE(std::string::npos, fields.find("Package: brevar\n")) << fields;
  EXPECT_NE(std::string::npos, fields.find("Version: " BREVAR_VERSION "\n")) << fields;
  EXPECT_NE(std::string::npos, fields.find("Section: utils\n")) << fields;
  // Worked out from the program's own libraries, with their versions.
  const size_t depends = fields.find("Depends: ");
  ASSERT_NE(std::string::npos, depends) << fields;
  EXPECT_NE(std::string::npos, fields.find("libc6 (>= ", depends)) << fields;

  const std::string root = dir + "/root";
  ASSERT_EQ(0, Shell("dpkg-deb -x " + deb + " " + root));
  EXPECT_EQ(ShippedFiles(true), FilesBelow(root + "/usr"));
  ASSERT_EQ(0, Shell("gzip -dc " + root + "/usr/share/man/man1/brevar.1.gz >" + dir + "/manual"));
  EXPECT_TRUE(ReadFile(dir + "/manual") == ReadFile(BREVAR_MANUAL));
  ExpectRoundTrip(root + "/usr/bin/brevar", dir);
  fs::remove_all(dir);
}

TEST(Manual, FormatsWithoutWarnings)
{
  const std::string dir = FreshFolder("manual");
  EXPECT_EQ(0, Shell("groff -man -ww -z " BREVAR_MANUAL " 2>" + dir + "/err"));
  EXPECT_EQ("", ReadFile(dir + "/err"));
  fs::remove_all(dir);
}

// The switches named in the tags of the OPTIONS section's entries, such as
// ".BI \-fb N" or ".BR \-? \", \" \-h", in lower case.
std::set<std::string> DocumentedSwitches(const std::string &manual)
{
  std::set<std::string> names;
  std::istringstream lines(manual);
  bool inOptions = false;
  bool tagNext = false;
  for (std::string line; std::getline(lines, line);)
  {
    if (line.compare(0, 4, ".SH ") == 0)
      inOptions = line == ".SH OPTIONS";
    const bool tag = tagNext;
    tagNext = inOptions && line == ".TP";
    if (!tag)
      continue;
    for (size_t at = line.find("\\-"); at != std::string::npos; at = line.find("\\-", at))
    {
      at += 2;
      std::string name;
      while (at < line.size() && (std::isalnum((unsigned char)line[at]) || line[at] == '?'))
        name += (char)std::tolower((unsigned char)line[at++]);
      if (!name.empty())
        names.insert(name);
    }
  }
  return names;
}

TEST(Manual, DocumentsEverySwitchOfTheDriver)
{
  const std::set<std::string> documented = DocumentedSwitches(ReadFile(BREVAR_MANUAL));
  int count = 0;
  const NCommandLineParser::CSwitchForm *forms = DriverSwitchForms(count);
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; i++)
  {
    std::string name;
    for (const wchar_t *c = forms[i].switchName; *c; c++)
      name += (char)std::tolower((int)*c);
    EXPECT_TRUE(documented.count(name)) << "-" << name << " has no entry under OPTIONS in doc/brevar.1";
  }
}

}
