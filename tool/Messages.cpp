/*
 * Defines the table from which PrintMessage and RaisedMessage take their text, using the EMessage
 * value as the index.
 */
#include "tool/Messages.h"

// Entries must stay in the order of EMessage, since nothing ties a text to its name but position.
// The compiler rejects a surplus entry, but a missing one shifts those after it and leaves a null
// text at the end. Conversions such as %s and %X must match the arguments at each PrintMessage
// call; without arguments the text goes out through fputs, where a percent sign has no special
// meaning.
const CMessage kMessages[kNumMessages] =
{
  { "\nError: Incorrect command\n\n", false },
  { "\nError: can not open input file %s\n", false },
  { "\nError: can not open output file %s\n", false },
  { "\nError: output file %s is the input file\n", false },
  { "\nError: standard output is the input file\n", false },
  { "\nError: output file %s is a symbolic link to nothing\n", false },
  { "\nError: compressed data is not written to a terminal\n", false },
  { "\nError: can not replace output file %s\n", false },
  { "Write error", false },
  { "\nError: Can not allocate memory\n", false },
  { "\nEncoder error = %X\n", false },
  { "\nError: the input file changed its size while it was compressed\n", false },
  { "Read error", false },
  { "SetDecoderProperties error", false },
  { "Decoder error", false },
  { "\nWarning: %s: data after the end of the compressed stream was ignored\n", false },

  { "Can not use stdin in this mode", true },
  { "File is too big", true },
  { "Can not allocate memory", true },
  { "Can not read", true },
  { "Read size error", true },
  { "\nEncoder error = %d\n", false },
  { "data error", true },
  { "LzmaDecoder error", true },
  { "Can not write", true },

  { "\nError\n", false },

  { "\nError: dictionary size for benchmark must be >= 19 (512 KB)\n", false },
  { "\nError: Incorrect command\n", false },
  { "\nERROR: Buffer is full\n", false },
  // Followed by what failed: the text of the next two without "\nError: ".
  { "\nError: User break%.*s\n", false },
  { "\nError: Encoder Error\n", false },
  { "\nError: Decode Error\n", false },
  { "\nError: Internal ERROR 1282\n", false },
  { "\nError: Set Decoder Properties Error\n", false },
  { "\nError: CRC Error\n", false },
};
