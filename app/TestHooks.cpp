/*
 * Turns NAME=N test options into stops and callbacks. Data-file hooks are gathered in a copy of
 * the current set and installed once at the end. The autosave period, the stop-after connection
 * and the dialog observer take effect at once. An unknown name or a bad number returns false
 * before the data-file hooks are installed, and a later hook for the same callback replaces an
 * earlier one.
 */
#include "app/TestHooks.h"

#include <QTimer>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "app/MessageBox.h"
#include "app/frmZenkar2.h"
#include "datafiles/DataFiles.h"

namespace {

[[noreturn]] void PauseForGood(const char* name) {
  std::fprintf(stderr, "test hook: paused %s\n", name);
  std::fflush(stderr);
  for (;;) ::pause();
}

// The thread waits until a child made with vfork ends, a wait in which it runs no signal handler
// (only SIGKILL ends it); the child waits for the program to end.
[[noreturn]] void HangForGood(const char* name) {
  std::fprintf(stderr, "test hook: paused %s\n", name);
  std::fflush(stderr);
  const pid_t parent = ::getpid();
  // vfork suspends this thread until the child ends. The child asks for SIGKILL when its parent
  // goes, and ends at once if the parent is already gone.
  if (::vfork() == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(0);
    for (;;) ::pause();
  }
  for (;;) ::pause();
}

}  // namespace

bool ApplyTestHooks(const std::vector<std::string>& hooksAsked, TFormZenkar2& window,
                    std::string& error) {
  TDataFileHooks hooks = DataFileHooks();
  for (const std::string& hook : hooksAsked) {
    const size_t eq = hook.find('=');
    const std::string name = hook.substr(0, eq);
    int n = 0;
    try {
      // std::stoi reads leading digits, so "3x" gives 3. No '=' or no digits leaves 0, which is
      // refused below.
      n = eq == std::string::npos ? 0 : std::stoi(hook.substr(eq + 1));
    } catch (...) {
      n = 0;
    }
    if (n < 1) {
      error = "a whole number of 1 or more after '=' in '" + hook + "'";
      return false;
    }
    if (name == "autosave-every") {
      window.SetAutosavePeriod(n);
    } else if (name == "pause-in-autosave") {
      hooks.AfterRow = [n, seen = 0](int row, int firstRow, int rows) mutable {
        // Only autosaves of 2 rows or more count, each once at its first row; rows 100 with
        // firstRow 99 is skipped.
        if (rows - firstRow < 2 || row != firstRow) return;
        if (++seen == n) PauseForGood("in-autosave");
      };
    } else if (name == "hang-in-autosave") {
      hooks.AfterRow = [n, seen = 0](int row, int firstRow, int rows) mutable {
        if (rows - firstRow < 2 || row != firstRow) return;
        if (++seen == n) HangForGood("in-autosave");
      };
    } else if (name == "pause-after-autosave") {
      hooks.AfterAutosave = [n, seen = 0]() mutable {
        if (++seen == n) PauseForGood("after-autosave");
      };
    } else if (name == "stop-after") {
      QObject::connect(&window, &TFormZenkar2::CyclePresented, &window, [&window, n](int cycle) {
        // The stop is deferred so that it runs after the code that emitted CyclePresented has
        // returned.
        if (cycle == n) QTimer::singleShot(0, &window, [&window] { window.ButtonStopClick(); });
      });
    } else if (name == "report-dialogs") {
      SetDialogObserver([](const std::string& text) {
        std::fprintf(stderr, "test hook: dialog: %s\n", text.c_str());
        std::fflush(stderr);
      });
    } else {
      error = "no test hook named '" + name + "'";
      return false;
    }
  }
  SetDataFileHooks(hooks);
  return true;
}
