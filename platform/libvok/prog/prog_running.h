// The program unit whose program, or whose object's callback, runs in this thread.
#ifndef VOK_PROG_RUNNING_H
#define VOK_PROG_RUNNING_H

struct def_unittype;

namespace vokprog {

void pushRunningUnit(def_unittype* u);
void popRunningUnit();
def_unittype* runningUnit();

struct RunningUnit {
  explicit RunningUnit(def_unittype* u) { pushRunningUnit(u); }
  ~RunningUnit() { popRunningUnit(); }
  RunningUnit(const RunningUnit&) = delete;
  RunningUnit& operator=(const RunningUnit&) = delete;
};

// Unregisters the window callbacks of the objects a program unit made (its
// objects are gone with it).
void dropCallbacksOf(def_unittype* progUnit);

}  // namespace vokprog

#endif
