// Internal services shared by the dialog sources.
#ifndef VOK_DIALOG_STATE_H
#define VOK_DIALOG_STATE_H

namespace vokdlg {

// The installed input filter, or the runtime's default one.
int run_input_filter(const char* txt, char slot, float* value);

}  // namespace vokdlg

#endif
