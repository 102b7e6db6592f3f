// Placeholder driver until the command line lands.
#include <cstdio>

int main2(int, const char *[])
{
  std::fprintf(stderr, "brevar: not built yet\n");
  return 1;
}
