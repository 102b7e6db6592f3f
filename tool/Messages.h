// Every message brevar prints on standard error, in one table: the driver,
// main and the benchmark print from it, and the manual's DIAGNOSTICS
// section is held to it by a test, so that the two cannot drift apart.
#ifndef BREVAR_TOOL_MESSAGES_H
#define BREVAR_TOOL_MESSAGES_H

#include <cstdio>

enum EMessage
{
  // The driver.
  kMsgIncorrectCommand,
  kMsgCanNotOpenInput,
  kMsgCanNotOpenOutput,
  kMsgOutputIsInput,
  kMsgStdOutIsInput,
  kMsgOutputLinkDangles,
  kMsgTerminalOutput,
  kMsgCanNotReplaceOutput,
  kMsgWriteError,
  kMsgNoMemory,  // the encoder's, and the benchmark's
  kMsgEncoderError,
  kMsgInputChangedSize,
  kMsgReadError,
  kMsgDecoderProperties,
  kMsgDecoderError,
  kMsgDataAfterEnd,
  // The in-memory mode: raised, and printed by main as "\nError: %s\n",
  // except for the encoder's result.
  kMsgRamStdIn,
  kMsgRamTooBig,
  kMsgRamNoMemory,
  kMsgRamCanNotRead,
  kMsgRamReadSize,
  kMsgRamEncoderError,
  kMsgRamDataError,
  kMsgRamDecoderError,
  kMsgRamCanNotWrite,
  // Anything else that reaches main.
  kMsgUnexpected,
  // The benchmark.
  kMsgBenchDictionary,
  kMsgBenchIncorrectCommand,
  kMsgBenchBufferFull,
  kMsgBenchUserBreak,
  kMsgBenchEncoderError,
  kMsgBenchDecodeError,
  kMsgBenchNoProgress,
  kMsgBenchDecoderProperties,
  kMsgBenchCrcError,
  kNumMessages
};

struct CMessage
{
  const char *text;  // a printf format, or for a raised message its text alone
  bool raised;       // travels as a message string to main, which adds "\nError: " and "\n"
};

extern const CMessage kMessages[kNumMessages];

// Prints a message that is not raised, with its printf arguments.
template <class... TArgs>
inline void PrintMessage(FILE *file, EMessage id, TArgs... args)
{
  if constexpr (sizeof...(TArgs) == 0)
    std::fputs(kMessages[id].text, file);
  else
    std::fprintf(file, kMessages[id].text, args...);
}
// The text of a raised message, for throw.
inline const char *RaisedMessage(EMessage id) { return kMessages[id].text; }

#endif
