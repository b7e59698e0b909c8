// Remote icons against the server library on 127.0.0.1 in this process: a
// zelrpc unit runs there, reverting gives a local icon with the remote
// unit's data, position and wires, and the cleanup at exit.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "folders/remote.h"
#include "model/dialog_entries.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/wires.h"
#include "shell/circuit_file.h"
#include "shell/dialogs.h"
#include "zel_test_util.h"

namespace {

const char* const kCreate = " arg1 %20t %n arg2 %20t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char* const kParams = " val0 %0:100:1f %n val1 %0:100:1f %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

unitptr g_served = nullptr;  // the server's root: units are looked up below it
int (*g_clients)() = nullptr;

// The server's unit "x": out k = 2 in k + 1.
int exec_twice(unitptr u) {
  for (int k = 0; k < 2; ++k) *vok_out_cell(u, 0, k) = 2 * *vok_inp_cell(u, 0, k) + 1;
  return 0;
}

class Remote : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zt::LoadTestFolder();
    dir = zt::TempDir("remote");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::string secret = dir + "/secret";
    zt::WriteFile(secret, "0123456789abcdef0123456789abcdef\n");
    chmod(secret.c_str(), 0600);
    setenv("VOKSERVER_SECRET", secret.c_str(), 1);
    mkdir((dir + "/tmp").c_str(), 0700);
    setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    g_served = void_unit(0, 0, ROOT);
    char* desc[1] = {const_cast<char*>("s2")};
    unitptr x = primitive_unit3(1, desc, 1, desc, g_served);
    x->exec = exec_twice;
    vok_name_unit("x", x);
    __gpcVokServerName = const_cast<char*>("0");
    __gpuVokServerRoot = &g_served;
    server = dlopen(VOKSERVER_PATH, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(server, nullptr) << dlerror();
    ASSERT_EQ(__gpcVokServerError, nullptr);
    auto port = reinterpret_cast<int (*)()>(dlsym(server, "vokserver_port"));
    g_clients = reinterpret_cast<int (*)()>(dlsym(server, "vokserver_clients"));
    ASSERT_TRUE(port && g_clients);
    setenv(ZEL_RPC_HOST_SETTING, ("127.0.0.1:" + std::to_string(port())).c_str(), 1);
  }
  static void TearDownTestSuite() {
    if (server) dlclose(server);
    server = nullptr;
    __gpuVokServerRoot = nullptr;
  }
  void SetUp() override {
    zt::CaptureMessages();
    host = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  }
  void TearDown() override {
    zt::ReleaseMessages();
    RemoveUnit(host);
  }
  // A remote icon in the container made as the zelrpc icon makes it.
  unitptr RemoteIcon(const char* def, float v0, float v1, int x = 300, int y = 200) {
    unitptr create = makeQueryWdw("Create_Unit", kCreate, 0);
    vok_script_answer("Create_Unit*", (std::string("0=\"127.0.0.1\" 1=\"") + def + "\" Ok").c_str());
    ZelDialogToCreateIcon1(create, 0);
    ZelSetDialogWindow(create);
    unitptr u = _fun1_zelrpc(0, 0, nullptr, host);
    ZelSetDialogWindow(nullptr);
    if (!u) {
      remove_unit(create);
      return nullptr;
    }
    unitptr params = makeQueryWdw("Parameters", kParams, 0);
    vok_script_answer("Parameters*", ("0=" + std::to_string(v0) + " 1=" + std::to_string(v1) + " Ok").c_str());
    ZelDialogToCreateIcon1(params, 0);
    ZelSetDialogWindow(params);
    EXPECT_EQ(_fun2_zelrpc(0, 0, nullptr, u), 1);
    ZelSetDialogWindow(nullptr);
    remove_unit(params);
    unitptr icon = icon_unit(x, y, nullptr, nullptr, nullptr, u, host);
    ZelIconRecord(icon)->creation_dialog = create;
    return icon;
  }
  // The circuit file of a local "pins" icon (one field of two scalars each way).
  void WriteCircuit(const std::string& file) {
    vok_script_answer("Create_Unit*", "0=1 1=1 2=2 3=2 4=0 5=0 Ok");
    unitptr icon = icon_unit(10, 10, "pins", nullptr, nullptr, nullptr, host);
    ASSERT_NE(icon, nullptr);
    FILE* fp = std::fopen(file.c_str(), "w");
    save_icon_unit(fp, icon);
    std::fclose(fp);
    RemoveUnit(icon);
  }
  static int Icons(unitptr u) { return NumSubiconsOf(u); }
  // No transfer directory or file is left behind.
  static bool TransfersGone() {
    DIR* d = opendir((dir + "/tmp").c_str());
    int n = 0;
    while (dirent* e = d ? readdir(d) : nullptr) n += e->d_name[0] != '.';
    if (d) closedir(d);
    return n == 0;
  }

  static std::string dir;
  static void* server;
  unitptr host = nullptr;
};
std::string Remote::dir;
void* Remote::server = nullptr;

TEST_F(Remote, WithoutServerSettingNoUnitAndTheNextIconTriesAgain) {
  std::string saved = std::getenv(ZEL_RPC_HOST_SETTING);
  unsetenv(ZEL_RPC_HOST_SETTING);
  EXPECT_EQ(RemoteIcon("x.VOK", 1, 2), nullptr);
  EXPECT_TRUE(zt::Said("failed to connect to server!"));
  EXPECT_EQ(g_clients(), 0);
  setenv(ZEL_RPC_HOST_SETTING, saved.c_str(), 1);
  EXPECT_NE(RemoteIcon("x.VOK", 1, 2), nullptr);
  EXPECT_NE(RemoteIcon("x.VOK", 1, 2), nullptr);
  EXPECT_EQ(g_clients(), 1);
}

TEST_F(Remote, UnitRunsOnTheServerThroughOneClient) {
  int before = g_clients();
  unitptr a = RemoteIcon("x.VOK", 3, 4);
  unitptr b = RemoteIcon("dir/x.v1.VOK", 0.5f, -1);  // the server's name: x.v1 without its suffix...
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  unitptr u = ZelWrappedUnit(a);
  EXPECT_TRUE(isRemoteIcon(a));
  EXPECT_FALSE(isRemoteIcon(host));
  EXPECT_FALSE(isRemoteIcon(nullptr));
  EXPECT_STREQ(getRemoteHostOf(a), "127.0.0.1");
  EXPECT_EQ(exec_unit(u), 0);
  EXPECT_FLOAT_EQ(*vok_out_cell(u, 0, 0), 7);
  EXPECT_FLOAT_EQ(*vok_out_cell(u, 0, 1), 9);
  // ... which the server does not have: an exception of the unit.
  EXPECT_EQ(exec_unit(ZelWrappedUnit(b)), VOK_EXEC_EXCEPTION);
  EXPECT_NE(std::string(vok_errtext()).find("ERR no such unit"), std::string::npos);
  vok_clear_exception();
  EXPECT_EQ(exec_unit(u), 0);
  // The icons use the one connection of this run.
  EXPECT_EQ(g_clients(), before);
}

TEST_F(Remote, RefusedServerAndNames) {
  std::string saved = std::getenv(ZEL_RPC_HOST_SETTING);
  // Another client with a wrong secret is refused at once.
  std::string bad = dir + "/bad";
  zt::WriteFile(bad, "wrong-secret-of-twenty\n");
  chmod(bad.c_str(), 0600);
  setenv("VOKSERVER_SECRET", bad.c_str(), 1);
  EXPECT_EQ(rpc_clnt_init(saved.c_str()), nullptr);
  setenv("VOKSERVER_SECRET", (dir + "/secret").c_str(), 1);
  EXPECT_EQ(rpc_clnt_init("127.0.0.1"), nullptr);
  EXPECT_EQ(rpc_clnt_init(nullptr), nullptr);
  void* c = rpc_clnt_init(saved.c_str());
  ASSERT_NE(c, nullptr);
  const char* names[][2] = {{"h", "two words.VOK"}, {"h", ".VOK"}, {"h", ""}};
  for (auto& n : names) EXPECT_EQ(rpc_unit(c, 99, 2, const_cast<char**>(n), ROOT), nullptr) << n[1];
  const char* ok[2] = {"h", "x.VOK"};
  EXPECT_EQ(rpc_unit(c, 7, 2, const_cast<char**>(ok), ROOT), nullptr);
  unitptr u = rpc_unit(c, 99, 2, const_cast<char**>(ok), ROOT);
  ASSERT_NE(u, nullptr);
  EXPECT_TRUE(vok_is_rpc_unit(u));
  remove_unit(u);
  rpc_clnt_destroy(c);
}

TEST_F(Remote, RevertGivesALocalIconWithDataPositionAndWires) {
  WriteCircuit("x.VOK");
  unitptr remote = RemoteIcon("x.VOK", 3, 4, 320, 240);
  ASSERT_NE(remote, nullptr);
  vok_script_answer("Create_Unit*", "0=1 1=1 2=2 3=2 4=0 5=0 Ok");
  unitptr source = icon_unit(100, 100, "pins", nullptr, nullptr, nullptr, host);
  ASSERT_NE(source, nullptr);
  unitptr wire = wire_unit(source, remote, ZelWrappedUnit(source)->out[0], ZelWrappedUnit(remote)->inp[0], 0, 2, host);
  ASSERT_NE(wire, nullptr);
  *vok_out_cell(ZelWrappedUnit(source), 0, 0) = 5;
  *vok_out_cell(ZelWrappedUnit(source), 0, 1) = 6;
  ASSERT_EQ(exec_unit(ZelWrappedUnit(remote)), 0);  // 11 and 13 from the server
  unitptr selected = guSelectedIcon;
  unitptr local = fetch_remote_icon(remote);
  ASSERT_NE(local, nullptr);
  ASSERT_NE(local, remote);
  EXPECT_FALSE(isRemoteIcon(local));
  EXPECT_EQ(guSelectedIcon, selected);
  EXPECT_FALSE(ZelIconRecord(local)->flags & ZEL_ICON_SELECTED);
  float x = 0, y = 0;
  ZelIconPos(local, &x, &y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
  unitptr w = ZelWrappedUnit(local);
  EXPECT_FLOAT_EQ(*vok_out_cell(w, 0, 0), 11);
  EXPECT_FLOAT_EQ(*vok_out_cell(w, 0, 1), 13);
  // The inputs are fed by the source as before.
  EXPECT_FLOAT_EQ(*vok_inp_cell(w, 0, 1), 6);
  // The old icon is gone, the wire now ends at the new one.
  EXPECT_EQ(Icons(host), 2);
  bool found = false;
  for (unitptr s = host->first; s; s = s->next)
    if (isWireUnit(s)) found = ZelWireConnectedToIcon(s, local) && ZelWireRecord(s)->source == source;
  EXPECT_TRUE(found);
  // The circuit file is the user's and stays; no transfer file is left.
  EXPECT_EQ(access("x.VOK", F_OK), 0);
  EXPECT_NE(access("x.vok", F_OK), 0);
  EXPECT_TRUE(TransfersGone());
}

TEST_F(Remote, RevertFailures) {
  // A missing circuit leaves the remote icon and reports.
  unitptr remote = RemoteIcon("missing.VOK", 1, 2);
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(fetch_remote_icon(remote), remote);
  EXPECT_TRUE(zt::Said("cannot find tmpfile \"missing.VOK\""));
  EXPECT_EQ(Icons(host), 1);
  // Definition texts reaching outside the current directory are refused.
  for (const char* def : {"../x.VOK", "sub/x.VOK", "/tmp/x.VOK"}) {
    zt::ClearMessages();
    unitptr r = RemoteIcon(def, 1, 2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(fetch_remote_icon(r), r) << def;
    EXPECT_TRUE(zt::Said("illegal definition file")) << def;
  }
  // A circuit that gives no icon: none, the remote icon stays.
  zt::WriteFile("empty.VOK", "# nothing\n");
  unitptr e = RemoteIcon("empty.VOK", 1, 2);
  EXPECT_EQ(fetch_remote_icon(e), nullptr);
  EXPECT_TRUE(isRemoteIcon(e));
  // A circuit loading a folder not loaded yet asks first; no stops it.
  zt::WriteFile("lib.VOK", "{folders}\n  +evil  /nonexistent/zel_evil.so\n{end}\n");
  unitptr l = RemoteIcon("lib.VOK", 1, 2);
  auto saved = gZelModelHooks.ask_yes_no;
  gZelModelHooks.ask_yes_no = [](const char*) { return 0; };
  EXPECT_EQ(fetch_remote_icon(l), l);
  gZelModelHooks.ask_yes_no = saved;
  EXPECT_TRUE(zt::Said("folders of \"lib.VOK\" not loaded"));
  EXPECT_TRUE(TransfersGone());
  // A plain icon is returned as it is.
  EXPECT_EQ(fetch_remote_icon(host), host);
}

TEST_F(Remote, CleanupRemovesRemoteIconsInsideContainers) {
  unitptr inner = zt::MakeContainerIcon(host, nullptr, {});
  unitptr keep = zt::MakeContainerIcon(inner, nullptr, {});
  std::swap(host, inner);
  unitptr r1 = RemoteIcon("x.VOK", 1, 2);
  std::swap(host, inner);
  unitptr r2 = RemoteIcon("x.VOK", 1, 2);
  ASSERT_TRUE(r1 && r2);
  EXPECT_EQ(Icons(inner), 2);
  EXPECT_EQ(Icons(host), 2);
  zel_rpc_cleanup(ROOT);
  EXPECT_EQ(Icons(inner), 1);  // the container stays
  EXPECT_EQ(Icons(host), 1);
  EXPECT_TRUE(isIconUnit(keep));
}

}  // namespace
