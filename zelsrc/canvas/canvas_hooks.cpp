/*
 * Supplies the do-nothing defaults behind gZelCanvasHooks, so canvas code can call a hook without
 * testing it for null. Questions answer 0, boxes and copies come back as nullptr, and texts are
 * empty strings, except the remote host, which is nullptr.
 */
#include "canvas/canvas_hooks.h"

namespace {

unitptr no_box(const char*) { return nullptr; }
int answer_no(unitptr) { return 0; }
const char* no_text() { return ""; }
void no_path(const char*) {}
int zero() { return 0; }
int one() { return 1; }
void no_step(unitptr) {}
unitptr no_copy(unitptr, unitptr) { return nullptr; }
int copy_shift() { return 25; }
void no_mode(int) {}
int keep_name(const char*, unitptr) { return 1; }
void no_load(const char*, int) {}
void no_run(int) {}
void nothing() {}
int no_move(unitptr, unitptr, const char*) { return 0; }
FILE* no_temp_file(std::string* path) {
  if (path) path->clear();
  return nullptr;
}

int not_remote(unitptr) { return 0; }
void no_info(const char*, const char*) {}
const char* no_host(unitptr) { return nullptr; }
unitptr same_icon(unitptr icon) { return icon; }

}  // namespace

// Filled by position: entries must keep the field order of ZelCanvasHooks, as neighbours often
// share a type and a swap would compile.
ZelCanvasHooks gZelCanvasHooks = {
    no_box, no_box, answer_no, no_text, no_text, no_path, one, zero, one, zero, zero, no_step, no_copy, copy_shift,
    no_mode, keep_name, no_load, no_run, nothing, no_step, no_step, no_step, no_step, not_remote, no_host, same_icon,
    no_move, no_temp_file, zero, no_info,
};
