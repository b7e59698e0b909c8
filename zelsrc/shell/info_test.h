// Test mode: one diagnostic line per run in the test file, overwritten by
// each stage, and the run of all tests (load, remake twice, clear).
#ifndef ZEL_SHELL_INFO_TEST_H
#define ZEL_SHELL_INFO_TEST_H

#include <cstdio>

#include "zel_plugin.h"

extern char* gpcTestOutput;  // the -test path; test mode while set and not empty
extern char* gpcTestFile;    // the name every line carries
extern FILE* fpTestLog;
extern long giPosInTestFile;  // where this run's line begins

// Opens the test file for a non-empty path; a file that cannot be opened
// ends the program with exit code 3.
void ZelInitTestMessage(const char* path);
int ZelTestMode();
// Kinds: 0 folder load, 1 circuit load, 3 and 4 remakes, 5 clear, any other
// the result of the runtime's error and warning counters.
void TestMessage(int kind);
void ZelDoAllTests();

// The Info button: the loaded circuit's information file (HTML in the
// browser when HTML pages are shown, else the text file), or an alert.
void ZelCmdInfo(unitptr menu);
// Shows an information file (also the "@INFO" note command).
void ZelCmdShowInfo(const char* text_file, const char* html_file);

#endif
