// The unit tcl_prog: construction, transfers between pins and Tcl variables,
// the operand commands, execution of the unit and of its methods, control,
// data and removal.
#include "vok_tcl_prog.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "tcl_words.h"

using tclprog::EvalWords;

extern "C" {
// The operand commands reach vok_instruction through this pointer. It is null until the first unit
// is being made, and Dispatch then does nothing.
tcl_vok_instruction_fn gpVokInstruction = nullptr;
// When 0, missing operands are skipped without a message. ProcessEventsQuietly clears it for a
// moment.
int giWarnAboutMissingOperands = 1;
}

namespace {

const char kAssocKey[] = "zel_tcl_prog";
const char kDefaultFont[] = "-misc-fixed-*-*-*-*-10-100-*-*-*-*-*-*";
// The index is the kind number used by Dispatch and by the switch in vok_instruction, so the order
// of the names must match both.
const char *const kCommandNames[] = {"exec_opnd", "adapt_opnd", "init_opnd", "reset_opnd", "exec_opnds"};

// The record of the interpreter a command runs in: a binding of one unit's
// window may fire while another unit waits for its own.
tcl_prog_t *RecordOf(Tcl_Interp *interp)
{
    auto *r = static_cast<tcl_prog_t *>(Tcl_GetAssocData(interp, kAssocKey, nullptr));
    // An interpreter without an attached record falls back to the current one, which may be null.
    // Dispatch checks for that.
    return r ? r : gpVar;
}

const char *ErrorInfo(Tcl_Interp *interp)
{
    // errorInfo holds the message with the Tcl call trace; the plain result is the substitute when
    // it is not set.
    const char *e = Tcl_GetVar2(interp, "errorInfo", nullptr, TCL_GLOBAL_ONLY);
    return e ? e : Tcl_GetStringResult(interp);
}

// Tcl's notifier thread runs in libtcl once an interpreter exists: the
// libraries stay loaded when the folder library is closed.
void PinTclAndTk()
{
    // One address out of each library is enough for dladdr to name its file. RTLD_NOLOAD loads no
    // second copy, and RTLD_NODELETE marks the loaded one as permanent.
    for (void *sym : {reinterpret_cast<void *>(&Tcl_CreateInterp), reinterpret_cast<void *>(&Tk_Init)}) {
        Dl_info info;
        if (dladdr(sym, &info) && info.dli_fname)
            dlopen(info.dli_fname, RTLD_LAZY | RTLD_GLOBAL | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

// Output of puts waits in Tcl's channel buffers, which nothing flushes at
// the end of the program.
void FlushStandardChannels()
{
    for (int type : {TCL_STDOUT, TCL_STDERR})
        if (Tcl_Channel c = Tcl_GetStdChannel(type)) Tcl_Flush(c);
}

// ---- Tcl commands -------------------------------------------------------------------

int Dispatch(int kind, Tcl_Interp *interp, int argc, const char *argv[])
{
    return zel_plugin_guard(kCommandNames[kind], TCL_ERROR, [&] {
        tcl_prog_t *r = RecordOf(interp);
        // The result of the instruction is dropped: a missing operand is reported by
        // vok_instruction but does not make the Tcl command fail.
        if (gpVokInstruction && r) gpVokInstruction(kind, argc, const_cast<char **>(argv), r);
        return TCL_OK;
    });
}

int ExecOpndCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc < 2) return TCL_ERROR;
    Dispatch(0, interp, argc, argv);
    // Sends out what the operands have drawn, so that it shows while the script is still running.
    // The pointer may be null.
    if (vok_XFlush) vok_XFlush();
    return TCL_OK;
}

int AdaptOpndCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    return argc < 2 ? TCL_ERROR : Dispatch(1, interp, argc, argv);
}

int InitOpndCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    return argc < 2 ? TCL_ERROR : Dispatch(2, interp, argc, argv);
}

int ResetOpndCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    return argc < 2 ? TCL_ERROR : Dispatch(3, interp, argc, argv);
}

int ExecOpndsCmd(ClientData, Tcl_Interp *interp, int argc, const char *[])
{
    if (argc != 1) return TCL_ERROR;
    // vok_instruction loops over arguments. The single "1" makes it start once, at the first
    // successor, and kind 4 walks on from there.
    const char *args[] = {"exec_opnds", "1", nullptr};
    Dispatch(4, interp, 2, args);
    if (vok_XFlush) vok_XFlush();
    return TCL_OK;
}

// Takes the place of Tcl's own exit, which would end the whole process. Here it raises a flag that
// ends the wait for the windows.
int ExitCmd(ClientData, Tcl_Interp *, int, const char *[])
{
    giExit = 1;
    return TCL_OK;
}

// ---- transfers --------------------------------------------------------------------------

void SetVar(Tcl_Interp *interp, const char *name, int index, const char *value)
{
    // A negative index means a plain variable, otherwise name(index) is set. Global scope matters
    // because an operand command may be called inside a proc, where a local variable would be hit.
    if (index < 0)
        Tcl_SetVar2(interp, name, nullptr, value, TCL_GLOBAL_ONLY);
    else
        Tcl_SetVar2(interp, name, std::to_string(index).c_str(), value, TCL_GLOBAL_ONLY);
}

// Returns null for a missing variable, which ParseFloat turns into NaN. The text belongs to the
// interpreter and is not to be freed.
const char *GetVar(Tcl_Interp *interp, const char *name, int index)
{
    if (index < 0) return Tcl_GetVar2(interp, name, nullptr, TCL_GLOBAL_ONLY);
    return Tcl_GetVar2(interp, name, std::to_string(index).c_str(), TCL_GLOBAL_ONLY);
}

std::string Number(float v)
{
    char buf[64];
    // %g gives six significant digits, so the float 0.1 arrives as 0.1 and not with the digits of
    // its binary value.
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// A float from a Tcl value: NaN when missing or when more than white space
// follows the number, 0 for an empty text.
float ParseFloat(const char *text)
{
    if (!text) return NAN;
    char *end = nullptr;
    double v = std::strtod(text, &end);
    // Without a number, end stays at the start. Blanks alone are then skipped and give 0, while
    // "abc" stops at its first letter and gives NaN, as "3.5x" does at the x.
    if (end == text) v = 0;
    while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
    return *end ? NAN : static_cast<float>(v);
}

// Gives an empty text for a missing field or pin, a pin that holds no text, or one without a
// value, so the Tcl variable is set in these cases too.
const char *TextOfPin(vok_field *f, int j)
{
    if (!f || j >= f->npins || !f->pins[j] || f->pins[j]->type != 't' || !f->pins[j]->val) return "";
    return static_cast<const char *>(f->pins[j]->val);
}

// Scalars count their pins, limited by the dimension of the field. A float array counts its
// elements, with the sign of the dimension dropped. Texts count pins.
int ValueCount(vok_field *f, char kind)
{
    if (!f) return 0;
    if (kind == 's') return std::min(dim_of(f), f->npins);
    if (kind == 'f') return std::abs(dim_of(f));
    return f->npins;
}

// Copies input pins to Tcl variables, or with out set, variables to output pins. Entry k of the
// method's declaration belongs to field k of the pin unit.
void Transfer(bool out, int method, tcl_prog_t *r)
{
    if (!r || method < 0 || method >= r->nMethods || !r->apMethods[method]) return;
    tcl_method_t *m = r->apMethods[method];
    unitptr u = m->uPinUnit;
    Tcl_Interp *interp = r->interp;
    // The script or an operand may have removed the pin unit meanwhile, so it is tested at each
    // transfer.
    if (!interp || !u || is_not_unit(u)) return;
    const int entries = out ? m->nOut : m->nInp;
    const int fields = out ? u->nout : u->ninp;
    // Bounded by both counts, because the pin unit can be the caller of a method with a field
    // count of its own.
    for (int k = 0; k < entries && k < fields; ++k) {
        vok_field *f = (out ? u->out : u->inp)[k];
        const char kind = (out ? m->acOutKind : m->acInpKind)[k];
        char **names = (out ? m->appcOutNames : m->appcInpNames)[k];
        const int nNames = (out ? m->aiOutNames : m->aiInpNames)[k];
        const int n = ValueCount(f, kind);
        if (n <= 0 || nNames <= 0) continue;
        // An array of one name, or plain variables.
        const bool array = kind == 'f' || (nNames == 1 && n > 1);
        // Examples: "scalar a, b" has two names and two pins and fills two plain variables.
        // "scalar v(3)" has one name and fills v(0) to v(2). A float is an array even with one
        // value, x(0). A single string is one plain variable.
        const int count = array || kind == 's' ? (array ? n : std::min(n, nNames)) : 1;
        for (int j = 0; j < count; ++j) {
            const char *name = array ? names[0] : names[kind == 's' ? j : 0];
            const int index = array ? j : -1;
            if (!out) {
                if (kind == 't')
                    SetVar(interp, name, index, TextOfPin(f, j));
                else
                    SetVar(interp, name, index, Number(*vok_inp_cell(u, k, j)).c_str());
            } else {
                const char *v = GetVar(interp, name, index);
                if (kind == 't')
                    VokOutStrCpy(u, k, j, v);
                else
                    *vok_out_cell(u, k, j) = ParseFloat(v);
            }
        }
    }
}

// ---- operands ---------------------------------------------------------------------------

unitptr Operand(const char *arg, unitptr u, long *number)
{
    *number = std::strtol(arg, nullptr, 10);
    // strtol gives 0 for a word without leading digits, and also for "0"; both are looked up as
    // names. The number is left for the caller's message.
    if (*number != 0) {
        // The limits keep the value in the range of int before the cast.
        if (*number < 0 || *number > 1000000) return nullptr;
        return nth_successor_of(u, static_cast<int>(*number));
    }
    return find_unit_by_name(arg, u, -1);
}

// The operands of an operator are run by it alone: the queue walk passes
// over them once.
void MarkOperands(unitptr u)
{
    // Marks at most nopnd successors and stops at the end of the queue. The marks are taken off
    // again when exec_opnds runs the operands.
    unitptr s = u->next;
    for (int i = 0; i < u->nopnd && s; ++i, s = s->next) s->flags |= VOK_F_SKIP_ONCE | VOK_F_RAN_AS_OPERAND;
}

// ---- execution -----------------------------------------------------------------------------

int RunMethod(int i, unitptr u)
{
    // A unit without record or interpreter does nothing and reports success. Remove clears the
    // record of the method units to bring about this state.
    auto *r = static_cast<tcl_prog_t *>(u ? u->object : nullptr);
    if (!r || i >= r->nMethods || !r->apMethods[i] || !r->interp) return 0;
    tcl_method_t *m = r->apMethods[i];
    // A wait can handle events that run another method of the same record. The number is therefore
    // saved and put back at the end, since vok_instruction uses it to find the pins and operands.
    const int current = r->iCurrentMethod;
    r->iCurrentMethod = i;
    const unitptr pins = m->uPinUnit;
    // During a call the transfers read and write the pins of the calling unit. The method's own
    // unit is put back after the outputs are transferred.
    if (unitptr caller = vok_caller_of_method(u)) m->uPinUnit = caller;
    tcl_begin(i, r);
    // Keeps the interpreter's memory valid until Tcl_Release, even if it is deleted by something
    // the script or an event handler does.
    Tcl_Preserve(r->interp);
    // Calls the proc without arguments, its name passed as one word. After an error the outputs
    // are still transferred.
    if (EvalWords(r->interp, {m->pcName}) != TCL_OK) vok_error("%s\n", ErrorInfo(r->interp));
    tcl_do_initialization_events();
    // Handlers run by the events may have made another record current, and the event loop takes no
    // argument.
    gpVar = r;
    try_main_event_loop();
    tcl_end(i, r);
    Tcl_Release(r->interp);
    FlushStandardChannels();
    m->uPinUnit = pins;
    vok_omit_next_copy_for_method();
    r->iCurrentMethod = current;
    return 0;
}

// A callback receives the unit but no method number. The number is therefore fixed as a template
// argument, which gives a separate function per method.
template <int I>
int exec_method(unitptr u)
{
    return zel_plugin_guard_exec("tcl_prog", u->name, [u] { return RunMethod(I, u); });
}

// The form for methods that run operands. It runs the method in the same way and returns null in
// place of a next unit.
template <int I>
unitptr exec_iterator(void *, unitptr u)
{
    zel_plugin_guard_exec("tcl_prog", u->name, [u] { return RunMethod(I, u); });
    return nullptr;
}

// Expands 0, 1, 2 and so on into two arrays, so that element i holds the function that runs method
// i.
template <int... I>
constexpr auto MethodStubs(std::integer_sequence<int, I...>)
{
    return std::make_pair(std::array<vok_exec_fn, sizeof...(I)>{exec_method<I>...},
                          std::array<vok_iterator_fn, sizeof...(I)>{exec_iterator<I>...});
}

// exec_method<i> and exec_iterator<i> by method number (entry 0 unused).
const auto apStubs = MethodStubs(std::make_integer_sequence<int, TCL_PROG_MAX_METHODS>{});
const auto &apExecFunction = apStubs.first;
const auto &apExecIterator = apStubs.second;

// The record whose windows and interpreter are going: event handlers run
// while they go dispatch no operands.
tcl_prog_t *gpRemoving = nullptr;

// Also takes a record that was only partly built: it comes from calloc, so what was not reached is
// null and is passed over.
void FreeRecord(tcl_prog_t *r)
{
    if (!r) return;
    if (r->interp) {
        // Both globals are saved, because destroying the windows can run handlers. During this
        // time the record is current, but vok_instruction refuses it.
        tcl_prog_t *removing = gpRemoving;
        gpRemoving = r;
        tcl_prog_t *saved = gpVar;
        gpVar = r;
        if (!Tcl_InterpDeleted(r->interp))
            if (Tk_Window main = Tk_MainWindow(r->interp)) Tk_DestroyWindow(main);
        // The windows are destroyed before the interpreter. While a running script holds it by
        // Tcl_Preserve, its memory stays until the release.
        Tcl_DeleteInterp(r->interp);
        gpRemoving = removing;
        // If this record was the current one, null is put back, so that no pointer to freed memory
        // remains.
        gpVar = saved == r ? nullptr : saved;
        r->interp = nullptr;
        r->tkMain = nullptr;
    }
    if (gpVar == r) gpVar = nullptr;
    std::free(r->pcScript);
    std::free(r->pcRunOnce);
    for (int i = 0; r->apMethods && i < r->nMethods; ++i) free_tcl_method_t(r->apMethods[i]);
    std::free(r->apMethods);
    std::free(r);
}

void ProcessEventsQuietly()
{
    // Handlers of pending events may call operand commands when the operands are not there, for
    // example while the unit is still being made.
    giWarnAboutMissingOperands = 0;
    tcl_do_initialization_events();
    giWarnAboutMissingOperands = 1;
}

void WriteWindowBlock(FILE *fp)
{
    // No newline follows the marker, as the entries start with their own. For "." alone the block
    // is the marker, one line for "." and the end marker.
    std::fputs("\n__BEGIN_OF_WINDOW_DATA__", fp);
    ProcessEventsQuietly();
    tcl_save_window_status(fp, ".");
    std::fputs("\n__END__\n", fp);
}

// After the begin marker (or "[NODATA]"): the window status.
void ReadWindowBlock(FILE *fp)
{
    char word[100];
    // At most 99 characters are read, which leaves room for the final zero. The word is consumed
    // here, so the entries begin right after it.
    if (std::fscanf(fp, "%99s", word) != 1 || std::strcmp(word, "[NODATA]") == 0) return;
    tcl_load_window_status(fp, ".");
    ProcessEventsQuietly();
}

// Set when the registration succeeds, so the kind is registered once per process and a failed
// attempt is repeated with the next unit.
bool gKindRegistered = false;


}  // namespace

extern "C" {

void tcl_set_var(tcl_prog_t *record) { gpVar = record; }
void tcl_set_vok_instruction(tcl_vok_instruction_fn fn) { gpVokInstruction = fn; }

// Returns 1 on success. On 0 the record may be partly filled, and the caller has to pass it to
// FreeRecord.
int init_tcl_interpreter(tcl_prog_t *r)
{
    // A static initialiser, so it runs once per process. Tcl_FindExecutable has to come before the
    // first interpreter is created.
    static const bool found = [] {
        PinTclAndTk();
        Tcl_FindExecutable(nullptr);
        return true;
    }();
    (void)found;
    Tcl_Interp *interp = Tcl_CreateInterp();
    if (!interp) {
        vok_error("unable to create Tcl interpreter!\n");
        return 0;
    }
    // Stored before the initialisation, so that FreeRecord can delete the interpreter if one of
    // the next steps fails.
    r->interp = interp;
    if (Tcl_Init(interp) != TCL_OK) {
        vok_error("Cannot init tcl: %s\n", Tcl_GetStringResult(interp));
        return 0;
    }
    if (Tk_Init(interp) != TCL_OK) {
        vok_error("Cannot init tk: %s\n", Tcl_GetStringResult(interp));
        return 0;
    }
    r->tkMain = Tk_MainWindow(interp);
    if (!r->tkMain) {
        std::fprintf(stderr, "line %d: unable to get main window!\n", 649);
        return 0;
    }
    // Ties the record to its interpreter for RecordOf. No delete procedure is given, because
    // FreeRecord frees the record.
    Tcl_SetAssocData(interp, kAssocKey, nullptr, r);
    XSetWindowAttributes a{};
    a.backing_store = WhenMapped;
    Tk_ChangeWindowAttributes(r->tkMain, CWBackingStore, &a);
    if (Tcl_EvalEx(interp, "wm withdraw . \n", -1, TCL_EVAL_GLOBAL) != TCL_OK)
        std::fprintf(stderr, "cannot withdraw '.'\n");
    // Refreshes the registry of interpreter names of the display.
    Tcl_EvalEx(interp, "winfo interps", -1, TCL_EVAL_GLOBAL);
    // Drops the list of interpreter names, so that it is not taken for a result of the script.
    Tcl_ResetResult(interp);
    // The table has a fixed size, the same as the arrays of stubs, so a method number indexes
    // both.
    r->apMethods = static_cast<tcl_method_t **>(std::calloc(TCL_PROG_MAX_METHODS, sizeof(tcl_method_t *)));
    gpVar = r;
    r->apMethods[0] = new_method("main");
    r->nMethods = 1;
    // CompInterfaceDef is handed no record. The current record and the current method must
    // therefore be set before it runs, and method 0 takes the declarations of the main unit.
    gpCurrentMethod = r->apMethods[0];
    const char *font = vok_name_of_current_font();
    Tcl_SetVar2(interp, "VokFont", nullptr, font && *font ? font : kDefaultFont, TCL_GLOBAL_ONLY);
    Tcl_CreateCommand(interp, "exec_opnd", ExecOpndCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "adapt_opnd", AdaptOpndCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "init_opnd", InitOpndCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "reset_opnd", ResetOpndCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "exec_opnds", ExecOpndsCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "exit", ExitCmd, nullptr, nullptr);
    return 1;
}

void tcl_begin(int method, tcl_prog_t *r)
{
    // Makes the record current before the inputs are copied, since several helpers take no record
    // and rely on it.
    gpVar = r;
    Transfer(false, method, r);
}

void tcl_end(int method, tcl_prog_t *r) { Transfer(true, method, r); }

// Serves one operand command from inside a running script. The outputs go to the pins first, so
// the operands see what the script has computed. Then the operands are run, and the inputs are
// copied again, so the script goes on with their new values.
int vok_instruction(int kind, int argc, char **argv, tcl_prog_t *r)
{
    if (!r || r == gpRemoving || kind < 0 || kind > 4 || r->iCurrentMethod >= r->nMethods) return 0;
    const int b = r->iCurrentMethod;
    tcl_method_t *m = r->apMethods[b];
    // Kept in a local variable, because an operand may call the same method and change the pin
    // unit. It is written back below.
    const unitptr u = m->uPinUnit;
    if (!u || is_not_unit(u)) return 0;
    tcl_end(b, r);
    vok_do_all_output_type_conversions(u);
    for (int a = 1; a < argc; ++a) {
        long number = 0;
        unitptr t = argv[a] ? Operand(argv[a], u, &number) : nullptr;
        if (!t || is_not_unit(t)) {
            // For a name that was not found, the number in the message is 0. The remaining
            // arguments are still served.
            if (giWarnAboutMissingOperands)
                vok_error("tcl_prog (%s): no operand at position %d!\n", kCommandNames[kind], static_cast<int>(number));
            continue;
        }
        switch (kind) {
            case 0:
                exec_unit(t);
                break;
            case 1:
                adapt_unit(t);
                break;
            case 2:
                ctrl_unit(INIT, t);
                break;
            case 3:
                ctrl_unit(RESET, t);
                break;
            default:
                // The walk for exec_opnds starts at the first successor. With nopnd = 3 it runs
                // three units, or fewer if the queue ends.
                for (int i = 0; i < u->nopnd && t; ++i) {
                    // Fetched before the operand runs, because the operand may remove itself. If
                    // it survives, its own link is used, as the queue may have changed; otherwise
                    // the saved one, if that is still a unit.
                    unitptr next = t->next;
                    // The marks are left from the previous execution of the operator. With the
                    // skip mark still set, this call would be passed over.
                    t->flags &= ~(VOK_F_SKIP_ONCE | VOK_F_RAN_AS_OPERAND);
                    exec_unit(t);
                    if (!is_not_unit(t))
                        t = t->next;
                    else
                        t = next && !is_not_unit(next) ? next : nullptr;
                }
                break;
        }
        // An operand may have removed this very unit. Neither its pins nor its record are touched
        // then.
        if (is_not_unit(u)) return 0;
    }
    vok_do_all_input_type_conversions(u);
    m->uPinUnit = u;
    tcl_begin(b, r);
    return 0;
}

static unitptr MakeTclProg(const char *script, unitptr host)
{
    if (is_not_unit(host)) {
        error_msg(2, "tcl_prog", 1, nullptr);
        return nullptr;
    }
    if (!gKindRegistered) {
        // The runtime calls exec_tcl_prog in its plain form also while the
        // unit has operands.
        vok_unit_kind k{};
        k.name = "tcl_prog";
        k.exec = exec_tcl_prog;
        k.remove = remove_tcl_prog;
        gKindRegistered = vok_register_unit_kind(&k) == 0;
    }
    // The record belongs to this function until u->object takes it over. Each failure up to there
    // has to free it.
    auto *r = static_cast<tcl_prog_t *>(std::calloc(1, sizeof(tcl_prog_t)));
    if (!init_tcl_interpreter(r)) {
        FreeRecord(r);
        return nullptr;
    }
    tcl_set_vok_instruction(vok_instruction);
    // The parser gets a writable buffer, so it works on a copy and not on the caller's text.
    std::string text = script ? script : "";
    char *runOnce = nullptr, *error = nullptr;
    char *perExec = CompInterfaceDef(text.data(), &runOnce, &error);
    if (!perExec) {
        vok_error("%s", error ? error : "");
        std::free(error);
        std::free(runOnce);
        FreeRecord(r);
        return nullptr;
    }
    tcl_method_t *m0 = r->apMethods[0];
    // The pin descriptions are built from the declarations just parsed and freed as soon as the
    // unit exists.
    char **in = vok_tcl_inpdesc_of(0, r), **out = vok_tcl_outdesc_of(0, r);
    unitptr u = primitive_unit3(m0->nInp, in, m0->nOut, out, host);
    vok_tcl_free_desc(m0->nInp, in);
    vok_tcl_free_desc(m0->nOut, out);
    if (!u) {
        vok_error("failed to created unit!\n");
        error_msg(30, "tcl_prog", 1, nullptr);
        std::free(runOnce);
        FreeRecord(r);
        return nullptr;
    }
    tcl_add_named_area_command(u);
    // The part run per execution is copied, while the part run once is taken over as it is.
    // FreeRecord frees both.
    r->pcScript = strdup(perExec);
    r->pcRunOnce = runOnce;
    u->object = r;
    m0->uPinUnit = u;
    // A script that uses exec_opnds makes an operator, which starts with one operand.
    if (m0->iIterator) u->nopnd = 1;
    if (r->nMethods > 1) {
        vok_indicate_export_of_methods(u);
        // Closes the queue of the main unit before the method units are added, so executing the
        // main unit does not run its methods.
        return_unit(u);
        for (int i = 1; i < r->nMethods; ++i) {
            tcl_method_t *m = r->apMethods[i];
            char **mi = vok_tcl_inpdesc_of(i, r), **mo = vok_tcl_outdesc_of(i, r);
            unitptr s = primitive_unit3(m->nInp, mi, m->nOut, mo, u);
            vok_tcl_free_desc(m->nInp, mi);
            vok_tcl_free_desc(m->nOut, mo);
            if (!s) {
                vok_error("failed to created unit!\n");
                // The pin unit of this method stays null, and Transfer returns early for it. The
                // other methods are still made.
                continue;
            }
            m->uPinUnit = s;
            vok_name_unit(m->pcName, s);
            // Shared with the main unit, which is the one that frees it.
            s->object = r;
            if (m->iIterator) {
                // Methods that use operands are entered in iterator form; the others get the plain
                // function below.
                s->exec = VOK_ITERATOR(apExecIterator[i]);
                s->nopnd = 1;
            } else {
                s->exec = apExecFunction[i];
            }
        }
    }
    u->exec = exec_tcl_prog;
    u->adapt = adapt_tcl_prog;
    u->ctrl = ctrl_tcl_prog;
    u->load = load_tcl_prog;
    u->save = save_tcl_prog;
    u->remove = remove_tcl_prog;
    // The inputs are copied first, so the part run once can already read its input variables.
    tcl_begin(0, r);
    // Bound to the tag "all", so Esc works in the windows of this interpreter. It comes before the
    // script, which can thus replace the binding.
    Tcl_EvalEx(r->interp, "bind all <Escape> { exit }", -1, TCL_EVAL_GLOBAL);
    // An error in the part run once is reported, but the unit is still returned.
    if (Tcl_EvalEx(r->interp, r->pcRunOnce, -1, TCL_EVAL_GLOBAL) != TCL_OK)
        vok_error("%s\n", ErrorInfo(r->interp));
    gpVar = r;
    tcl_enable_backingstore(".");
    ProcessEventsQuietly();
    gpVar = r;
    // Values set by the part run once reach the output pins without an execution. Before this, the
    // events may have changed the current record, so it is set again.
    tcl_end(0, r);
    FlushStandardChannels();
    label(u, "tcl");
    return u;
}

// Recognised by the remove callback and not by name or label, so renaming the unit has no effect.
int vok_is_tcl_prog(unitptr u) { return u && !is_not_unit(u) && u->remove == remove_tcl_prog ? 1 : 0; }

static int ExecMain(unitptr u)
{
    auto *r = static_cast<tcl_prog_t *>(u->object);
    if (!r || !r->interp) return 0;
    tcl_begin(0, r);
    Tcl_Preserve(r->interp);
    // After a script error the wait and the transfer of the outputs still follow, so values set
    // before the error count.
    if (Tcl_EvalEx(r->interp, r->pcScript ? r->pcScript : "", -1, TCL_EVAL_GLOBAL) != TCL_OK)
        vok_error("%s\n", ErrorInfo(r->interp));
    gpVar = r;
    // Returns at once if no window is mapped, otherwise when exit or Esc ends the wait.
    try_main_event_loop();
    tcl_end(0, r);
    Tcl_Release(r->interp);
    FlushStandardChannels();
    // Done after the script, for the queue walk that goes on behind this unit: it must not run the
    // operands a second time.
    if (u->nopnd > 0) MarkOperands(u);
    return 0;
}

// Nothing to adapt here, since the pins are read and written at execution.
int adapt_tcl_prog(unitptr) { return 0; }

static int Ctrl(int code, unitptr u)
{
    auto *r = static_cast<tcl_prog_t *>(u->object);
    if (!r || !r->interp) return 0;
    // The window helpers get just the path ".", so the current record tells them whose window is
    // meant.
    gpVar = r;
    switch (code) {
        case W_MAPALL:
            tcl_do_initialization_events();
            tcl_map_with_children(".", 1);
            tcl_do_initialization_events();
            break;
        case W_UNMAPALL:
            // Pending events are handled first, so a window the script has just asked for is
            // already there when the windows are hidden.
            tcl_do_initialization_events();
            tcl_map_with_children(".", 0);
            break;
        case W_SAVEPOS:
            // Without an open position file nothing is written, and the call still returns 0.
            if (FILE *fp = vok_posinfo_file()) WriteWindowBlock(fp);
            break;
        case W_LOADPOS:
            if (FILE *fp = vok_posinfo_file()) ReadWindowBlock(fp);
            break;
        default:
            break;
    }
    return 0;
}

static int Save(FILE *fp, unitptr u)
{
    gpVar = static_cast<tcl_prog_t *>(u->object);
    // The ordinary unit data comes first and the window block after it. Load relies on this order.
    int r = ivwrite(fp, FFMT, u);
    if (r < 0) return r;
    if (fp && gpVar) WriteWindowBlock(fp);
    return 0;
}

static int Load(FILE *fp, unitptr u)
{
    gpVar = static_cast<tcl_prog_t *>(u->object);
    int r = ivread(fp, FFMT, u);
    if (r < 0) return r;
    if (!fp || !gpVar) return 0;
    // The rest of the unit's own data block: the window status cannot run
    // into the blocks of the units after it.
    char *rest = vok_read_until_endmark(fp, nullptr);
    if (!rest) return 0;
    // If the stream cannot be opened, the window status is left as it is. The text is freed in
    // both cases.
    if (FILE *block = fmemopen(rest, std::strlen(rest), "r")) {
        ReadWindowBlock(block);
        std::fclose(block);
    }
    std::free(rest);
    return 0;
}

static int Remove(unitptr u)
{
    auto *r = static_cast<tcl_prog_t *>(u->object);
    // Done while the record and the interpreter still exist, because the areas lie in Tk windows
    // that FreeRecord destroys.
    vok_remove_subwindows_of(u);
    if (r) {
        // Method sub-units are removed before their unit; none may keep the record.
        for (unitptr s = u->first; s; s = s->next)
            if (s->object == r) s->object = nullptr;
        // Cleared before the record is freed, so a callback that reaches the unit while the
        // windows go finds no record and returns.
        u->object = nullptr;
        FreeRecord(r);
    }
    // Comes last, because the loop above still needs the unit and its list of method units.
    return vok_remove0(u);
}

unitptr vok_tcl_prog(const char *script, unitptr host)
{
    return zel_plugin_guard<unitptr>("tcl_prog", nullptr, [&] { return MakeTclProg(script, host); });
}

int exec_tcl_prog(unitptr u)
{
    return zel_plugin_guard_exec("tcl_prog", u->name, [u] { return ExecMain(u); });
}

int ctrl_tcl_prog(int code, unitptr u)
{
    return zel_plugin_guard("tcl_prog", 0, [&] { return Ctrl(code, u); });
}

int save_tcl_prog(FILE *fp, unitptr u)
{
    // The fallback is -1, since Save and Load also signal failure by a negative value. Control and
    // removal use 0.
    return zel_plugin_guard("tcl_prog", -1, [&] { return Save(fp, u); });
}

int load_tcl_prog(FILE *fp, unitptr u)
{
    return zel_plugin_guard("tcl_prog", -1, [&] { return Load(fp, u); });
}

int remove_tcl_prog(unitptr u)
{
    return zel_plugin_guard("tcl_prog", 0, [u] { return Remove(u); });
}

}  // extern "C"
