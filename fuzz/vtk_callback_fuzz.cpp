// Any callback text runs its items or reports them, on the units it names,
// and never reads past its end or calls a function of the process.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "VokPickCB.h"
#include "vok.h"

namespace {

int g_runs = 0;
int exec_count(def_unittype*) { return ++g_runs, 0; }
int exec_stop(def_unittype*) { return VOK_EXEC_EXCEPTION; }
void quiet(const char*) {}

def_unittype* g_method = nullptr;

void setUp() {
  vok_set_batchmode(1);
  vok_init();
  set_vok_errorhandler(quiet, nullptr);
  def_unittype* c = void_unit(0, 0, ROOT);
  def_unittype* a = primitive_unit(VOK_INP, VOK_SCALAR, 2, VOK_INP, VOK_SCALAR, 1, VOK_HOST, c);
  a->exec = exec_count;
  vok_name_unit("a", a);
  def_unittype* u = primitive_unit(VOK_INP, VOK_STRING, 8, VOK_INP, VOK_FLOAT, 3, VOK_HOST, c);
  u->exec = exec_count;
  vok_name_unit("u", u);
  def_unittype* s = primitive_unit(VOK_HOST, c);
  s->exec = exec_stop;
  vok_name_unit("s", s);
  def_unittype* owner = primitive_unit(VOK_HOST, c);
  g_method = primitive_unit(VOK_HOST, owner);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();  // the text ends at its first 0, as a pin's text does
  sVokPickCB_Names_t record{g_method, const_cast<char*>(text.c_str())};
  VokPickCB_ByName(&record);
  // The text is walked on a copy: it is unchanged.
  if (text != std::string(reinterpret_cast<const char*>(data), size).c_str()) std::abort();
  float value = 0;
  int field = 0, pin = 0;
  char* end = nullptr;
  int parts = parse_callback_args(const_cast<char*>(text.c_str()), &end, value, field, pin);
  if (parts < 0 || parts > 3 || end < text.c_str() || end > text.c_str() + text.size()) std::abort();
  vok_clear_exception();
  return 0;
}
