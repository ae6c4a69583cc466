// Hidden test options (--test-hook NAME=N, repeatable), for the tests that kill the program:
//   autosave-every=N          autosave every N cycles instead of 100
//   pause-in-autosave=K       stop for good in the K-th autosave of 2 rows or more, once its
//                             first row is in the file
//   pause-after-autosave=K    stop for good once the K-th autosave is durable, before the
//                             journal is emptied
//   hang-in-autosave=K        as pause-in-autosave, but in a wait that no signal interrupts
//                             (as a write to a network file system whose server is gone)
//   report-dialogs=1          print "test hook: dialog: <text>" on standard error as each
//                             message box, question or folder chooser opens
//   stop-after=N              press Stop once the N-th cycle is presented
// A stop prints "test hook: paused <name>" on standard error and waits to be killed.
#pragma once

#include <string>
#include <vector>

class TFormZenkar2;

// False with error for a hook it does not know.
bool ApplyTestHooks(const std::vector<std::string>& hooksAsked, TFormZenkar2& window,
                    std::string& error);
