// The declaration head of a Tcl unit script: tokenizer, parser, the split of
// the body into its run-once and per-execution parts, the pin descriptors and
// the command libraries of "#loadlib".
#include "vok_tcl_prog_aux.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tcl_words.h"

using tclprog::EvalWords;

extern "C" {
// The parser functions work on this record and on gpCurrentMethod instead of taking them as
// arguments, so both are set before CompInterfaceDef runs. A declaration met while gpCurrentMethod
// is null is a syntax error.
tcl_prog_t *gpVar = nullptr;
tcl_method_t *gpCurrentMethod = nullptr;
// 1 while the last variable declared in the current list was a single scalar, so that a single
// scalar directly after it shares its entry.
int giSingleScalarCanBeAdded = 0;
// Drops to 0 at the first syntax error; from then on Declare adds nothing and CompError keeps the
// message it has.
int giNoErrors = 1;
char *gpcErrorMsg = nullptr;
int giVerbose = 0;
int giExit = 0;
}

namespace {

char gacErrorBuffer[300];

// ---- tokenizer ---------------------------------------------------------------

constexpr size_t kSlotSize = 100;

// Two token slots are written in turn, so a returned token stays readable while one more is read
// and is overwritten by the second. The same two slots make it possible to put back up to two
// tokens.
struct Tokenizer {
    std::string copy;          // the text, comment lines blanked
    size_t start = 0;          // current token
    size_t end = 0;
    char slots[2][kSlotSize] = {{0}, {0}};
    // Owned by the tokenizer: freed when the slot is written again or a new text is started.
    char *heap[2] = {nullptr, nullptr};  // a slot's token of 100 characters or more
    const char *tok[2] = {"", ""};
    int last = 1;              // slot written last
    int undo = 0;              // tokens put back (0 to 2)
    int available = 0;         // tokens read since the start that can be put back
};

Tokenizer gTok;

// The test for 0 is needed because strchr also finds the terminating null of its string.
bool IsSpecial(char c) { return c != 0 && std::strchr("+-*/()|&=;:<>{}!^%,[]", c) != nullptr; }
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Blanks every line that begins with '#' and a blank; newlines stay.
void BlankComments(std::string &s)
{
    // Characters are replaced and not removed, so an offset in the copy is also valid in the
    // caller's text. "#loadlib" and the other directives survive because no blank follows their
    // '#'.
    for (size_t i = 0; i < s.size(); ++i) {
        if ((i != 0 && s[i - 1] != '\n') || s[i] != '#') continue;
        if (i + 1 >= s.size() || (s[i + 1] != ' ' && s[i + 1] != '\t')) continue;
        for (; i < s.size() && s[i] != '\n'; ++i) s[i] = ' ';
    }
}

void StartText(const char *text)
{
    gTok.copy = text ? text : "";
    BlankComments(gTok.copy);
    gTok.start = gTok.end = 0;
    for (int k = 0; k < 2; ++k) {
        std::free(gTok.heap[k]);
        gTok.heap[k] = nullptr;
        gTok.slots[k][0] = 0;
        gTok.tok[k] = gTok.slots[k];
    }
    // Makes slot 0 the first one written, as NextToken writes slot 1 - last.
    gTok.last = 1;
    gTok.undo = 0;
    gTok.available = 0;
}

// The next token from position `pos`: [*s, *e).
void StrToken(size_t pos, size_t *s, size_t *e)
{
    const std::string &t = gTok.copy;
    const size_t n = t.size();
    size_t i = pos;
    while (i < n && IsSpace(t[i])) ++i;
    *s = *e = i;
    // At the end of the text the token is empty (s == e), which the callers recognize by its null
    // first character.
    if (i >= n) return;
    const char c = t[i];
    if (c == '"') {
        size_t j = i + 1;
        while (j < n && !(t[j] == '"' && t[j - 1] != '\\')) ++j;
        if (j < n) *e = j + 1;  // otherwise empty: it reads as the end of the text
        return;
    }
    if (c == '\'') {
        // Starts looking for the closing quote behind the quoted character: two places on for 'a',
        // three for '\'', where the escaped quote must not end the token. Without a closing quote
        // the scan falls through and reads an ordinary word.
        size_t from = i + 1 < n && t[i + 1] == '\\' ? i + 3 : i + 2;
        for (size_t j = from; j < n; ++j)
            if (t[j] == '\'') {
                *e = j + 1;
                return;
            }
    } else if (IsSpecial(c)) {
        *e = i + 1;
        return;
    } else {
        const char *p = t.c_str() + i;
        char *q = nullptr;
        // A number is as long as strtod reads it: "1.5e3" is one token and "3abc" gives "3" and
        // then "abc". Signs were taken as special characters before, so "-5" is two tokens.
        std::strtod(p, &q);
        if (q > p) {
            *e = i + static_cast<size_t>(q - p);
            return;
        }
    }
    // An ordinary word runs up to a blank, a double quote or a special character. '#' is none of
    // these, which keeps "#verbose" in one piece.
    size_t j = i;
    while (j < n && !IsSpace(t[j]) && t[j] != '"' && !IsSpecial(t[j])) ++j;
    *e = j;
}

const char *NextToken()
{
    size_t s, e;
    StrToken(gTok.end, &s, &e);
    gTok.start = s;
    gTok.end = e;
    // Overwrites the older of the two tokens, so the previous one can still be put back.
    const int slot = 1 - gTok.last;
    std::free(gTok.heap[slot]);
    gTok.heap[slot] = nullptr;
    const size_t len = e - s;
    if (len >= kSlotSize) {
        gTok.heap[slot] = static_cast<char *>(std::malloc(len + 1));
        std::memcpy(gTok.heap[slot], gTok.copy.data() + s, len);
        gTok.heap[slot][len] = 0;
        gTok.tok[slot] = gTok.heap[slot];
    } else {
        std::memcpy(gTok.slots[slot], gTok.copy.data() + s, len);
        gTok.slots[slot][len] = 0;
        gTok.tok[slot] = gTok.slots[slot];
    }
    gTok.last = slot;
    gTok.available = std::min(2, gTok.available + 1);
    return gTok.tok[slot];
}

std::string gConsumed;

// The text read so far without the tokens put back. These are cut off from the end, latest first:
// after reading "INP a; set x" with "x" and "set" put back, the result is "INP a; ". The empty
// token at the end of the text cuts nothing, as rfind finds it at the very end. The result lives
// in gConsumed until the next call.
const char *Consumed()
{
    std::string s = gTok.copy.substr(0, gTok.end);
    if (gTok.undo >= 1) {
        size_t p = s.rfind(gTok.tok[gTok.last]);
        if (p != std::string::npos) s.resize(p);
        if (gTok.undo == 2) {
            p = s.rfind(gTok.tok[1 - gTok.last]);
            if (p != std::string::npos) s.resize(p);
        }
    }
    gConsumed = s;
    return gConsumed.c_str();
}

// ---- declarations ----------------------------------------------------------------

Tcl_Interp *Interp() { return gpVar ? gpVar->interp : nullptr; }

// Without an interpreter nothing is set, so a head can be parsed with no Tcl variables behind it.
// A null index names a plain variable, otherwise an array element.
void SetTclVariable(const char *name, const char *index, const char *value)
{
    if (Tcl_Interp *interp = Interp()) Tcl_SetVar2(interp, name, index, value, TCL_GLOBAL_ONLY);
}

// The Tcl variables of a new entry.
void CreateVariables(const char *name, int dimension, char kind, const char *initial)
{
    // Only a scalar or string of dimension 1 becomes a plain variable. A float is an array even
    // then: "float f" makes f(0), "string s(3)" makes s(0), s(1) and s(2).
    if ((kind == 's' || kind == 't') && dimension == 1) {
        SetTclVariable(name, nullptr, initial);
        return;
    }
    for (int j = 0; j < dimension; ++j) SetTclVariable(name, std::to_string(j).c_str(), initial);
}

// Appends one entry to the output or input side of the current method and creates its Tcl
// variables. Returns 0 with nothing changed when there is no method or name or the side is full.
// The name list starts with one name; it and its strings belong to the method and are freed by
// free_tcl_method_t.
int AddVariable(int out, const char *name, int dimension, char kind, const char *initial)
{
    tcl_method_t *m = gpCurrentMethod;
    if (!m || !name) return 0;
    int &n = out ? m->nOut : m->nInp;
    if (n >= TCL_PROG_MAX_ENTRIES) return 0;
    (out ? m->aiOutDim : m->aiInpDim)[n] = dimension;
    char *kinds = out ? m->acOutKind : m->acInpKind;
    kinds[n] = kind;
    // Keeps the kinds a terminated string after each entry.
    kinds[n + 1] = 0;
    (out ? m->aiOutNames : m->aiInpNames)[n] = 1;
    char **names = static_cast<char **>(std::malloc(sizeof(char *)));
    names[0] = strdup(name);
    (out ? m->appcOutNames : m->appcInpNames)[n] = names;
    ++n;
    CreateVariables(name, dimension, kind, initial ? initial : "");
    return 1;
}

// A single scalar joining the last entry of its side.
void JoinSingleScalar(int out, const char *name)
{
    tcl_method_t *m = gpCurrentMethod;
    int k = (out ? m->nOut : m->nInp) - 1;
    if (k < 0) return;
    int &count = (out ? m->aiOutNames : m->aiInpNames)[k];
    char **&names = (out ? m->appcOutNames : m->appcInpNames)[k];
    names = static_cast<char **>(std::realloc(names, sizeof(char *) * static_cast<size_t>(count + 1)));
    // The dimension follows the number of names: "scalar a, b, c" ends as one entry of dimension 3
    // with three names, whereas "scalar a(3)" is one entry of dimension 3 with one name.
    names[count++] = strdup(name);
    (out ? m->aiOutDim : m->aiInpDim)[k] = count;
    SetTclVariable(name, nullptr, "0");
}

bool IsName(const char *t)
{
    if (!std::isalpha(static_cast<unsigned char>(t[0]))) return false;
    for (const char *p = t + 1; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_') return false;
    return true;
}

// A positive decimal integer that fits an int.
bool PositiveDecimal(const char *t, int *value)
{
    if (!*t) return false;
    long long v = 0;
    for (const char *p = t; *p; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        v = v * 10 + (*p - '0');
        // Checked after each digit, so v stays far below the limit of long long however long the
        // token is.
        if (v > INT_MAX) return false;
    }
    if (v < 1) return false;
    *value = static_cast<int>(v);
    return true;
}

// Enters one parsed variable in the current method, either as a new entry or as a further name of
// the last one.
void Declare(int out, const std::string &name, int dimension, bool dimensionWritten, char keyword)
{
    if (!giNoErrors) return;  // the parse fails anyway
    if (!gpCurrentMethod) {
        CompError("declarations of a method that cannot be allocated!");
        return;
    }
    Tcl_Interp *interp = Interp();
    // The Tcl globals themselves serve as the list of names taken, so inputs, outputs and all
    // methods share one name space. The element 0 is looked up as well when a dimension was
    // written, because an array has no value under its bare name.
    if (interp && (Tcl_GetVar2(interp, name.c_str(), nullptr, TCL_GLOBAL_ONLY) ||
                   (dimensionWritten && Tcl_GetVar2(interp, name.c_str(), "0", TCL_GLOBAL_ONLY)))) {
        CompError(out ? "illegal redeclaration of output variable!" : "illegal redeclaration of input variable!");
        return;
    }
    const bool single = keyword == 's' && dimension == 1;
    if (single && giSingleScalarCanBeAdded) {
        JoinSingleScalar(out, name.c_str());
        return;
    }
    const char *initial = keyword == 't' ? "" : "0";
    int added = out ? add_output_variable(name.c_str(), dimension, keyword, initial)
                    : add_input_variable(name.c_str(), dimension, keyword, initial);
    // Decides on the next variable: "scalar a, b, v(4), c" gives the entries {a, b}, {v} and {c},
    // since v is no single scalar and so c cannot join it.
    giSingleScalarCanBeAdded = added && single;
}

// variable := name [ "(" n ")" ]
int CompVariable(int out, char keyword)
{
    // Returns 0 with the token put back when no name stands here. After a name it returns 1 even
    // if the dimension is wrong; that failure is kept in giNoErrors.
    const char *t = gettok(nullptr);
    if (!IsName(t)) {
        ungettok();
        return 0;
    }
    // Copied now because reading "(" and the dimension overwrites the slot that holds the name.
    // Longer names are cut to TCL_PROG_MAX_NAME characters.
    std::string name(t, std::min<size_t>(std::strlen(t), TCL_PROG_MAX_NAME));
    int dimension = 1;
    bool written = false;
    bool ok = true;
    if (CompToken("(")) {
        const char *d = gettok(nullptr);
        if (PositiveDecimal(d, &dimension)) {
            written = true;
        } else {
            ungettok();
            dimension = 1;
            // CompError returns 0, so ok becomes false and the variable is not declared.
            ok = CompError("dimension expected!");
        }
        if (!CompToken(")")) ok = CompError("')' expected!");
    }
    if (ok) Declare(out, name, dimension, written, keyword);
    return 1;
}

int CompVariableList(int out, char keyword)
{
    // Returns 0 only if the first name is missing, which lets the caller choose the message; a
    // name missing after a comma is reported here.
    if (!CompVariable(out, keyword)) return 0;
    while (CompToken(","))
        if (!CompVariable(out, keyword)) {
            CompError("variable name expected!");
            break;
        }
    return 1;
}

// statement := ("OUT" | "INP") declaration-list ";"  (the direction is read)
void CompDeclaration(int out)
{
    // Cleared before and after the statement, so scalars of two statements do not end up in one
    // entry.
    giSingleScalarCanBeAdded = 0;
    // CompToken puts a token back when it does not match, so the type words can be tried in turn.
    // With none of them the list declares strings: "OUT x;" is the same as "OUT string x;".
    if (CompToken("float")) {
        if (!CompVariableList(out, 'f')) CompError("definition of float variable expected!");
    } else if (CompToken("scalar")) {
        if (!CompVariableList(out, 's')) CompError("variable name expected!");
    } else if (CompToken("string")) {
        if (!CompVariableList(out, 't')) CompError("definition of string variable expected!");
    } else if (!CompVariableList(out, 't')) {
        CompError("type specifier 'float' or 'scalar' expected!");
    }
    if (!CompToken(";")) CompError("';' expected!");
    giSingleScalarCanBeAdded = 0;
}

// Makes the named method the target of the following declarations. A known name is taken up again,
// so its pins may be spread over several headers; "main" means method 0 even if that has another
// name; any other name is appended while there is room.
void CompMethodHeader(const std::string &name)
{
    giSingleScalarCanBeAdded = 0;
    tcl_prog_t *r = gpVar;
    if (!r || !r->apMethods) return;
    for (int i = 0; i < r->nMethods; ++i)
        if (r->apMethods[i] && name == r->apMethods[i]->pcName) {
            gpCurrentMethod = r->apMethods[i];
            return;
        }
    if (name == "main" && r->nMethods > 0) {
        gpCurrentMethod = r->apMethods[0];
        return;
    }
    if (r->nMethods < TCL_PROG_MAX_METHODS) {
        gpCurrentMethod = r->apMethods[r->nMethods++] = new_method(name.c_str());
        return;
    }
    std::fprintf(stderr, "cannot allocate further method \"%s\"!\n", name.c_str());
    // The header alone is no syntax error; the first declaration below it is, because Declare
    // finds no method.
    gpCurrentMethod = nullptr;
}

void CompLoadLib()
{
    std::string name;
    int strings = 0;
    for (;;) {
        const char *t = gettok(nullptr);
        size_t len = std::strlen(t);
        if (len >= 2 && t[0] == '"' && t[len - 1] == '"') {
            // Strings that follow one another are joined without their quotes: "lib/" "x.so" gives
            // lib/x.so.
            name.append(t + 1, len - 2);
            ++strings;
            continue;
        }
        ungettok();
        break;
    }
    if (!strings) {
        CompError("name of shared library expected!");
        return;
    }
    // A writable, terminated copy, because the quoted characters are processed in place. A library
    // that cannot be loaded only gives warnings; the parse goes on.
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back(0);
    vok_process_quoted_chars_of(buf.data());
    LoadSharedLibrary(buf.data());
}

void ApplyStyleFile()
{
    Tcl_Interp *interp = Interp();
    if (!interp) return;
    const char *file = "$ZELHOME/foldersrc/vokstyle.tcl";
    // The expanded name is allocated and freed here; if it is null, the name is used unexpanded.
    char *path = vok_expand_file_name(nullptr, file);
    int rc = Tcl_EvalFile(interp, path ? path : file);
    std::free(path);
    if (rc != TCL_OK) {
        vok_error("could not process vok style file \"%s\"\n", file);
        return;
    }
    // The style file may set this variable; otherwise the default below applies.
    const char *colour = Tcl_GetVar2(interp, "VokWdwCol", nullptr, TCL_GLOBAL_ONLY);
    std::string c = colour ? colour : "SteelBlue2";
    if (EvalWords(interp, {".", "config", "-background", c}) != TCL_OK)
        vok_warning("unable to set background color for root window!\n%s\n", Tcl_GetStringResult(interp));
}

bool OnlyWhiteSpace(const std::string &s, size_t from = 0, size_t to = std::string::npos)
{
    to = std::min(to, s.size());
    for (size_t i = from; i < to; ++i)
        if (!IsSpace(s[i])) return false;
    return true;
}

// An unescaped double quote left open in the word.
bool OpensString(const std::string &body, size_t from, size_t to)
{
    bool open = false;
    // Each unescaped quote switches the state, so "a b cut after a is open and a word with both
    // its quotes is not.
    for (size_t i = from; i < to; ++i)
        if (body[i] == '"' && (i == 0 || body[i - 1] != '\\')) open = !open;
    return open;
}

int MethodNumber(const tcl_prog_t *r, const std::string &word)
{
    // Starts at 1, so 0 stands both for the main method and for a procedure that is no method.
    for (int i = 1; r && i < r->nMethods; ++i)
        if (r->apMethods[i] && word == r->apMethods[i]->pcName) return i;
    return 0;
}

// The length of the run-once part of the body: up to the separator after
// the last complete proc command. Sets the iterator flags of the methods.
size_t SplitBody(const std::string &body, tcl_prog_t *r)
{
    const size_t n = body.size();
    std::string command;
    int m = 0, counter = 0;
    size_t runOnce = 0;
    size_t i = 0;
    while (i < n) {
        const size_t ws = i;
        size_t j = i;
        while (j < n) {
            const char c = body[j];
            if (c == ' ') break;
            if (c == '\n') {
                // Such comment lines stay attached to the current word, so a "proc" or
                // "exec_opnds" inside them is not taken for a word of the script.
                if (j + 1 < n && body[j + 1] == '#') {
                    // That line and every following one that begins with '#'.
                    for (++j; j < n && body[j] != '\n'; ++j) {
                    }
                    continue;
                }
                break;
            }
            // '#' begins a comment only where a command can start; elsewhere it is an ordinary
            // character.
            if (c == '#' && OnlyWhiteSpace(command) && OnlyWhiteSpace(body, ws, j)) {
                // A comment: the rest of the line.
                for (; j < n && body[j] != '\n'; ++j) {
                }
                continue;
            }
            ++j;
        }
        // A string with blanks would otherwise be split at the first one, and words inside it
        // could be mistaken for "proc" or "exec_opnds".
        if (OpensString(body, ws, j)) {
            // To the closing quote, or to the end of the line.
            while (j < n && !(body[j] == '"' && body[j - 1] != '\\') && body[j] != '\n') ++j;
            if (j < n) ++j;
        }
        const std::string word = body.substr(ws, j - ws);
        // At 3 "proc" itself has been counted off, so this word is the procedure's name. From here
        // on m is the method whose flag an exec_opnds sets.
        if (counter == 3) m = MethodNumber(r, word);
        // Four pieces are still to be completed: proc, name, arguments and body. The count reaches
        // 0 with the body.
        if (word == "proc") counter = 4;
        if (word == "exec_opnds" && r && m < r->nMethods && r->apMethods[m]) r->apMethods[m]->iIterator = 1;
        command += word;
        if (j < n) command += body[j];
        if (Tcl_CommandComplete(command.c_str())) {
            if (counter > 0 && --counter == 0) runOnce = j;
            command.clear();
        }
        i = j + 1;
    }
    return std::min(runOnce, n);
}

// One allocated string for each entry, to be released with vok_tcl_free_desc and the same count.
// Strings repeat "t20" for each element, other kinds give letter and dimension: "string s(2)" is
// "t20t20", "float f(4)" is "f4", "scalar a, b" is "s2". Null for an illegal method or a side
// without entries.
char **Descriptors(int out, int method, const tcl_prog_t *r)
{
    if (!r || method < 0 || method >= r->nMethods || !r->apMethods[method]) return nullptr;
    const tcl_method_t *m = r->apMethods[method];
    const int n = out ? m->nOut : m->nInp;
    if (n <= 0) return nullptr;
    char **d = static_cast<char **>(std::malloc(sizeof(char *) * static_cast<size_t>(n)));
    for (int k = 0; k < n; ++k) {
        const char kind = (out ? m->acOutKind : m->acInpKind)[k];
        const int dim = (out ? m->aiOutDim : m->aiInpDim)[k];
        std::string s;
        if (kind == 't')
            for (int j = 0; j < dim; ++j) s += "t20";
        else
            s = std::string(1, kind) + std::to_string(dim);
        d[k] = strdup(s.c_str());
    }
    return d;
}

}  // namespace

extern "C" {

// ---- tokenizer ---------------------------------------------------------------

const char *gettok(const char *text)
{
    // The argument selects the action: a text starts the tokenizer, an empty string asks for the
    // text consumed so far, null reads the next token.
    if (text && *text) {
        StartText(text);
        return nullptr;
    }
    if (text) return Consumed();
    if (gTok.undo > 0) {
        // Tokens put back return in their reading order, so with two of them the older comes
        // first.
        const char *t = gTok.undo == 2 ? gTok.tok[1 - gTok.last] : gTok.tok[gTok.last];
        --gTok.undo;
        return t;
    }
    return NextToken();
}

void ungettok(void)
{
    // Refuses a third token, and any token that has not been read since the text was started.
    if (gTok.undo >= 2 || gTok.undo >= gTok.available) {
        std::fprintf(stderr, "warning: no more than two undo's for gettok!\n");
        return;
    }
    ++gTok.undo;
}

// ---- parser --------------------------------------------------------------------

int CompToken(const char *word)
{
    // Returns 1 and consumes the token if it is the given word; otherwise the token is put back
    // and 0 returned, so calls can be chained as alternatives. Reaching the end of the text counts
    // as a syntax error.
    const char *t = gettok(nullptr);
    if (!*t) {
        ungettok();
        return CompError("unexpected end");
    }
    if (word && std::strcmp(t, word) == 0) return 1;
    ungettok();
    return 0;
}

// Keeps the first message and ignores later ones, which are often mere consequences. A null
// message points gpcErrorMsg to the stored text. The result is 0 in every case, so callers can
// return or assign it as a failure.
int CompError(const char *message)
{
    if (!message) {
        gpcErrorMsg = gacErrorBuffer;
        return 0;
    }
    if (giNoErrors) {
        std::snprintf(gacErrorBuffer, sizeof gacErrorBuffer, "%s\n", message);
        giNoErrors = 0;
    }
    return 0;
}

// Parses the head into gpVar and returns a pointer into script where the part for each execution
// begins. *runOnce receives an allocated copy of the part before it. After a syntax error the
// result is null and *errorText holds an allocated message; the caller frees both strings.
char *CompInterfaceDef(char *script, char **runOnce, char **errorText)
{
    if (runOnce) *runOnce = nullptr;
    if (errorText) *errorText = nullptr;
    giNoErrors = 1;
    gacErrorBuffer[0] = 0;
    gpcErrorMsg = nullptr;
    giSingleScalarCanBeAdded = 0;
    const char *text = script ? script : "";
    // Called directly because gettok would take an empty script as a request for the consumed
    // text.
    StartText(text);

    for (;;) {
        // Directives are accepted only ahead of the first declaration or method header and act at
        // once, in their order: "#verbose" has to stand before a "#loadlib" whose commands are to
        // be listed.
        if (CompToken("#loadlib")) {
            CompLoadLib();
        } else if (CompToken("#verbose")) {
            giVerbose = 1;
        } else if (CompToken("#silent")) {
            giVerbose = 0;
        } else if (CompToken("#vokstyle")) {
            ApplyStyleFile();
        } else {
            break;
        }
    }
    for (;;) {
        if (CompToken("OUT")) {
            CompDeclaration(1);
            continue;
        }
        if (CompToken("INP")) {
            CompDeclaration(0);
            continue;
        }
        const char *t = gettok(nullptr);
        if (!*t) {
            ungettok();
            CompError("unexpected end");
            break;
        }
        const std::string candidate = t;
        if (CompToken(":")) {
            CompMethodHeader(candidate);
            continue;
        }
        // The first token that belongs to no declaration ends the head. CompToken has put back the
        // one after it, so now both are put back and the consumed text ends before the body.
        ungettok();
        break;
    }

    const std::string consumed = gettok("");
    if (!giNoErrors) {
        CompError(nullptr);
        // The text shows how far the parser got, which can be behind the place of the error, as
        // parsing goes on after the first message.
        std::string e = consumed + "<<<<< syntax error!\n" + gpcErrorMsg;
        if (errorText) *errorText = strdup(e.c_str());
        return nullptr;
    }
    // Valid for the caller's text because blanking the comments kept its length.
    const size_t offset = std::min(consumed.size(), std::strlen(text));
    const std::string body(text + offset);
    const size_t once = SplitBody(body, gpVar);
    if (runOnce) *runOnce = strdup(body.substr(0, once).c_str());
    // What remains after the run-once part is the script of method 0, so an exec_opnds anywhere in
    // it makes that method an iterator.
    if (body.find("exec_opnds", once) != std::string::npos && gpVar && gpVar->nMethods > 0 &&
        gpVar->apMethods[0])
        gpVar->apMethods[0]->iIterator = 1;
    return script ? script + offset + once : nullptr;
}

// ---- interface records -------------------------------------------------------

tcl_method_t *new_method(const char *name)
{
    // Zeroed memory gives a method without pins and with a cleared iterator flag. An empty or null
    // name becomes "main"; free_tcl_method_t releases the result.
    auto *m = static_cast<tcl_method_t *>(std::calloc(1, sizeof(tcl_method_t)));
    m->pcName = strdup(name && *name ? name : "main");
    return m;
}

void free_tcl_method_t(tcl_method_t *m)
{
    if (!m) return;
    for (int side = 0; side < 2; ++side) {
        const int n = side ? m->nOut : m->nInp;
        for (int k = 0; k < n; ++k) {
            char **names = (side ? m->appcOutNames : m->appcInpNames)[k];
            const int count = (side ? m->aiOutNames : m->aiInpNames)[k];
            for (int j = 0; names && j < count; ++j) std::free(names[j]);
            std::free(names);
        }
    }
    std::free(m->pcName);
    std::free(m);
}

int add_input_variable(const char *name, int dimension, char kind, const char *initialValue)
{
    return AddVariable(0, name, dimension, kind, initialValue);
}

int add_output_variable(const char *name, int dimension, char kind, const char *initialValue)
{
    return AddVariable(1, name, dimension, kind, initialValue);
}

int num_tcl_methods_of(const tcl_prog_t *r) { return r ? r->nMethods : 0; }

int num_tcl_inputs_of(int method, const tcl_prog_t *r)
{
    if (!r || method < 0 || method >= r->nMethods || !r->apMethods[method]) return 0;
    return r->apMethods[method]->nInp;
}

int num_tcl_outputs_of(int method, const tcl_prog_t *r)
{
    if (!r || method < 0 || method >= r->nMethods || !r->apMethods[method]) return 0;
    return r->apMethods[method]->nOut;
}

const char *name_of_tcl_method(int method, const tcl_prog_t *r)
{
    if (!r || method < 0 || method >= r->nMethods || !r->apMethods[method]) return nullptr;
    return r->apMethods[method]->pcName;
}

char **vok_tcl_inpdesc_of(int method, const tcl_prog_t *r) { return Descriptors(0, method, r); }
char **vok_tcl_outdesc_of(int method, const tcl_prog_t *r) { return Descriptors(1, method, r); }

void vok_tcl_free_desc(int n, char **desc)
{
    for (int k = 0; desc && k < n; ++k) std::free(desc[k]);
    std::free(desc);
}

void print_interface(const tcl_prog_t *r)
{
    const int n = num_tcl_methods_of(r);
    std::printf("%d methods:\n", n);
    for (int i = 0; i < n; ++i) {
        const tcl_method_t *m = r->apMethods[i];
        if (!m) continue;
        std::printf("method \"%s\":\n", m->pcName);
        // The first name can be printed without a test, as AddVariable stores one with every
        // entry.
        for (int k = 0; k < m->nInp; ++k)
            std::printf("inp_%d:  %c%d %d names: %s ...\n", k, m->acInpKind[k], m->aiInpDim[k], m->aiInpNames[k],
                        m->appcInpNames[k][0]);
        for (int k = 0; k < m->nOut; ++k)
            std::printf("out_%d:  %c%d %d names: %s ...\n", k, m->acOutKind[k], m->aiOutDim[k], m->aiOutNames[k],
                        m->appcOutNames[k][0]);
    }
}

// ---- command libraries ------------------------------------------------------------

void *OpenSharedLibrary(const char *name)
{
    char *expanded = vok_expand_file_name(nullptr, name ? name : "");
    std::string path = expanded ? expanded : "";
    std::free(expanded);
    void *h = dlopen(path.c_str(), RTLD_LAZY);
    if (!h) {
        dlerror();
        size_t slash = path.rfind('/');
        // If the path fails, the bare file name is tried; without a slash dlopen looks for it in
        // the system's library search path.
        std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        h = dlopen(base.c_str(), RTLD_LAZY);
        if (!h) {
            const char *err = dlerror();
            vok_warning("When trying to access shared library \"%s\":\n%s\n", base.c_str(), err ? err : "");
            return nullptr;
        }
    }
    if (dlerror()) {
        vok_warning("Unable to open shared library \"%s\" \n", path.c_str());
        dlclose(h);
        return nullptr;
    }
    return h;
}

int LoadSharedLibrary(const char *name)
{
    void *h = OpenSharedLibrary(name);
    if (!h) return 0;
    // Clears an older error, so that a message found after dlsym belongs to this lookup.
    dlerror();
    auto **table = static_cast<const char **>(dlsym(h, "TCL_COMMANDS"));
    if (dlerror() || !table) {
        vok_warning(" Unable to find function definitions for \"%s\" \n", name);
        return 0;
    }
    if (giVerbose) std::fprintf(stderr, "From library \"%s\":\n", name);
    Tcl_Interp *interp = Interp();
    std::string prefix;
    int registered = 0;
    // The table ends with a null pointer. An entry followed by ':' sets the prefix of the symbols
    // after it but not of the commands: "my_:" and then "plot" creates the command plot from the
    // function my_plot.
    for (const char **p = table; *p; ++p) {
        const char *e = *p;
        while (std::isalnum(static_cast<unsigned char>(*e)) || *e == '_') ++e;
        std::string run(*p, static_cast<size_t>(e - *p));
        if (*e == ':') {
            prefix = run;
            continue;
        }
        if (run.empty()) continue;
        Tcl_CmdInfo info;
        // Commands that exist already, Tcl's own included, are kept and the library's is skipped.
        if (interp && Tcl_GetCommandInfo(interp, run.c_str(), &info)) {
            vok_warning("unable to load command \"%s\": this name is already in use!\n", run.c_str());
            continue;
        }
        std::string symbol = (prefix + run).substr(0, 99);
        dlerror();
        void *fn = dlsym(h, symbol.c_str());
        if (dlerror() || !fn) {
            vok_warning(" Unable to find function definition for \"%s\" [ignored] \n", symbol.c_str());
            continue;
        }
        if (!interp) continue;
        // The function is called with Tcl's string-argument command interface and null client
        // data. The library stays open after this, since the command points into its code.
        Tcl_CreateCommand(interp, run.c_str(), reinterpret_cast<Tcl_CmdProc *>(fn), nullptr, nullptr);
        if (giVerbose) std::fprintf(stderr, "added function %s", run.c_str());
        ++registered;
    }
    return registered;
}

}  // extern "C"
