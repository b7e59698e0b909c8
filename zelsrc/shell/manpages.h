// Manual pages of icon types: text pages in the editor's second window,
// HTML pages in the browser, pages embedded in the circuit files of folder
// directories.
#ifndef ZEL_SHELL_MANPAGES_H
#define ZEL_SHELL_MANPAGES_H

#include "zel_plugin.h"

// The browser program (no shell: it is started with the page as its only
// argument).
extern char gacViewerCmdTemplate[200];
// The page shown in the second window, or none.
extern unitptr guCurrentManPage;
extern int giPreserveCurrentManPage;
extern int giCurrentManPageHeight;

void ZelSetHTMLViewer(const char* program);
// 1 when the browser could be started on the file.
int ZelDisplayHTMLManPage(const char* file);
// 1 when the text file was shown in a text window with the title.
int ZelDisplayNroffManPage(const char* file, const char* title);
// Ends the current page; with a window, makes it the current page and shows it.
void ZelSetManPage(unitptr window, int preserve);
// The events of the second window: the page runs; its Ok ends it.
void ZelExecManPage();
// The first readable "<entry>/<subdir>/<name><suffix>" along the ':'-separated
// path list (relative entries below $ZELHOME), as a new string; none.
char* ZelFindFile(const char* name, const char* suffix, const char* path_list, const char* subdir);
// The runtime's help command: the page of a unit type by name.
void ZelManPage(const char* name);
// The page of an icon of the folder's slot, at the topic when given; 1 for
// compiled types, 0 for types of folder directories.
int ManPageForIcon(const char* topic, unitptr icon, int slot);
// The query key of the creation and modification dialogs of the icon.
void ZelEnableQueryFunction(unitptr icon);
void ZelDisableQueryFunction();
void ZelQueryFunction(const char* topic);

#endif
