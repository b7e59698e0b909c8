// Titles: the circuit window's title bar and the titles drawn inside icons.
#ifndef ZEL_CANVAS_TITLES_H
#define ZEL_CANVAS_TITLES_H

#include <string>
#include <vector>

#include "zel_plugin.h"

// 1 while the circuit shows the runtime names of the wrapped units.
extern int giDisplayIconTypes;
void ZelToggleCircuitDisplay();

// Half the width of a character of the runtime's current font, for centring
// titles; set at start-up.
extern float gfFontHalfWid;
void ZelInitFontHalfWid();

// The lines an icon title is broken into.
std::vector<std::string> ZelTitleLines(const char* text);
// Draws the title lines of an icon (or a wire box without icon) centred on
// (x, y), circuit coordinates of the first line.
void ZelDrawTitle(const char* text, int colour, int serial, unitptr icon, float x, float y);

// The title of the circuit window, and setting it (only while the circuit
// window is the current editor window).
std::string ZelCircuitWdwTitleText();
void ZelDefaultCircuitWdwTitle();

#endif
