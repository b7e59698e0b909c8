// Commands built from values: evaluated as a list of words, so a path, a
// colour or a name with blanks, brackets or dollars stays one argument and is
// never substituted.
#pragma once

#include <tcl.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace tclprog {

// Evaluates the words as one command at global level; the result stays in
// the interpreter.
inline int EvalWords(Tcl_Interp *interp, std::initializer_list<std::string> words)
{
    std::vector<Tcl_Obj *> objv;
    objv.reserve(words.size());
    for (const std::string &w : words) {
        Tcl_Obj *o = Tcl_NewStringObj(w.data(), static_cast<int>(w.size()));
        Tcl_IncrRefCount(o);
        objv.push_back(o);
    }
    int rc = Tcl_EvalObjv(interp, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
    for (Tcl_Obj *o : objv) Tcl_DecrRefCount(o);
    return rc;
}

// The result of a command of words, or `fallback` when it failed.
inline std::string ResultOf(Tcl_Interp *interp, std::initializer_list<std::string> words,
                            const char *fallback = "")
{
    if (EvalWords(interp, words) != TCL_OK) return fallback;
    return Tcl_GetStringResult(interp);
}

// The elements of a Tcl list (none when it is no list).
inline std::vector<std::string> ListElements(const std::string &list)
{
    std::vector<std::string> out;
    Tcl_Obj *o = Tcl_NewStringObj(list.data(), static_cast<int>(list.size()));
    Tcl_IncrRefCount(o);
    int n = 0;
    Tcl_Obj **elems = nullptr;
    if (Tcl_ListObjGetElements(nullptr, o, &n, &elems) == TCL_OK)
        for (int i = 0; i < n; ++i) out.emplace_back(Tcl_GetString(elems[i]));
    Tcl_DecrRefCount(o);
    return out;
}

}  // namespace tclprog
