// Class libraries for programs: reading CLASSES_<lib>, FUNCTIONS_<lib> and NAMESPACE,
// binding declaration lines to wrapper symbols, and calling the wrappers.
#ifndef VOK_PROG_CLASSLIB_H
#define VOK_PROG_CLASSLIB_H

#include <cstdint>
#include <functional>
#include <string>

#include "prog_types.h"

namespace vokprog {

// Reads one library's tables. `lookup` resolves a symbol name to its address
// (null when absent). Lines that cannot be parsed or bound are left out and
// noted in lib.warnings. Returns false with *err when there is no class table.
bool readLibraryTables(Library& lib, const std::function<void*(const char*)>& lookup,
                       std::string* err);

// Parses one declaration line outside of any library (tests, diagnostics).
// Kind, name, result and parameters are filled; nothing is bound.
bool parseDeclarationLine(const std::string& line, bool inFunctions, LibDecl& out,
                          std::string* err);

// The library named in "#import <name>": a library registered as built in is
// read from the process; other names are opened from the directories of
// VOK_LD_LIBRARY_PATH (or LD_LIBRARY_PATH) as "<name>.so", "zel_<name>.so" or
// "lib<name>.so", and last looked up in the process. Libraries stay loaded
// for the life of the process. Null with *err when it cannot be found.
const Library* importLibrary(const std::string& name, std::string* err);
void defineBuiltinLibrary(const std::string& name);

// Result of a wrapper call.
struct CallResult {
  int32_t i = 0;
  float f = 0;
  void* p = nullptr;
  int32_t count = 0;  // element count of an array result (entry -1 of argDims)
};

// Calls the wrapper of a constructor, method or free function. argDims points at
// the first of params.size() entries, with one more entry before it. `self` is
// ignored for constructors and free functions.
void invokeWrapper(const LibDecl& d, int32_t* argDims, void** argv, void* self, CallResult& r);
// Calls an attribute accessor: the address of the attribute, and for an array
// attribute its element count through *count.
void* invokeAccessor(const LibDecl& d, int32_t* count, void* self);
void invokeDestructor(const LibDecl& d, void* self);
int invokeCtrlHook(const LibDecl& d, int code, void* self);
int invokeFileHook(const LibDecl& d, void* file, void* self);
// COPY_ hook: src copied into dst, or into a new object when dst is null;
// the object written, or null.
void* invokeCopyHook(const LibDecl& d, void* dst, void* src);

// Libraries whose code lies in the shared object `handle` (a dlopen handle):
// the number of programs and objects that use them, and dropping their
// tables (and the pin types registered with their hooks) once none does.
// `inObject` tells whether an address lies in the shared object.
int libraryUsersIn(bool (*inObject)(const void* addr, void* handle), void* handle);
void forgetLibrariesIn(bool (*inObject)(const void* addr, void* handle), void* handle);

// Exceptions recorded by prog_throw during a wrapper call of this thread.
void beginWrapperCall();
// Ends the call; true with kind and text when the wrapper reported an exception.
bool endWrapperCall(std::string& kind, std::string& text);

// The function stored in every UPDATE_ hook variable calls this handler
// (settable; the window layer redraws the windows of registered objects).
void setUpdateHandler(void (*fn)(void));

}  // namespace vokprog

#endif
