// The editor program zel.
#include "shell/startup.h"

int main(int argc, char** argv) { zel_main(argc, argv); }
