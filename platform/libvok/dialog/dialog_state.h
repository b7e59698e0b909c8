// Internal services shared by the dialog sources.
#ifndef VOK_DIALOG_STATE_H
#define VOK_DIALOG_STATE_H

#include <string>

struct def_unittype;

namespace vokdlg {

// A warning of the dialog module (counted like every runtime warning).
void vok_dlg_warn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Blocking mode (input 0) of a dialog: 1 to 4.
class Dialog;
int blocking_mode_of(const Dialog& d);

// F1 and Ctrl-Q in a dialog: the query function with the dialog title / a word.
void run_help(Dialog& d);
void run_query(Dialog& d, const std::string& word);

// Hands a text to $MYEDITOR (fork and execvp, the temporary file its one
// argument); true with the edited text.
bool edit_externally(const std::string& text, std::string* out);

// The runtime's second window (vok_register_window2), or null: its events
// are handled while another dialog waits for the user.
Dialog* window2();
// The unit's pins from the dialog's entries.
void store_pins(def_unittype* u, Dialog& d);

// The dialog of a dialog unit (its model made on first use), or null.
Dialog* dialog_of(const ::def_unittype* u);
// The dialog of a dialog unit when its model is made, else null.
Dialog* built_dialog_of(const ::def_unittype* u);

// Scripted dialogs that found no answer.
int script_unanswered();
// Applies the first scripted answer whose pattern matches the dialog's
// title (and drops it); false when none does.
bool take_scripted_answer(Dialog& d);

// The installed input filter, or the runtime's default one.
int run_input_filter(const char* txt, char slot, float* value);

}  // namespace vokdlg

#endif
