// The editor program zel.
#include "zel_main.h"

int main(int argc, char** argv) { zel_main(argc, argv); }
