// The folder "sdpsol": its records, the icon sdpsol, and the method icon
// forms and pin help texts of the solver unit's methods.
#include <string>

#include "vok_sdpsol.h"

namespace {

// Creation form with three text fields, prefilled with sdpsol, sdpsol.in and sdpsol.out. Their
// order is binding: _fun1_sdpsol reads them back as texts 0, 1 and 2 and hands them on as command,
// definition file and result file, so a field put in between shifts the later indexes.
const char kCreate[] =
    " unit sdpsol - wrapps sdpsol command line programm %n sdpsol command : %{sdpsol%}%32t %n definition file: "
    "%{sdpsol.in%}%32t %n result file    : %{sdpsol.out%}%32t %n change the filenames if you want to run %n more "
    "than one instance of sdpsol%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char kNoParameters[] = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

// Shared by the input of Set_Params and the output of Get_Default_Params, so both pins show the
// same six names in the same order.
const char kParameterValues[] = "Parameter values: NU,GAMMA,MAXITER,ABSTOL,RELTOL,BIGM";
// The index is the number of the output pin. resultOutputs reads entries 0 to 3, so the loop bound
// there has to follow a change of length here.
const char *const kResultTexts[] = {"bool feasible", "variable values", "objective value", "error code"};
const char *const kContactTexts[] = {"Nullspace Base", "Friction constraints", "Force constraints", "Contact Types"};

// Labels inputs 0 to 3 of the method chosen last; it has to run after method(), because the INFO
// macros name no method themselves. A fifth input is added by the caller as pin 4.
void contactInputs()
{
    for (int k = 0; k < 4; ++k) INFO_FOR_INP(k, "%s", kContactTexts[k]);
}

// Same dependence on the preceding method() call as contactInputs; used for Get_Result and
// Is_Feasible, which share these four outputs.
void resultOutputs()
{
    for (int k = 0; k < 4; ++k) INFO_FOR_OUT(k, "%s", kResultTexts[k]);
}

// The form of a method icon; the help texts that follow are the method's.
void method(const char *path, const char *form)
{
    zel_iconform_for_method(path, form, nullptr, nullptr);
    // Selects the method that the following INFO_FOR_INP and INFO_FOR_OUT lines describe, until
    // the next call of method() selects another.
    SET_INFO_FOR_METHOD(path);
}

// Each method() call opens a group and the pin texts below it belong to that group. Moving a text
// line past the next method() call would attach it to the wrong method. The paths are those of the
// method sub-units listed in vok_sdpsol.h.
void registerMethods()
{
    method("General:Set_Definition", " set definition string in sdpsol format %n");
    INFO_FOR_INP(0, "%s", "Definiton String");
    method("General:Set_Params",
           " set runtime parameters for sdpsol additionally to a given definition %n  for use after set_definition. "
           "Will also be overwritten by non general methods%n");
    INFO_FOR_INP(0, "%s", kParameterValues);
    method("General:Run_Sdpsol", " start command line util on given definition %n");
    INFO_FOR_OUT(0, "%s", "Error code");
    method("General:Get_Default_Params", " get default parameters used by sdpsol if no parameters set %n");
    INFO_FOR_OUT(0, "%s", kParameterValues);
    method("General:Get_Result", " get Results from sdpsol %n");
    resultOutputs();
    method("Is_Feasible", " proof of feasibility for Standard LMI given as Matrices%n");
    INFO_FOR_INP(0, "%s", "number of matrices");
    INFO_FOR_INP(1, "%s", "values");
    INFO_FOR_INP(2, "%s", "=0 for no strictly feasibility");
    resultOutputs();
    method("IntForce:Exists", " returns epsilon>0 if internal force exists, 0 if not%n");
    contactInputs();
    INFO_FOR_OUT(0, "%s", "bool, 1 if forces found");
    method("IntForce:Maximize_All",
           " returns epsilon>0 as epsilon-average after maximizing all epsilons if internal force exists, 0 if not%n");
    contactInputs();
    INFO_FOR_OUT(0, "%s", "0 if no forces found");
    INFO_FOR_OUT(1, "%s", "average friction_epsilon + frictionless_epsilon, 0 if no forces found");
    INFO_FOR_OUT(2, "%s", "epsilons, one for each contact");
    method("IntForce:Maximize_FrictConts",
           " returns epsilon>0 as average epsilon of all maximized epsilons of contacts wth friction if internal force "
           "exists, 0 if not%n");
    contactInputs();
    INFO_FOR_OUT(0, "%s", "0 if no forces found");
    INFO_FOR_OUT(1, "%s", "average epsilon, 0 if no forces found");
    INFO_FOR_OUT(2, "%s", "epsilons, one for each contact");
    method("IntForce:Maximize_PointCont",
           " returns epsilon>0 as maximal force on given point contact if internal force exists, 0 if not%n");
    contactInputs();
    // Pin 4 comes right after pins 0 to 3, which contactInputs has just labelled.
    INFO_FOR_INP(4, "%s", "Number of contact force to maximize");
    INFO_FOR_OUT(0, "%s", "0 if no forces found");
    INFO_FOR_OUT(1, "%s", "epsilon");
    method("IntForce:Maximize_Individual",
           " returns epsilon>0 as average of all maximized epsilons if internal force exists, 0 if not%n");
    contactInputs();
    INFO_FOR_INP(4, "%s", "Contacts for epsilon maximization");
    INFO_FOR_OUT(0, "%s", "0 if no forces found");
    INFO_FOR_OUT(1, "%s", "average epsilon");
}

}  // namespace

extern "C" {

// Registers the method forms first and then makes the unit, so the registration is repeated for
// each unit created from the icon.
ZEL_PLUGIN_API unitptr _fun1_sdpsol(int, int, VokIconDef_ *, unitptr host)
{
    return zel_plugin_guard<unitptr>("sdpsol", nullptr, [host]() -> unitptr {
        registerMethods();
        // A null field becomes an empty text, because a std::string must not be built from a null
        // pointer.
        auto text = [](int i) -> std::string {
            const char *t = TVAL(i);
            return t ? t : "";
        };
        // These copies live only until the lambda returns, so sdpsol() cannot keep the c_str()
        // pointers beyond the call.
        const std::string command = text(0), definitionFile = text(1), resultFile = text(2);
        return sdpsol(host, command.c_str(), definitionFile.c_str(), resultFile.c_str());
    });
}

ZEL_PLUGIN_API int _fun2_sdpsol(int, int, VokIconDef_ *, unitptr) { return 1; }

ZEL_PLUGIN_API VokIconDef_ ICONDEF_sdpsol = {nullptr, _fun1_sdpsol, _fun2_sdpsol, kCreate, kNoParameters,
                                             "sdpsol",  "",           nullptr};

// The row of nulls marks the end, as the folder record holds only a pointer to the table and no
// row count.
ZEL_PLUGIN_API ZelIconRow gasIconsOfFolder_sdpsol[] = {
    {"sdpsol", "sdpsol", &ICONDEF_sdpsol, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

ZEL_PLUGIN_API ZelFolderRecord gsFolder_sdpsol = {nullptr, "sdpsol", gasIconsOfFolder_sdpsol};

ZEL_PLUGIN_API ZelVersionRecord Zel_V_of_sdpsol = {ZEL_VERSION_TEXT, ZEL_VERSION_TEXT};

}  // extern "C"
