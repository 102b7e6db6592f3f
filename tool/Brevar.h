// The driver seen from outside its own file: the run itself, and its switch
// table for the check that the manual page documents every switch.
#ifndef BREVAR_TOOL_BREVAR_H
#define BREVAR_TOOL_BREVAR_H

#include "common/CommandLineParser.h"

int main2(int numArguments, const char *arguments[]);

// The records the command line is parsed against; numSwitches receives
// their count.
const NCommandLineParser::CSwitchForm *DriverSwitchForms(int &numSwitches);

#endif
