// A C++ folder library "zthrow" for the tests of the plug-in boundary. The
// functions of "fragile" let std::runtime_error out on purpose, the mistake
// the editor and the runtime catch as a last resort; "guarded" wraps the same
// bodies in zel_plugin_guard / zel_plugin_guard_exec, as a C++ plug-in must.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "zel_plugin.h"

#define FOLDER "zthrow"

namespace {

float& out0(unitptr u) { return *static_cast<float*>(u->out[0]->pins[0]->val); }

// A counter: counts its runs on its output and prints them.
int exec_tick(unitptr u) {
  float& n = out0(u);
  n += 1;
  std::printf("tick %s %g\n", u->name, static_cast<double>(n));
  std::fflush(stdout);
  return 0;
}

int exec_fail(unitptr) { throw std::runtime_error("exec failed"); }

int exec_guarded(unitptr u) {
  return zel_plugin_guard_exec("badarg", u->name, [u] { return exec_fail(u); });
}

// By the text of the creation dialog: "throw" makes the constructor throw,
// "exec" a unit whose exec throws, any other text a counter of that name.
unitptr make_unit(unitptr host, vok_exec_fn failing_exec) {
  const std::string mode = TVAL(0);
  if (mode == "throw") throw std::runtime_error("constructor failed");
  unitptr u = primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, host);
  if (mode == "exec") {
    u->exec = failing_exec;
  } else {
    u->exec = exec_tick;
    vok_name_unit(mode.c_str(), u);
  }
  return u;
}

unitptr _fun1_fragile(int, int, VokIconDef_*, unitptr host) { return make_unit(host, exec_fail); }

unitptr _fun1_guarded(int, int, VokIconDef_*, unitptr host) {
  return zel_plugin_guard("guarded", nullptr, [host] { return make_unit(host, exec_guarded); });
}

// The Parameters dialog: its toggle "Fail" on makes the function throw.
int _fun2_fragile(int, int, VokIconDef_*, unitptr) {
  if (FVAL(0) != 0) throw std::runtime_error("parameters failed");
  return 0;
}

}  // namespace

extern "C" {

ZEL_PLUGIN_API VokIconDef_ ICONDEF_fragile = {
    nullptr, _fun1_fragile, _fun2_fragile, " Mode %{tick%}%20t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    " %0:1:0b%lFail %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "fragile", "fragile", nullptr};

ZEL_PLUGIN_API VokIconDef_ ICONDEF_guarded = {
    nullptr, _fun1_guarded, nullptr, " Mode %{tick%}%20t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "guarded", "guarded", nullptr};

ZEL_PLUGIN_API ZelIconRow gasIconsOfFolder_zthrow[] = {{FOLDER, "fragile", &ICONDEF_fragile, nullptr, nullptr},
                                                       {FOLDER, "guarded", &ICONDEF_guarded, nullptr, nullptr},
                                                       {"", "", nullptr, nullptr, nullptr}};

ZEL_PLUGIN_API ZelFolderRecord gsFolder_zthrow = {nullptr, FOLDER, gasIconsOfFolder_zthrow};
ZEL_PLUGIN_API ZelVersionRecord Zel_V_of_zthrow = {ZEL_VERSION_TEXT, ZEL_VERSION_TEXT};

}  // extern "C"
