// The process's own figures from /proc: resident memory, open descriptors, threads.
#pragma once

#include <dirent.h>

#include <fstream>
#include <string>

namespace benchsupport {

struct TProcFigures {
  long RssKB = 0;
  int Fds = 0;
  int Threads = 0;
};

inline TProcFigures ReadProc() {
  TProcFigures f;
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") status >> f.RssKB;
    if (key == "Threads:") status >> f.Threads;
  }
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) f.Fds += e->d_name[0] != '.';
    closedir(d);
    f.Fds -= 1;  // the listing's own descriptor
  }
  return f;
}

}  // namespace benchsupport
