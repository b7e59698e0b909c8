// Installation of icons: dialogs, the constructor call, source lines, method
// forms and the method icons of class containers.
#include "model/install.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/array_of.h"
#include "model/dialog_entries.h"
#include "model/hooks.h"
#include "model/icon_types.h"
#include "model/icons.h"
#include "model/pin_info.h"
#include "model/text_buffer.h"
#include "model/variables.h"

// Builds or rebuilds the functional unit of an icon. ZelInstallIcon prepares the icon's dialogs,
// fills them from a circuit file or lets the user edit them, has the type's fun1 make the unit,
// puts it in place of a former one and applies the second dialog through fun2. While these library
// functions run they report back through state shared here: SRCLINE appends to the field g_srcbuf
// points at, method forms gather in g_forms, and a retry flag repeats the dialog. The source line
// must therefore be chosen, and old forms cleared, before a constructor call. finish turns the
// forms into method icons and resets the shared state.
const char* const kZelBareFormat = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

int giTraceLoading = 0;
int giNewFormat = 1;

namespace {

int giDialogEnabled = 1;
// Set by a constructor through zel_request_retry and cleared before each showing of the dialog, so
// a request counts for one try.
int giZelRequestRetry = 0;
int giIsNotModifyable = 0;
int giDontAddSrcLine = 0;
// Interface text returned by the header reader (owned). It outlives the reading so that a
// constructor can ask for it through ZelInterfaceOfLoadedUnit.
char* gpcVokIOStr = nullptr;

// Points into an icon record and owns nothing; ZelForgetSourceLineOf has to clear it before that
// record goes away.
char** g_srcbuf = nullptr;      // the current source-line field
unitptr guUnitForSrcLine = nullptr;

ZelHeaderReader g_header_reader = nullptr;
const char* (*g_format_info)() = nullptr;

struct Form {
  char* method;
  char* fmt;
  char* param_fmt;
  ZelIconParameterFn fn;
};
std::vector<Form> g_forms;

// Frees what is still owned here. make_sub_icons sets the strings it hands to a type to null, so
// they survive this call.
void clear_forms() {
  for (Form& f : g_forms) {
    std::free(f.method);
    std::free(f.fmt);
    std::free(f.param_fmt);
  }
  g_forms.clear();
}

// A type has a second dialog when fmt2 is given and differs from the bare format.
bool has_parameters(VokIconDef_* d) { return d->fmt2 && vok_strcmp(d->fmt2, kZelBareFormat, 96) != 0; }

// Spares the type's shared dialog, which other icons still copy from; the icon's own reference is
// cleared in either case.
void remove_dialog(IconDialog& w, unitptr kept) {
  unitptr u = w.cold();  // a cold dialog goes as it is
  if (u && !is_not_unit(u) && u != kept) remove_unit(u);
  w = nullptr;
}

// Makes one of an icon's source lines current (emptied); returns its old text.
char* take_source_line(IconRecord* r, int which) {
  // Any value of which other than 2 selects src1. The caller owns the returned text and must free
  // it.
  char** field = which == 2 ? &r->src2 : &r->src1;
  char* old = *field;
  *field = VokStrDup("");
  g_srcbuf = field;
  return old;
}

// 1 when the text holds a reference of the prefix.
bool refers_to(const char* t, char prefix) {
  // Just the one character before the prefix is looked at. In "a\@b@c" the first @ is escaped and
  // skipped, the second one counts, so the result is true.
  for (const char* p = t ? std::strchr(t, prefix) : nullptr; p; p = std::strchr(p + 1, prefix))
    if (p == t || p[-1] != '\\') return true;
  return false;
}

unsigned dialog_var_use(unitptr w) {
  unsigned use = 0;
  // Starts at field 1, leaving out field 0. A dialog with "@0" in one field and "$x" in another
  // gives 1 | 2 = 3; no dialog gives 0.
  for (int f = 1; w && f < w->nout; ++f) {
    const char* t = ZelTextOfField(w, f);
    if (refers_to(t, '@')) use |= 1;
    if (refers_to(t, '$')) use |= 2;
  }
  return use;
}

// The variable-use mark of a newly made icon from its own dialogs.
void mark_variable_use(IconRecord* r) {
  // Passing the dialogs on converts them to units, which makes the pins of a cold one. This must
  // therefore run before a loaded icon's pins are dropped.
  r->var_use = dialog_var_use(r->creation_dialog) | dialog_var_use(r->param_dialog);
}

// Keeps a confirmed dialog as the type's shared one, references replaced by values.
void keep_dialog(unitptr& kept, unitptr dialog) {
  if (!dialog) return;
  // The first confirmed dialog is copied whole; later ones are copied into the existing window, so
  // the kept unit stays the same one.
  if (!kept || is_not_unit(kept)) {
    kept = copy_of_input_window(dialog, 0, 0, ROOT);
  } else {
    copy_input_window_items(0, 251, kept, dialog);
    vok_copy_zoom_status(kept, dialog);
  }
  // References are resolved here because the copy serves as the template for icons in other
  // places, where the same variable may mean something else or nothing.
  if (kept) ReplaceVarsByValuesForWdw(0, "@$", kept);
}

// The values of a dialog as a circuit file holds them: its entries in the
// new format, a data block of the window in the old one.
void read_dialog_values(FILE* fp, unitptr dialog) {
  if (!dialog) return;
  if (giNewFormat) vok_fscanf_input_window(fp, 0, dialog);
  else load_unit(fp, dialog);
}

// The two counts handed to library functions: fmtnum of field 0 less 2, and the number of output
// fields after field 0. With fmtnum 5 and nout 3 they are 3 and 2; without a dialog they are -2
// and -1.
int entries_of(unitptr dialog) { return dialog && dialog->nout > 0 ? dialog->out[0]->fmtnum - 2 : -2; }
int fields_of(unitptr dialog) { return dialog ? dialog->nout - 1 : -1; }

// The second-dialog function of the folder library; an exception it lets
// out is reported.
void apply_parameters(VokIconDef_* d, unitptr dialog, unitptr u) {
  zel_plugin_guard(gZelModelHooks.icon_type_name(d), 0, [&] { return d->fun2(entries_of(dialog), fields_of(dialog), d, u); });
}

// Common end of an installation, also used with made null when no unit came about; then no id is
// given and no method icons are built. It undoes the interactive mode, the text input lock and the
// idle task stop set during installation.
void finish(unitptr icon, IconRecord* r, unitptr made) {
  mark_variable_use(r);
  ZelSetInteractiveMode(0);
  vok_disable_text_input(0);
  vok_enable_idle_tasks(1);
  if (made) {
    // An icon that already has an id, as when it is modified, keeps it.
    if (r->unique_id == 0) ZelSetIconId(icon);
    ZelMakeSubIcons(icon);
  }
  // Must follow ZelMakeSubIcons, which still matches these forms against the new unit's methods.
  clear_forms();
  ZelInstallInfoForIcon(icon);
}

}  // namespace

extern "C" {

char* (*SRCLINE)(const char* fmt, ...) = SRCLINE_internal;

// Called by a constructor to describe the dialogs of one method. The strings are copied, so the
// caller keeps its own. Without fmt an entry needs both param_fn and param_fmt, otherwise the call
// does nothing. Entries wait in g_forms until make_sub_icons matches them by name.
void zel_iconform_for_method(const char* method, const char* fmt, ZelIconParameterFn param_fn,
                             const char* param_fmt) {
  if (!method) return;
  if (g_forms.size() >= 100) {
    vok_warning("zel: more than 100 method forms in one constructor; \"%s\" ignored\n", method);
    return;
  }
  if (fmt) {
    g_forms.push_back({VokStrDup(method), VokStrDup(fmt), param_fmt ? VokStrDup(param_fmt) : nullptr, param_fn});
  } else if (param_fn && param_fmt) {
    g_forms.push_back({VokStrDup(method), nullptr, VokStrDup(param_fmt), param_fn});
  }
}

// Makes the dialog loop remove the unit just built and show the dialog again; it has no effect
// when no dialog is shown.
void zel_request_retry(void) { giZelRequestRetry = 1; }

}  // extern "C"

int ZelNumMethodForms() { return static_cast<int>(g_forms.size()); }

char* SRCLINE_internal(const char* fmt, ...) {
  char buf[2000];
  va_list ap;
  va_start(ap, fmt);
  // At most 1998 characters are kept; n is the length the whole text would have had, which is how
  // a cut is noticed.
  int n = std::vsnprintf(buf, 1999, fmt ? fmt : "", ap);
  va_end(ap);
  if (n > 1999)
    std::fprintf(stderr,
                 "zel1 %d WARNING: SRCLINE() command contained too long string:\n        wrote %d bytes into buf "
                 "of size %d bytes!\n",
                 1380, n, 2000);
  if (!g_srcbuf) return nullptr;
  // The line may move when it grows, so the result is stored back and a pointer returned by an
  // earlier call must not be kept. With adding switched off the line is returned unchanged.
  if (!giDontAddSrcLine) *g_srcbuf = VokStrCat(*g_srcbuf, buf);
  return *g_srcbuf;
}

// Returns the former setting so that a caller can put it back afterwards.
int SetDontAddSrcLine(int value) {
  int old = giDontAddSrcLine;
  giDontAddSrcLine = value;
  return old;
}

void ZelSetSRCLINEPointer() { SRCLINE = SRCLINE_internal; }

// To be called before an icon record is freed: g_srcbuf may point at one of its fields, and the
// next SRCLINE would write into freed memory.
void ZelForgetSourceLineOf(unitptr icon) {
  IconRecord* r = icon ? ZelIconRecord(icon) : nullptr;
  if (r && (g_srcbuf == &r->src1 || g_srcbuf == &r->src2)) g_srcbuf = nullptr;
}

// Discards the chosen line's old text and directs later SRCLINE calls to it. Units that are not
// icons are ignored, and the current field then stays as it was.
void ZelSetSourceLineBuffer(unitptr icon, int which) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r) return;
  std::free(take_source_line(r, which));
  guUnitForSrcLine = icon;
}

void ZelSetHeaderReader(ZelHeaderReader fn) { g_header_reader = fn; }
void ZelSetFormatInfoSource(const char* (*fn)()) { g_format_info = fn; }

// Gives 1 when an interface text is held and parses, else 0. The parsed strings and both arrays
// are allocated and belong to the caller.
int ZelInterfaceOfLoadedUnit(int* nin, char*** infmt, int* nout, char*** outfmt) {
  if (!gpcVokIOStr) return 0;
  return ParseVokIOStr(gpcVokIOStr, nin, infmt, nout, outfmt) >= 0 ? 1 : 0;
}

void ZelWarnUserInTitle(unitptr dialog, unitptr icon) {
  (void)icon;
  // The current window is remembered and set again, since opening the dialog may change it.
  int kept = vok_winget();
  ctrl_unit(W_OPEN, dialog);
  vok_set_input_wdw_title(dialog, "ALL CHANGES IGNORED! [by-ref unit]");
  vok_winset(kept);
}

int ZelCircuitIsNotModifyable() { return giIsNotModifyable; }
void ZelMakeCircuitUnmodifyable(int value) { giIsNotModifyable = value; }

int ZelCircuitIsModifyable(unitptr icon) {
  if (!icon) return 1;
  // Climbs from the icon through its hosts as long as these are icons; one by-reference instance
  // on the way is enough to refuse. A refusal also raises the global mark, while a result of 1
  // leaves that mark as it is.
  for (unitptr u = icon; u && isIconUnit(u); u = u->host)
    if (ZelIconIsByReference(u)) {
      giIsNotModifyable = 1;
      return 0;
    }
  return 1;
}

void ZelEnableInstallDialog() { giDialogEnabled = 1; }
void ZelDisableInstallDialog() { giDialogEnabled = 0; }
int ZelInstallDialogEnabled() { return giDialogEnabled; }

namespace {

// The former contents of a modified icon's dialogs and its code line.
struct Backups {
  unitptr creation = nullptr;
  unitptr params = nullptr;
  char* src1 = nullptr;
  void discard() {
    if (creation && !is_not_unit(creation)) remove_unit(creation);
    if (params && !is_not_unit(params)) remove_unit(params);
    std::free(src1);
    creation = params = nullptr;
    src1 = nullptr;
  }
};

// Undoes a modification: the dialogs get their former contents back (the
// exchange carries entries, values and widget state), and the code line.
void CancelInstallation(Backups& b, unitptr icon) {
  IconRecord* I = ZelIconRecord(icon);
  // The exchange keeps the icon's dialog units themselves, so pointers to them stay valid; the
  // edited contents end up in the backup windows, which discard then removes.
  if (b.creation && I->creation_dialog) vok_swap_units1(b.creation, I->creation_dialog, 0);
  if (b.params && I->param_dialog) vok_swap_units1(b.params, I->param_dialog, 0);
  if (b.src1) {
    std::free(I->src1);
    // Ownership of the text passes to the record, hence the null below that keeps discard from
    // freeing it.
    I->src1 = b.src1;
    b.src1 = nullptr;
  }
  b.discard();
  ZelSetInteractiveMode(0);
}

}  // namespace

// Returns the unit made, or null on cancel, on failure, on a refused modification and for types
// that make no unit. With fp the values come from the file; otherwise the dialog is shown, or
// skipped when install dialogs are disabled. An icon that already wraps a living unit is modified,
// any other is treated as new. failed is set for file errors, not for a constructor that makes
// nothing.
unitptr ZelInstallIcon(FILE* fp, int thread_box, int* failed, unitptr icon, unitptr host_icon) {
  ZelSetDesignatedHostIcon(host_icon);
  IconRecord* I = ZelIconRecord(icon);
  unitptr H = isIconUnit(host_icon) ? ZelWrappedUnit(host_icon) : host_icon;
  if (!I || !H || is_not_unit(H)) {
    error_msg(2, "ICONDEF_write_pix", 1, nullptr);
    return nullptr;
  }
  VokIconDef_* D = I->def;
  if (!D) return nullptr;
  IconDefRuntime* R = ZelTypeRecordOf(D);
  const bool container = ZelIsContainerDef(D) != 0;
  const char* fmt1 = D->fmt1 ? D->fmt1 : kZelBareFormat;

  // A container type shows and edits this one shared window; the icons themselves get just a bare
  // creation dialog.
  if (container && !R->kept_dialog) R->kept_dialog = gZelModelHooks.query_window("Create_Unit", fmt1, 0);

  unitptr old = I->wrapped && !is_not_unit(I->wrapped) ? I->wrapped : nullptr;
  Backups backups;
  if (old && I->creation_dialog) {
    // Modifying: the icon's dialogs are shown and edited in place; their
    // former contents wait in the backups for a cancel.
    backups.creation = container ? gZelModelHooks.query_window("Modify_Unit", kZelBareFormat, 0)
                                 : copy_of_input_window(I->creation_dialog, 0, 0, ROOT);
    if (I->param_dialog) backups.params = copy_of_input_window(I->param_dialog, 0, 0, ROOT);
    // After the exchange the backup holds the original contents and the icon's own dialog holds
    // the copy that will be edited.
    if (backups.creation) vok_swap_units1(backups.creation, I->creation_dialog, 0);
    if (backups.params) vok_swap_units1(backups.params, I->param_dialog, 0);
    backups.src1 = VokStrDup(I->src1 ? I->src1 : "");
  } else {
    old = nullptr;
    // Dialogs of a new icon.
    if (container) I->creation_dialog = gZelModelHooks.query_window("Create_Unit", kZelBareFormat, 0);
    else if (!R->kept_dialog || fp) I->creation_dialog = gZelModelHooks.query_window("Create_Unit", fmt1, 0);
    else I->creation_dialog = copy_of_input_window(R->kept_dialog, 0, 0, ROOT);
    if (!has_parameters(D)) I->param_dialog = nullptr;
    else if (R->kept_params && !fp) I->param_dialog = copy_of_input_window(R->kept_params, 0, 0, ROOT);
    else I->param_dialog = gZelModelHooks.query_window("Parameters", D->fmt2, 0);
  }
  if (!I->creation_dialog) return nullptr;

  int cx, cy, cw, ch;
  gZelModelHooks.circuit_window(&cx, &cy, &cw, &ch);
  vok_move_input_window(I->creation_dialog, cx, cy);
  // A bare first dialog means the type has no unit to make: a new icon loses its dialogs and is
  // finished without one. A type without fmt1 lands here too.
  if (vok_strcmp(fmt1, kZelBareFormat, 96) == 0) {
    if (old) {
      // Nothing to modify: the icon keeps its unit and dialogs.
      CancelInstallation(backups, icon);
      return nullptr;
    }
    remove_dialog(I->creation_dialog, R->kept_dialog);
    remove_dialog(I->param_dialog, R->kept_params);
    finish(icon, I, nullptr);
    return nullptr;
  }

  int hflags = 0, op1 = 0, op2 = 0;
  unitptr U = nullptr;
  bool shown_dialog = false;
  bool made_at_once = false;
  char* saved_src = nullptr;

  if (fp) {
    // Reading from a circuit file.
    if (!g_header_reader) {
      vok_error("zel: icons cannot be read from circuit files in this build\n");
      if (failed) *failed = 1;
      return nullptr;
    }
    std::free(gpcVokIOStr);
    gpcVokIOStr = g_header_reader(fp, &hflags, &op1, &op2, failed, icon);
    if (failed && *failed) {
      backups.discard();
      return nullptr;
    }
    if (I->user_dialog) ZelResolveVarsWithSlotsOf(icon);
    unitptr temp_def = nullptr;
    // Reading the dialog values is given a definition window even if none is current. The empty
    // one is made once and reused, and it is taken back after reading only if it is still the
    // current one.
    if (!guCurrentDefWdw) {
      static unitptr empty = nullptr;
      if (!empty) empty = gZelModelHooks.query_window("default", "no entries %H", 0);
      temp_def = guCurrentDefWdw = empty;
    }
    skip_comments(fp, '#');
    if (!container) {
      if (giTraceLoading) std::fprintf(stderr, "loading parameters of creation dialog window...");
      read_dialog_values(fp, I->creation_dialog);
      if (giTraceLoading) std::fprintf(stderr, " done.\n");
    } else if (g_format_info && std::strchr(g_format_info(), 'D')) {
      read_dialog_values(fp, R->kept_dialog);
    } else if (gpcVokIOStr) {
      // The container is built straight from its recorded interface, without calling the
      // constructor. If the text does not parse or no unit results, made_at_once stays false and
      // the constructor gets its turn below.
      int nin = 0, nout = 0;
      char **in = nullptr, **out = nullptr;
      if (ParseVokIOStr(gpcVokIOStr, &nin, &in, &nout, &out) >= 0) {
        U = void_unit3(nin, in, nout, out, ROOT);
        if (U) {
          label(U, "CONTAINER");
          U->exec = vok_exec_container;
        }
      }
      for (int k = 0; k < nin; ++k) std::free(in[k]);
      for (int k = 0; k < nout; ++k) std::free(out[k]);
      std::free(in);
      std::free(out);
      std::free(gpcVokIOStr);
      gpcVokIOStr = nullptr;
      made_at_once = U != nullptr;
    } else {
      // An old container block without interface: the circuit cannot be
      // built; the reader goes on with the other icons.
      error_msg(1, "InstallIcon", 0, "Old file format: no interface description for unit!\n");
      if (failed) *failed = 1;
      if (temp_def && guCurrentDefWdw == temp_def) guCurrentDefWdw = nullptr;
      return nullptr;
    }
    skip_comments(fp, '#');
    // The second dialog's values follow in the file and must be read now, but they are applied
    // further down, once the unit exists.
    if (has_parameters(D) && I->param_dialog) {
      if (giTraceLoading) std::fprintf(stderr, "loading parameters of config dialog window...");
      read_dialog_values(fp, I->param_dialog);
      if (giTraceLoading) std::fprintf(stderr, " done.\n");
    }
    if (temp_def && guCurrentDefWdw == temp_def) guCurrentDefWdw = nullptr;
    if (thread_box) {
      if (!U) std::fprintf(stderr, "zel2 %d this should not happen!\n", 1066);
      else vok_enforce_thread_box_type(U);
    }
    saved_src = take_source_line(I, 1);
  } else if (!giDialogEnabled) {
    saved_src = take_source_line(I, 1);
  } else {
    std::free(gpcVokIOStr);
    gpcVokIOStr = nullptr;
    ZelSetInteractiveMode(1);
    unitptr dialog = container ? R->kept_dialog : I->creation_dialog;
    // Lets the type prepare the dialog before the user sees it; this happens once, not on each
    // retry.
    if (D->hook) {
      ZelSetDialogWindow(dialog);
      zel_plugin_guard(gZelModelHooks.icon_type_name(D), 0, [&] { return D->hook(entries_of(dialog), fields_of(dialog), D, dialog); });
    }
    vok_disable_text_input(ZelCircuitIsNotModifyable());
    shown_dialog = true;
  }

  // The dialog loop (interactive) or one constructor call.
  for (;;) {
    unitptr dialog = container ? R->kept_dialog : I->creation_dialog;
    if (shown_dialog) {
      giZelRequestRetry = 0;
      bool byref = (I->flags & ZEL_ICON_BY_REFERENCE) != 0;
      int before = giIsNotModifyable;
      if (byref) {
        giIsNotModifyable = 1;
        vok_disable_text_input(1);
        ZelWarnUserInTitle(dialog, icon);
      }
      int answer = gZelModelHooks.dialog_to_create_icon(dialog, 0);
      if (answer == 0) {
        if (byref) giIsNotModifyable = before;
        vok_disable_text_input(0);
        ctrl_unit(W_CLOSE, dialog);
        if (old) CancelInstallation(backups, icon);
        ZelSetInteractiveMode(0);
        clear_forms();
        ZelDropPendingInfo();
        std::free(saved_src);
        return nullptr;
      }
      std::free(saved_src);
      // Emptied for each try, so that code lines written by a rejected try do not pile up in front
      // of the accepted one.
      saved_src = take_source_line(I, 1);
    }
    if (made_at_once) break;
    // Forms registered by an earlier, rejected try would otherwise be matched against the final
    // unit.
    clear_forms();
    ZelSetIcon(icon);
    ZelSetDialogWindow(dialog);
    ZelSetEndCall(nullptr);
    guUnitForSrcLine = icon;
    g_srcbuf = &I->src1;
    // The folder library's constructor; an exception it lets out is reported
    // and makes no unit.
    U = D->fun1 ? zel_plugin_guard(gZelModelHooks.icon_type_name(D), nullptr,
                                   [&] { return D->fun1(entries_of(dialog), fields_of(dialog), D, H); })
                : nullptr;
    gZelModelHooks.finish_window_placement(U);
    if (!shown_dialog) {
      if (!U) {
        std::free(saved_src);
        if (old) CancelInstallation(backups, icon);
        finish(icon, I, nullptr);
        return nullptr;
      }
      break;
    }
    if (U && !giZelRequestRetry) {
      ctrl_unit(W_CLOSE, dialog);
      gZelModelHooks.redraw_circuit_window();
      break;
    }
    // A retry was requested although a unit was made: it has to go, or each round would leave one
    // behind.
    if (U) {
      remove_unit(U);
      U = nullptr;
    }
  }
  std::free(saved_src);

  if (fp) {
    // From here on U is not null, since every way out of the loop without a unit has returned.
    // Zero in the file header means the constructor's own value stands.
    if (op1) U->nopnd = op1;
    if (op2) U->opnd_offset = op2;
  } else if (old && old->nopnd && U->nopnd) {
    if (vok_is_use_method(U) || vok_is_prog_unit(U)) U->nopnd = old->nopnd;
    if (vok_is_virtual_prog_op(U)) U->opnd_offset = old->opnd_offset;
  }
  // Replaces just the trace bits. hflags is 0 unless a file was read, so a unit made otherwise
  // starts with these bits cleared.
  U->flags = (U->flags & ~VOK_F_TRACE_MASK) | (static_cast<uint64_t>(hflags) & VOK_F_TRACE_MASK);

  // Containers are left out because their shared dialog was itself the one edited.
  if (ZelInteractiveMode() && !container) keep_dialog(R->kept_dialog, I->creation_dialog);

  if (U->host != H) vok_change_host0(U, H);
  if (ZelIsNamedIcon(icon)) {
    std::free(I->unit_name);
    // The runtime name is recorded before the unit is renamed below to the icon's name, cut to 20
    // characters.
    I->unit_name = VokStrDup(U->name);
    std::string n = ZelMakeName3String("|", "", icon).substr(0, 20);
    vok_name_unit(n.c_str(), U);
  }
  // finish turns idle tasks on again. A way out that does not reach it has to do so itself, as the
  // refused modification does.
  vok_enable_idle_tasks(0);

  if (!old) {
    I->wrapped = U;
    // The new unit cannot take over the old one's connections, so it is removed and the icon keeps
    // its old unit, dialogs and code line.
    R->created++;
  } else if (!CanReplace(old, U)) {
    gZelModelHooks.alert("       Alert: Cannot modify unit: %n Acceptable modifications must not change %n    dimensions of "
             "connected fields! %n%0l%n A new instance of the present unit will %n    contain the now rejected "
             "changes! %n%0l%n              ");
    remove_unit(U);
    CancelInstallation(backups, icon);
    vok_disable_text_input(0);
    vok_enable_idle_tasks(1);
    return nullptr;
  } else {
    // The new unit takes the old one's place, pins and joins.
    queue_unit(U, queue_unit(old, -1));
    // Connections have to move before the old unit is removed, or they would go with it. The icon
    // is also pointed at the new unit first, so it does not refer to a removed one.
    vok_swap_subset_of_corresponding_pins(old, U);
    ZelSwapParametersForArrayOf(old, U);
    I->wrapped = U;
    vok_defer_redraws();
    remove_unit(old);
    vok_do_deferred_redraws();
    ctrl_unit(T_SETPINS, U);
    backups.discard();
  }

  if (!has_parameters(D)) {
    remove_dialog(I->param_dialog, R->kept_params);
  } else if (I->param_dialog) {
    if (shown_dialog) ctrl_unit(W_REDRAW, U);
    if (fp) {
      ZelSetSourceLineBuffer(icon, 2);
      ZelSetIcon(icon);
      ZelSetDialogWindow(I->param_dialog);
      if (D->fun2) apply_parameters(D, I->param_dialog, U);
    } else if (giDialogEnabled) {
      // The unit already exists at this point, so the Cancel button is masked while the parameters
      // dialog is shown.
      vok_mask_button(I->param_dialog, "Cancel", 1);
      ctrl_icon_unit(0, icon);
      vok_mask_button(I->param_dialog, "Cancel", 0);
    } else {
      // fun2 writes its code into src2, leaving the constructor's line in src1 untouched.
      ZelSetSourceLineBuffer(icon, 2);
      ZelSetIcon(icon);
      ZelSetDialogWindow(I->param_dialog);
      if (D->fun2) apply_parameters(D, I->param_dialog, U);
    }
    if (ZelInteractiveMode()) keep_dialog(R->kept_params, I->param_dialog);
  }
  finish(icon, I, U);
  if (fp) {
    // A loaded icon's dialogs keep their values without pins until used.
    if (I->creation_dialog.cold() != R->kept_dialog) vok_dialog_drop_pins(I->creation_dialog.cold());
    if (I->param_dialog.cold() != R->kept_params) vok_dialog_drop_pins(I->param_dialog.cold());
  }
  return U;
}

// ---- method icons of class containers ----------------------------------------

namespace {

bool is_method(unitptr s) {
  return !(s->flags & VOK_F_VIRTUAL_PARAM) && !vok_is_no_op(s) && !vok_is_return_unit(s);
}

// Gives each method of a class container an icon inside the given one, and descends into methods
// that export methods themselves. Existing sub-icons are reused in order, new ones are made when
// they run out, and surplus ones are removed; without methods that means each existing sub-icon.
void make_sub_icons(unitptr icon, bool outermost) {
  unitptr W = ZelWrappedUnit(icon);
  std::vector<unitptr> methods;
  if (W && (W->flags & VOK_F_EXPORTS_METHODS))
    for (unitptr s = W->first; s; s = s->next)
      if (is_method(s)) methods.push_back(s);
  const int m = static_cast<int>(methods.size());
  int wx, wy, w, h;
  gZelModelHooks.circuit_window(&wx, &wy, &w, &h);
  int r = 4, x0 = 0;
  // Takes the fewest rows, up to 3, whose columns of 120 fit the window width, else 4 rows, where
  // x0 may be negative. With w = 600 and 7 methods, one row gives x0 = -120, two rows need 4
  // columns and give x0 = 60.
  for (int rows = 1; rows <= 3; ++rows) {
    x0 = static_cast<int>(std::trunc(0.5 * (w - 120.0 * std::ceil(m / static_cast<double>(rows)))));
    if (x0 >= 1) {
      r = rows;
      break;
    }
  }
  if (r == 4) x0 = static_cast<int>(std::trunc(0.5 * (w - 120.0 * std::ceil(m / 4.0))));
  const int y_top = static_cast<int>(std::trunc(std::trunc((h + 120.0 * r) / 2 + 20) - 120));
  std::vector<unitptr> existing;
  for (unitptr s = icon->first; s; s = s->next)
    if (isIconUnit(s)) existing.push_back(s);
  size_t reuse = 0;
  for (int k = 0; k < m; ++k) {
    unitptr S = methods[static_cast<size_t>(k)];
    // Fills column by column from the top. With x0 = 60, r = 2 and h = 400, y_top is 220; k = 0
    // lands at (80, 220), k = 1 at (80, 100), k = 2 at (200, 220).
    int x = x0 + 20 + (k / r) * 120;
    int y = y_top - (k % r) * 120;
    unitptr sub = nullptr;
    if (reuse < existing.size()) {
      sub = existing[reuse++];
      ZelSetIconPos(sub, static_cast<float>(x), static_cast<float>(y));
      ZelIconRecord(sub)->wrapped = S;
    } else {
      sub = icon_unit_fp(nullptr, x, y, nullptr, nullptr, S, icon);
    }
    if (!sub) continue;
    // Passes false so that forms are matched once, by the outermost call, when the whole tree of
    // icons stands.
    if (S->flags & VOK_F_EXPORTS_METHODS) make_sub_icons(sub, false);
    IconRecord* sr = ZelIconRecord(sub);
    zel_set_iconlabel(sub, S->name);
    std::free(sr->user_name);
    sr->user_name = VokStrDup(S->name);
    std::string n = ZelMakeName3String("|", "", sub).substr(0, 49);
    vok_name_unit(n.c_str(), S);
  }
  if (outermost && !g_forms.empty() && W) {
    IconRecord* ir = ZelIconRecord(icon);
    IconDefRuntime* rt = ir && ir->def ? ZelTypeRecordOf(ir->def) : nullptr;
    // Forms are attached to the type, not to the icon, so the first instance that brings them
    // settles them for later ones.
    if (rt && !rt->forms) {
      std::string unmatched;
      for (Form& f : g_forms) {
        if (vok_find_referenced_unit(f.method, W)) {
          ZelMethodForm* mf = static_cast<ZelMethodForm*>(std::calloc(1, sizeof(ZelMethodForm)));
          mf->method = VokStrDup(f.method);
          // The string moves to the type's list, and the null keeps clear_forms from freeing it.
          mf->fmt = f.fmt;
          f.fmt = nullptr;
          if (f.param_fmt && *f.param_fmt) {
            mf->param_fmt = f.param_fmt;
            mf->param_fn = f.fn;
            f.param_fmt = nullptr;
          }
          // Entries go in front, so the list runs in reverse order of registration: A then B gives
          // B, A.
          mf->next = rt->forms;
          rt->forms = mf;
        } else {
          // Opens or separates the quoted names; the warning's format adds the last closing quote.
          // Names a and b are thus printed as "a", "b".
          unmatched += unmatched.empty() ? "\"" : "\", \"";
          unmatched += f.method;
        }
      }
      if (!unmatched.empty())
        vok_warning(" Class container \"%s\": Failed to match\n ICONFORM_FOR_METHOD definitions to the following "
                    "methods: \n %s\" \n [check definitions in zel_xxxx wrapper file!]\n",
                    ir->user_name ? ir->user_name : "", unmatched.c_str());
    }
  }
  for (size_t k = reuse; k < existing.size(); ++k) remove_icon_without_orig(existing[k]);
}

}  // namespace

void ZelMakeSubIcons(unitptr icon) {
  if (isIconUnit(icon)) make_sub_icons(icon, true);
}
