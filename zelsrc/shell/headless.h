// An editor without windows in the calling process: the runtime, the
// circuit roots, the built-in folders and the substitution hooks. For tests,
// benchmarks and fuzz harnesses.
#ifndef ZEL_SHELL_HEADLESS_H
#define ZEL_SHELL_HEADLESS_H

// Once per process; batch nonzero runs dialogs from scripted answers.
void ZelSetUpHeadlessEditor(int batch);

#endif
