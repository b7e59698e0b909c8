$t
$i
#include <stdlib.h>
#include <string.h>

/* global variables and container declarations: */
$h
/* option lines for the option file (preprocessor mode): */
#if 0
$a#endif

/* container functions: */
$p

/* main program: */
${
   /* "-x N" runs N steps, "-a" adapts after each step */
   int iStep, iArg;
   bNoAdapt = 1;
   for (iArg = 1; iArg < argc; ++iArg) {
      if (strcmp(argv[iArg], "-x") == 0 && iArg + 1 < argc) iNumSteps = atoi(argv[++iArg]);
      else if (strcmp(argv[iArg], "-a") == 0) bNoAdapt = 0;
   }
   (void)bTrace; (void)tLoadFile; (void)tSaveFile;
   for (iStep = 0; iStep < iNumSteps; ++iStep) {
      exec_unit($u);
      if (!bNoAdapt) adapt_unit($u);
   }
   fflush(stdout);
$}
