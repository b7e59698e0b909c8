// Remote icons. The transfer files of a revert live in a private directory
// (the data file) or are named by a definition text without directories
// (the circuit file); only the files the editor made are deleted.
#include "folders/remote.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "folders/folders.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/wires.h"

namespace {

void* g_client = nullptr;  // one per editor run, from the first zelrpc icon on

// A text for error_msg, whose text is a format.
std::string Escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

void Report(const char* fmt, const std::string& file) {
  char text[600];
  std::snprintf(text, sizeof text, fmt, Escaped(file).c_str());
  error_msg(0, "RestoreIcon", 0, text);
}

// The folders a circuit file names in its {folders} block that are not
// loaded yet.
std::vector<std::string> NewFolders(FILE* fp) {
  std::vector<std::string> names;
  long start = std::ftell(fp);
  char line[1024];
  bool in_block = false;
  while (std::fgets(line, sizeof line, fp)) {
    char word[512] = "";
    if (std::sscanf(line, " %511s", word) != 1 || word[0] == '#') continue;
    if (!in_block) {
      if (std::strcmp(word, "{folders}") != 0) break;
      in_block = true;
      continue;
    }
    if (std::strcmp(word, "{end}") == 0 || word[0] == '{') break;
    if (std::strcmp(word, "FOLDERGROUP") == 0) continue;
    const char* name = word[0] == '+' ? word + 1 : word;
    if (*name && !ZelFindFolderByName(name)) names.push_back(name);
  }
  std::fseek(fp, start, SEEK_SET);
  return names;
}

// Removes the data file and the private directory of a revert.
void RemoveTransfer(const std::string& data, const std::string& dir) {
  if (!data.empty()) ::unlink(data.c_str());
  if (!dir.empty()) ::rmdir(dir.c_str());
}

}  // namespace

int isRemoteIcon(unitptr icon) {
  return isIconUnit(icon) && vok_is_rpc_unit(ZelWrappedUnit(icon)) ? 1 : 0;
}

const char* getRemoteHostOf(unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  if (!r || !r->creation_dialog || !pcTVAL) return nullptr;
  return pcTVAL(r->creation_dialog, 0);
}

unitptr fetch_remote_icon(unitptr icon) {
  if (!isRemoteIcon(icon)) return icon;
  IconRecord* r = ZelIconRecord(icon);
  unitptr remote = r->wrapped;
  ctrl_unit(-31, icon);
  ctrl_unit(-33, icon);
  const char* def_text = r->creation_dialog && pcTVAL ? pcTVAL(r->creation_dialog, 1) : nullptr;
  std::string base = def_text ? def_text : "";
  size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  std::string circuit = base + ".VOK";
  if (TRACE_ON) std::printf("zel8: %d pcDefFile=\"%s\"\n", r->unique_id, def_text ? def_text : "");
  // The definition names a file of the current directory.
  if (base.empty() || base.find('/') != std::string::npos || base.find("..") != std::string::npos ||
      circuit.size() > 199) {
    Report("failure: illegal definition file \"%s\"!\n", def_text ? def_text : "");
    return icon;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelrpc-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back(0);
  std::string dir = ::mkdtemp(buf.data()) ? buf.data() : "";
  std::string data = dir.empty() ? "" : dir + "/" + base + ".vok";
  int fd = data.empty() ? -1 : ::open(data.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  FILE* out = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  if (!out) {
    if (fd >= 0) ::close(fd);
    Report("failure: cannot create tmpfile \"%s\"!\n", data.empty() ? base + ".vok" : data);
    RemoveTransfer(fd >= 0 ? data : "", dir);
    return icon;
  }
  save_unit(out, remote);
  bool written = std::fclose(out) == 0;
  FILE* in = written ? std::fopen(circuit.c_str(), "r") : nullptr;
  if (!in) {
    Report(written ? "failure: cannot find tmpfile \"%s\"!\n" : "failure: cannot create tmpfile \"%s\"!\n",
           written ? circuit : data);
    RemoveTransfer(data, dir);
    return icon;
  }
  // A received circuit loads no new folder library without a yes.
  for (const std::string& folder : NewFolders(in)) {
    std::string q = "  The circuit \"" + Escaped(circuit) + "\" loads the folder \"" + Escaped(folder) +
                    "\" that is not loaded yet. %n  Load it? %n";
    if (!gZelModelHooks.ask_yes_no || !gZelModelHooks.ask_yes_no(q.c_str())) {
      std::fclose(in);
      Report("failure: folders of \"%s\" not loaded!\n", circuit);
      RemoveTransfer(data, dir);
      return icon;
    }
  }
  unitptr selected = guSelectedIcon;
  guSelectedIcon = nullptr;
  if (gZelModelHooks.icon_methods.load) gZelModelHooks.icon_methods.load(in, icon->host);
  std::fclose(in);
  unitptr fresh = guSelectedIcon;
  guSelectedIcon = selected;
  if (!isIconUnit(fresh) || fresh == icon) {
    RemoveTransfer(data, dir);
    return nullptr;
  }
  if (IconRecord* fr = ZelIconRecord(fresh)) fr->flags &= ~ZEL_ICON_SELECTED;
  unitptr local = ZelWrappedUnit(fresh);
  if (local) vok_swap_subset_of_corresponding_pins(remote, local);
  ZelChangeWiresToNewUnit(icon, remote, fresh, local);
  float x = 0, y = 0;
  ZelIconPos(icon, &x, &y);
  ZelSetIconPos(fresh, x, y);
  FILE* back = std::fopen(data.c_str(), "r");
  if (!back) {
    Report("no data-initialization: missing tmpfile \"%s\"!\n", data);
    RemoveTransfer("", dir);
    return fresh;
  }
  // The data section holds the remote unit's own data block.
  if (datasection_of_rpcunit(back) && local) (local->load ? local->load : vok_load_default)(back, local);
  std::fclose(back);
  RemoveTransfer(data, dir);
  ZelRemoveIconWithWires(icon);
  return fresh;
}

void zel_rpc_cleanup(unitptr u) {
  if (!u || is_not_unit(u)) return;
  if (isIconUnit(u) && vok_is_rpc_unit(ZelWrappedUnit(u))) {
    ZelRemoveIconWithWires(u);
    return;
  }
  // Units that are no icons (ROOT, containers' units) are searched as well.
  for (unitptr s = u->first; s;) {
    unitptr next = s->next;
    zel_rpc_cleanup(s);
    s = next;
  }
}

extern "C" {

unitptr _fun1_zelrpc(int, int, VokIconDef_*, unitptr) {
  std::string a1 = TVAL(0) ? TVAL(0) : "", a2 = TVAL(1) ? TVAL(1) : "";
  if (is_not_unit(ROOT)) {
    error_msg(2, "zelrpc", 1, nullptr);
    return nullptr;
  }
  if (!g_client) {
    g_client = rpc_clnt_init(std::getenv(ZEL_RPC_HOST_SETTING));
    if (!g_client) {
      error_msg(1, "zelrpc", 0, "failed to connect to server!\n");
      return nullptr;
    }
  }
  char* args[2] = {a1.data(), a2.data()};
  unitptr u = rpc_unit(g_client, 99, 2, args, ROOT);
  if (!u) {
    error_msg(2, "zelrpc", 0, "failed to create rpc-unit");
    return nullptr;
  }
  label(u, "zelrpc");
  return u;
}

int _fun2_zelrpc(int, int, VokIconDef_*, unitptr unit) {
  for (int k = 0; k < 2; ++k)
    if (float* v = vok_inp_cell(unit, 0, k)) *v = FVAL(k);
  return 1;
}

}  // extern "C"
