// Rewriting of the variable references in the dialog texts of icons: after a
// container's variables were renumbered or renamed, when icons leave the
// container whose variables they use, when a user dialog is removed; and the
// saving and restoring of the dialog entries of a whole subtree.
//
// Every operation reads the current scope: the caller sets it first with
// ZelResolveVarsWithSlotsOf to the container whose variables are meant.
#ifndef ZEL_MODEL_REWRITE_VARS_H
#define ZEL_MODEL_REWRITE_VARS_H

#include <cstdio>

#include "zel_plugin.h"

#define ZEL_MAX_RENUMBERED_VARS 251

// Renumbering table of the change being applied: the number of variables
// before it and, for each old variable, its new number (-1: dropped; every
// number from giNumOldVars on counts as dropped).
extern int giNumOldVars;
extern int gaiNewPosOfVar[ZEL_MAX_RENUMBERED_VARS];

// Renumbers the references of the prefixes ("@", "$", "@$") by the table.
void UpdateVarsForWdw(const char* prefixes, unitptr window);
void UpdateVarsForAllSubunitsOf(unitptr first, const char* prefixes);

// Rewrites references with new names: names[n] is the new name text of old
// variable n (a number text for an unnamed variable); references to n at or
// beyond nnames, or with no name given, stay.
void RenameVariablesInWindow(const char* prefixes, char** names, unitptr window,
                             int nnames = ZEL_MAX_RENUMBERED_VARS);
void RenameVariablesForAllSubunitsOf(const char* prefixes, char** names, unitptr first,
                                     int nnames = ZEL_MAX_RENUMBERED_VARS);

// Replaces references by their values: of a dialog (from variable `first`
// on; with first 0 numeric texts are simplified); of an icon's dialogs (user
// dialog with the prefixes, creation and parameter dialogs as the traversal
// rule says); "$" references of a chain at every depth; the units directly
// inside a container (and with '$' all icons below them, and its notes).
void ReplaceVarsByValuesForWdw(int first, const char* prefixes, unitptr window);
void ReplaceVarsByValuesForIcon(int first, const char* prefixes, unitptr icon);
void ReplaceVarsForAllSubunitsOf(unitptr first);
void ReplaceAllVarsInContainer(unitptr container, const char* prefixes);

// Mode 2 writes, mode 1 reads back, the entries of the user, creation and
// parameter dialogs of an icon (those it has); for a chain, depth first.
// 1 when every window was written or read, else 0.
int HandleVariablesForIcon(FILE* fp, int mode, unitptr icon);
int HandleVariablesForAllSubunitsOf(FILE* fp, int mode, unitptr first);

// Removes a container's user dialog after its references became values
// ("@$" for the global-variable icon, "@" otherwise); the names stay. 0.
int ZelUndefineUnit(unitptr icon);

#endif
