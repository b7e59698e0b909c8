// What the dialog module takes from the core: the installed input filter and
// warnings.
#include <cstdarg>
#include <cstdio>

#include "dialog_state.h"
#include "vok.h"

namespace vokdlg {
int run_input_filter(const char* txt, char slot, float* value) {
  if (vok_inputfilter_fn f = vok_inputfilter()) return f(txt ? txt : "", slot, value);
  return vok_default_filter(txt ? txt : "", slot, value);
}
}  // namespace vokdlg

namespace vokdlg {
void vok_dlg_warn(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  vok_warning("%s", buf);
}
}  // namespace vokdlg
