// Pick callbacks by name: units found from the record's unit, values copied
// into their pins, functions called by name, and the on-screen engine's own
// callback after a pick. No display needed.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "CVokRender.h"
#include "VokPickCB.h"
#include "vok.h"
#include "vtkInteractorStyleVok.h"

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkNew.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gRan;       // names of executed units, in order
std::map<std::string, int> gResult;  // exec result per unit name
std::vector<std::string> gMessages;  // what the runtime reported
int gCalled = 0;

int execRecord(def_unittype* u) {
  gRan.push_back(u->name);
  auto it = gResult.find(u->name);
  return it == gResult.end() ? 0 : it->second;
}

void printer(const char* txt) {
  if (txt) gMessages.push_back(txt);
}

bool reported(const std::string& text) {
  for (const std::string& m : gMessages)
    if (m.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

// Exported by the program, but in no library opened as a folder library.
extern "C" void zeltest_pick_reset() { ++gCalled; }

namespace {

class PickCallback : public ::testing::Test {
 protected:
  void SetUp() override {
    vok_init();
    vok_set_batchmode(1);
    set_vok_errorhandler(printer, nullptr);
    gRan.clear();
    gResult.clear();
    gMessages.clear();
    gCalled = 0;
    top = void_unit(0, 0, ROOT);
    owner = primitive_unit(VOK_HOST, top);
    unit("a", 1);
    unit("b", 1);
    u = unit("u", 3);
    two = primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_INP, VOK_SCALAR, 1, VOK_HOST, top);
    two->exec = execRecord;
    vok_name_unit("two", two);
    text = primitive_unit(VOK_INP, VOK_STRING, 8, VOK_HOST, top);
    text->exec = execRecord;
    vok_name_unit("t", text);
  }
  void TearDown() override {
    remove_unit(top);
    set_vok_errorhandler(nullptr, nullptr);
  }
  def_unittype* unit(const char* name, int pins) {
    def_unittype* x = primitive_unit(VOK_INP, VOK_SCALAR, pins, VOK_HOST, top);
    x->exec = execRecord;
    vok_name_unit(name, x);
    return x;
  }
  void run(const char* callback) {
    auto* rec = static_cast<sVokPickCB_Names_t*>(std::malloc(sizeof(sVokPickCB_Names_t)));
    rec->unit = owner;
    rec->names = strdup(callback);
    VokPickCB_ByName(rec);
    EXPECT_STREQ(rec->names, callback);  // the text is as it was
    Free_VokPickCB_Names(rec);
  }
  float pin(def_unittype* x, int f, int p) { return *f_of_p(x->inp[f]->pins[p]); }

  def_unittype *top = nullptr, *owner = nullptr, *u = nullptr, *two = nullptr, *text = nullptr;
};

TEST_F(PickCallback, ItemsRunInOrderUntilAnExceptionOrContinue) {
  struct Case {
    const char* text;
    std::map<std::string, int> results;
    std::vector<std::string> ran;
  } cases[] = {
      {"a,b", {}, {"a", "b"}},
      {"a,b,", {}, {"a", "b"}},                          // a trailing ',' ends the list
      {"a,,b", {}, {"a"}},                               // so does an empty item
      {"a,b", {{"a", VOK_EXEC_EXCEPTION}}, {"a"}},       // -252 stops b
      {"a,b", {{"a", -255}}, {"a", "b"}},                // other results go on
      {"x,b", {}, {"b"}},                                // an unknown unit is reported, the rest runs
  };
  for (const Case& c : cases) {
    gRan.clear();
    gResult = c.results;
    run(c.text);
    EXPECT_EQ(gRan, c.ran) << c.text;
    vok_clear_exception();
  }
  EXPECT_TRUE(reported("unable to find callback unit \"x\""));
}

TEST_F(PickCallback, ValuesGoIntoTheNamedPin) {
  run("1.5:0:2:u");
  EXPECT_EQ(gRan, (std::vector<std::string>{"u"}));
  EXPECT_FLOAT_EQ(pin(u, 0, 2), 1.5f);
  run("2*3:u");  // a value alone: field 0, pin 0
  EXPECT_FLOAT_EQ(pin(u, 0, 0), 6.0f);
  run("7:1:two");  // a field without pin: pin 0
  EXPECT_FLOAT_EQ(pin(two, 1, 0), 7.0f);
  EXPECT_TRUE(gMessages.empty());

  gRan.clear();
  run("1:3:0:two");  // field 3 of a unit with two input fields
  EXPECT_TRUE(reported("illegal destination pin inp_3[0]"));
  EXPECT_EQ(gRan, (std::vector<std::string>{"two"}));  // still executed
  gMessages.clear();
  run("1:0:5:u");
  EXPECT_TRUE(reported("illegal destination pin inp_0[5]"));
  gMessages.clear();
  run("1:0:0:t");
  EXPECT_TRUE(reported("unable to copy data into callback \nunit \"t\": incompatible input pin_0[0]="));
}

TEST_F(PickCallback, FunctionItemsCallOnlyFunctionsOfLoadedLibraries) {
  ASSERT_TRUE(vok_dlopen(ZEL_CALLBACK_LIB, RTLD_LAZY | RTLD_GLOBAL));
  auto* calls = static_cast<int*>(dlsym(RTLD_DEFAULT, "zeltest_lib_calls"));
  ASSERT_TRUE(calls);
  *calls = 0;
  run("^zeltest_lib_reset(),a");
  EXPECT_EQ(*calls, 1);
  EXPECT_EQ(gRan, (std::vector<std::string>{"a"}));
  // Functions of the process outside those libraries, of their
  // dependencies, and texts that are no identifier are not called.
  for (const char* item : {"zeltest_pick_reset()", "abort()", "zeltest_no_such_function()",
                           "zeltest_lib_reset;x()"}) {
    gMessages.clear();
    run((std::string("^") + item).c_str());
    EXPECT_TRUE(reported((std::string("unable to call function \"") + item + "\"").c_str())) << item;
  }
  EXPECT_EQ(gCalled, 0);
  EXPECT_EQ(*calls, 1);
}

TEST_F(PickCallback, ParsesTheValuePart) {
  struct Case {
    const char* text;
    int parts;
    float value;
    int field, pin;
    const char* rest;
  } cases[] = {
      {"1.5:0:2:u", 3, 1.5f, 0, 2, "u"},
      {"2:u", 1, 2.0f, 0, 0, "u"},
      {"2:1:u", 2, 2.0f, 1, 0, "u"},
      {"(1+1)*2:1:3", 3, 4.0f, 1, 3, ""},
      {"u", 0, 0.0f, -1, 0, "u"},
      // Numbers beyond int saturate (the unit then refuses the pin).
      {"1:21e12:u", 2, 1.0f, 2147483647, 0, "u"},
      {"1:0:-1e30:u", 3, 1.0f, 0, -2147483647 - 1, "u"},
  };
  for (const Case& c : cases) {
    std::string s = c.text;
    char* end = nullptr;
    float value = 0;
    int field = 99, pin = 0;
    EXPECT_EQ(parse_callback_args(s.data(), &end, value, field, pin), c.parts) << c.text;
    EXPECT_STREQ(end, c.rest) << c.text;
    EXPECT_EQ(field, c.field) << c.text;
    if (c.parts > 0) {
      EXPECT_FLOAT_EQ(value, c.value) << c.text;
      EXPECT_EQ(pin, c.pin) << c.text;
    }
  }
}

// A unit that replaces the callback text it runs from.
sVokPickCB_Names_t* gRecord = nullptr;
int execReplace(def_unittype* x) {
  gRan.push_back(x->name);
  std::free(gRecord->names);
  gRecord->names = strdup("b");
  return 0;
}

TEST_F(PickCallback, ACallbackMayReplaceItsOwnText) {
  def_unittype* r = unit("r", 1);
  r->exec = execReplace;
  gRecord = static_cast<sVokPickCB_Names_t*>(std::malloc(sizeof(sVokPickCB_Names_t)));
  gRecord->unit = owner;
  gRecord->names = strdup("r,a");
  VokPickCB_ByName(gRecord);
  EXPECT_EQ(gRan, (std::vector<std::string>{"r", "a"}));
  EXPECT_STREQ(gRecord->names, "b");
  Free_VokPickCB_Names(gRecord);
}

TEST_F(PickCallback, OnScreenEngineRunsItsCallbackAfterAPick) {
  CVokRender e(10, 10);
  e.Unit = owner;
  e.PickCallback = strdup("a,b");
  vtkNew<vtkActor> act;
  int raised = 0;
  vtkNew<vtkCallbackCommand> cmd;
  cmd->SetClientData(&raised);
  cmd->SetCallback([](vtkObject*, unsigned long, void* cd, void*) { ++*static_cast<int*>(cd); });
  act->AddObserver(VOK_PICK_EVENT, cmd);
  e.Picked(nullptr);  // nothing hit: no event, no callback
  EXPECT_TRUE(gRan.empty());
  EXPECT_EQ(raised, 0);
  e.Picked(act);
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(gRan, (std::vector<std::string>{"a", "b"}));
  std::free(e.PickCallback);
  e.PickCallback = strdup("");  // an empty text runs nothing
  e.Picked(act);
  EXPECT_EQ(gRan.size(), 2u);
}

}  // namespace
