// Class containers and their method icons: the method forms that give a
// method icon its dialogs, the binding dialog of virtual methods and the
// carrying over of bindings into copies, what an icon offers of parameters
// and modification, and the user dialog group of icon records.
#ifndef ZEL_MODEL_CLASS_METHODS_H
#define ZEL_MODEL_CLASS_METHODS_H

#include "zel_plugin.h"

struct ZelMethodForm;

// The method form of a method icon (looked up by its method path among the
// forms of the outermost class container's type), or none.
ZelMethodForm* FmtsOfMethodIcon(unitptr icon);
// The method path "outer:inner:method" of a method icon (a new text, free()).
char* ZelMethodPathOf(unitptr icon);
// Shows the method form's dialog (nothing is applied).
void ZelModifyClassMethod(unitptr icon);
// Runs the method form's parameter dialog and applies it through the form's
// parameter function; 1 when applied.
int ZelParameterizeClassMethod(unitptr icon);
// The binding dialog of a virtual method icon; 1 when the binding changed.
int ZelModifyVirtualMethod(unitptr icon);
// Carries the binding names of the virtual methods of source (a class unit)
// over into copy, at every depth.
void ZelCopyParametersForVirtualMethods(unitptr source, unitptr copy);

// 1 when the icon (or, for a method reference, the referenced unit's icon)
// offers a parameter dialog.
int IconHasParameters(unitptr icon);
// 1 when the icon offers modification.
int ZelIconAllowsModify(unitptr icon);

// The user dialog group of an icon record: user dialog window, its definition
// window, format text, variable names.
int ZelIconHasUserWdw(unitptr icon);
// `to` takes over the group of `from` (which the caller then clears).
void ZelMoveUserWdws(unitptr from, unitptr to);
// `to` gets copies of the group of `from`.
void ZelCopyUserWdws(unitptr from, unitptr to);
// Sets the group's fields to none without freeing them.
void ZelClearUserWdws(unitptr icon);
// Clears the global-variables mark of every icon of the chain, at every depth.
void NoGlobalVariables(unitptr first);

#endif
