// C code generation: a circuit as the source of a stand-alone program that
// rebuilds its units through libvok and runs them, and its make file.
#ifndef ZEL_FOLDERS_CODEGEN_H
#define ZEL_FOLDERS_CODEGEN_H

#include <cstdio>
#include <string>
#include <vector>

#include "zel_plugin.h"

// Generation switches (nonzero: on), set by the caller before ZelMakeCode.
extern int giMakeObjectOnly;
extern int giVarsFromArgList;
extern int giVarsFromGetOpt;
extern int giVarsFromDeclarations;

// What the generators need of the layers above (the shell fills them in);
// the defaults print no notes and open files with fopen.
struct ZelCodegenHooks {
  void (*print_man_text)(FILE* out, int with_text, unitptr icon);             // ZelPrintManText
  unitptr (*annotation_unit)(unitptr container_icon);                          // ZelAnnotationUnitOf
  void (*print_annotations)(FILE* out, const char* indent, unitptr notes, unitptr on_icon);  // ZelPrintAnnotations
  const char* (*manpage_ident)(unitptr icon);                                  // ZelIconManpageDefinesIdent
  FILE* (*open_file)(const char* name, const char* mode);                      // ZelOpenFile
  void (*close_file)(FILE* fp, const char* mode);                              // ZelCloseFile
  int (*alert)(const char* text);                                              // AlertBox
  const char* (*home)();                                                       // gacZelHome
};
extern ZelCodegenHooks gZelCodegenHooks;

void ZelMakeCode(FILE* source, FILE* header, FILE* templ, const char* name, unitptr icon);
int ZelMakeMainCode(FILE* source, FILE* header, int depth, char directive, const char* name, unitptr icon);
int MakeDeclarations(FILE* source, FILE* header, const char* name, unitptr icon);
int MakeDefineArguments(FILE* out, unitptr icon);
int EqualIcons(unitptr a, unitptr b);
void ZelInitCode_1(unitptr icon, std::vector<unitptr>* table);
// The descriptor of a field in a generated primitive_unit2 call.
std::string ZelFieldDescriptor(vok_field* f);
// The name of a container icon's function: its MANPAGE identifier, else its C name.
std::string ZelCodeFunctionName(unitptr icon);

// The make file: 1 written, 0 when the template cannot be opened.
int ZelMakeMakeFile(FILE* out, const char* templ_path, const char* name, unitptr icon);

#endif
