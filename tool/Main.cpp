int main2(int numArguments, const char *arguments[]);

int main(int numArguments, const char *arguments[])
{
  return main2(numArguments, arguments);
}
