// Programs started as the user "nobody", for tests that run as root (who may write any folder)
// and need a folder the program may not write.
#pragma once

#include <QProcess>

#include <grp.h>
#include <unistd.h>

namespace testsupport {

inline constexpr uid_t kNobody = 65534;

// p starts as "nobody" when this process is root, as this user otherwise.
inline void StartAsNobody(QProcess& p) {
  if (::geteuid() != 0) return;
  p.setChildProcessModifier([] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
      ::_exit(99);
  });
}

// Whether a read-only folder holds against the programs a test starts: not root, or root that
// can start them as "nobody" (not in every container).
inline bool ReadOnlyFoldersHold() {
  if (::geteuid() != 0) return true;
  QProcess p;
  StartAsNobody(p);
  p.start("/bin/true", {});
  return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace testsupport
