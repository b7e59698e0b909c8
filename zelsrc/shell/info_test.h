// Test mode: one diagnostic line per run in the test file, overwritten by
// each stage, and the run of all tests (load, remake twice, clear).
#ifndef ZEL_SHELL_INFO_TEST_H
#define ZEL_SHELL_INFO_TEST_H

#include <cstdio>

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

#endif
