// The process entry: runs the driver and turns what escapes it into the
// final error line and exit code 1.
#include <cstdio>

#include "tool/Brevar.h"
#include "tool/Messages.h"

int main(int numArguments, const char *arguments[])
{
  try
  {
    return main2(numArguments, arguments);
  }
  catch (const char *message)
  {
    std::fprintf(stderr, "\nError: %s\n", message);
    return 1;
  }
  catch (...)
  {
    PrintMessage(stderr, kMsgUnexpected);
    return 1;
  }
}
