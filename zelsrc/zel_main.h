/* zel_main.h: the editor's entry, the one call of the program zel into the
 * editor's library libzelcore. */
#ifndef ZEL_MAIN_H
#define ZEL_MAIN_H

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the editor with the program's arguments; never returns. */
__attribute__((visibility("default"), noreturn)) void zel_main(int argc, char **argv);

#ifdef __cplusplus
}
#endif

#endif
