// The Html command: a tree of HTML pages documenting a circuit (frames, an
// index, a main and a picture page per icon, notes pages, a log), or a
// statistics file of its field counts.
#ifndef ZEL_FOLDERS_HTML_DOC_H
#define ZEL_FOLDERS_HTML_DOC_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "zel_plugin.h"

// What the generator needs of the layers above (the shell fills them in).
struct ZelHtmlDocHooks {
  int (*circuit_window_visible)();
  int (*circuit_window_id)();                                  // runtime window, VOK_NO_WINDOW when none
  void (*circuit_window_place)(int* x, int* y);                // screen position of the Circuit window
  void (*open_circuit)(unitptr icon);                          // ZelOpenCircuit
  unitptr (*annotation_unit)(unitptr icon);                    // ZelAnnotationUnitOf
  void (*notes_page)(FILE* out, const char* bgcolor, unitptr notes);      // ZelHTMLDocAnnotationUnit
  void (*area_tags)(FILE* out, int height, const char* href, unitptr notes);  // ZelAddAreaTagsForAnnotation
  void (*icon_pos)(unitptr icon, float* x, float* y);          // ZelGetIconPos
  void (*scales)(float* sx, float* sy);                        // gfZelXScale, gfZelYScale
  int (*bottom_menu_open)();                                   // ZelBottomMenuActive
  void (*set_bottom_menu)(int open);                           // ZelEnable/DisableBottomMenu
  unitptr (*make_dialog)(const char* fmt);                     // an "Enter:" dialog under ROOT
  int (*run_dialog)(unitptr dialog);                           // QueryLoop: 1 for Ok
};
extern ZelHtmlDocHooks gZelHtmlDocHooks;

enum ZelHtmlMode { ZEL_HTML_FULL = 0, ZEL_HTML_CONTAINERS = 1, ZEL_HTML_TEXTS = 2, ZEL_HTML_STATISTICS = 3 };

// One run of the generator, as the dialog gives it.
struct ZelHtmlRun {
  std::string dir, version, author, log;
  int mode = ZEL_HTML_FULL;
};

// The Html command for the icon shown in the Circuit window: 1 after a run
// or a statistics file, 0 when cancelled or refused.
int ZelGenerateHtmlDoc(unitptr icon);
// The command's dialog, made once and kept with its entries.
unitptr ZelHtmlDocDialog();
// A run with the dialog's values (the command after Ok); same result.
int ZelWriteHtmlDoc(unitptr icon, const ZelHtmlRun& run);

// A new string (the caller frees it) describing a field format.
char* FormatFieldDescription(const char* format);

// Names of an icon in the documentation.
std::string ZelHtmlClassName(unitptr icon);
std::string ZelHtmlBaseName(unitptr icon);     // B: only [A-Za-z0-9_-], then '-' and the unique id
std::string ZelHtmlDisplayName(unitptr icon);  // user name or label, some characters removed

// The row texts of a section of an editable page.
struct ZelSectionRow {
  int table;  // 0 first (inputs, locals), 1 second (outputs, globals), -1 counted through both
  long row;   // saturates at LONG_MAX
  bool text;  // TEXT (description) or TAG (type)
  std::string value;
};
// Reads the row texts that follow a section token ending at pos; returns the
// position where the page goes on (after "$[END]", or at a section token,
// "$[DESCRIPTION]" or other text).
size_t ZelReadSectionRows(const std::string& page, size_t pos, std::vector<ZelSectionRow>* rows);

// The rows of a section's two tables (inputs and outputs, or local and
// global variables); Apply puts the row texts of the page into them.
struct ZelSectionTable {
  struct Row {
    std::string tag, text;
  };
  std::vector<Row> first, second;
  void Apply(const std::vector<ZelSectionRow>& rows);
};

// The keys of a page and their texts, in the order they are replaced.
using ZelPageKeys = std::vector<std::pair<const char*, std::string>>;
// The main page made from an editable page: sections replaced by what
// section(params, rows) gives, then in each line the first occurrence of
// each key.
std::string ZelExpandEditablePage(const std::string& page, const ZelPageKeys& keys,
                                  const std::function<std::string(bool, const std::vector<ZelSectionRow>&)>& section);

#endif
