// Finished runs read back: a week of cycles (350,000 rows in 168 hour files, as the autosave
// writes them) and one 1,000,000-row "Save all" file, with sensor and pump readings whose
// noise spans several pixels and a temperature every 20th row.
//
//   bench_review [--runs N] [--dir DIR] [--program PATH]
//
// Prints, each as the median and the range of N runs (default 5):
// - reading alone (ReadDataFiles in this process, file cache warm), MB/s;
// - the program from a cold start: zenkar-pro --headless --open ... --screenshot, wall time and
//   the process's peak resident memory; and --export-csv of the same files;
// - memory while open: the resident memory a review window adds once read and painted, per row
//   (the seven vectors are 56 bytes a row).
// The files are made once in DIR (default /tmp/zk_review_bench) and kept for the next run.
#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/MessageBox.h"
#include "app/ReviewWindow.h"
#include "chart/data/RtVectors.h"
#include "datafiles/DataFiles.h"
#include "datafiles/DataReader.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct TRows {
  TRtDoubleVector time, seconds, sensor, setpoint, pumpV, pumpI, temperature;
  TDataColumns Columns() const {
    return {&time, &seconds, &sensor, &setpoint, &pumpV, &pumpI, &temperature};
  }
};

// Cycle-like rows every 604800 / rows seconds from Monday 9:00 on, added up to row end.
class TRunMaker {
 public:
  explicit TRunMaker(int rows) : fStep(604800.0 / rows) {}
  void AddUpTo(TRows& r, int end) {
    const TDateTime start = EncodeDateTime(2026, 12, 7, 9, 0, 0);
    for (int i = r.time.Count(); i < end; ++i) {
      const double s = i * fStep + 0.05 * fNoise(fRng);
      r.time.Add(start + s / 86400);
      r.seconds.Add(s);
      // A slow drift, a daily swing and noise of several pixels on a graph 400 pixels high.
      const double day = std::sin(s / 86400 * 2 * M_PI);
      r.sensor.Add(0.025 + 2e-4 * day + 3e-5 * fNoise(fRng));
      r.setpoint.Add(0.025);
      r.pumpV.Add(-0.31 + 0.02 * day + 2e-3 * fNoise(fRng));
      r.pumpI.Add(1.2e-4 + 2e-5 * day + 1e-6 * s / 604800 + 4e-7 * fNoise(fRng));
      r.temperature.Add(i % 20 == 0 ? 700 + 0.5 * day + 0.1 * fNoise(fRng) : 0);
      if (i % 20 != 0) r.temperature.AddOutlier(i);
    }
  }
  double Step() const { return fStep; }

 private:
  double fStep;
  std::mt19937_64 fRng{11};
  std::normal_distribution<double> fNoise{0, 1};
};

// 168 hour files of 350,000 rows, written hour by hour as the autosave does.
void MakeWeek(const std::string& base) {
  TRows r;
  TRunMaker maker(350000);
  int saved = 0;
  for (int hour = 0; hour < 168; ++hour) {
    maker.AddUpTo(r, int(std::min(350000.0, (hour + 1) * 3600 / maker.Step())));
    const TDateTime now = EncodeDateTime(2026, 12, 7, 9, 59, 0) + hour / 24.0;
    if (!Autosave(base, r.Columns(), saved, now, {}).ok) std::fprintf(stderr, "autosave failed\n");
  }
}

void MakeSaveAll(const std::string& base) {
  TRows r;
  TRunMaker maker(1000000);
  maker.AddUpTo(r, 1000000);
  if (!SaveAll(base, r.Columns(), EncodeDateTime(2026, 12, 14, 9, 0, 0), {}).ok)
    std::fprintf(stderr, "save all failed\n");
}

int64_t Bytes(const std::vector<std::string>& files) {
  int64_t n = 0;
  for (const std::string& f : files) n += int64_t(fs::file_size(f));
  return n;
}

struct TSpread {
  double median, lo, hi;
};

TSpread Spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

// Wall seconds and peak resident memory (MB) of one run of the program.
bool RunProgram(const std::string& program, const std::vector<std::string>& args, double& seconds,
                double& peakMb) {
  std::vector<char*> argv;
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto t0 = Clock::now();
  pid_t pid = 0;
  const int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return false;
  int status = 0;
  struct rusage ru {};
  if (wait4(pid, &status, 0, &ru) != pid) return false;
  seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  peakMb = double(ru.ru_maxrss) / 1024;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Bytes the allocator has handed out and not taken back.
double AllocatedMb() {
  const struct mallinfo2 m = mallinfo2();
  return double(m.uordblks + m.hblkhd) / (1024 * 1024);
}

double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

void Row(const char* what, const TSpread& s, const char* unit, const std::string& extra = {}) {
  std::printf("| %s | %.3g %s (%.3g to %.3g) | %s |\n", what, s.median, unit, s.lo, s.hi,
              extra.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string dir = "/tmp/zk_review_bench";
  std::string program = ZK_PROGRAM_PATH;
  bool readOnly = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--read-only") readOnly = true;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string o = argv[i];
    if (o == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (o == "--dir") dir = argv[i + 1];
    if (o == "--program") program = argv[i + 1];
  }
  SetFormatSettings(TFormatSettings::FromLocale("C"));
  const std::string week = dir + "/week", saveAll = dir + "/saveall";
  if (!fs::exists(week + "/Userdata/Autosave")) {
    fs::create_directories(week);
    MakeWeek(week);
  }
  if (!fs::exists(saveAll + "/Userdata")) {
    fs::create_directories(saveAll);
    MakeSaveAll(saveAll);
  }
  std::vector<std::string> saveAllFiles;
  for (const auto& e : fs::directory_iterator(saveAll + "/Userdata"))
    if (e.is_regular_file()) saveAllFiles.push_back(e.path().string());
  struct TCase {
    const char* name;
    std::vector<std::string> paths;
  };
  const TCase cases[] = {{"week, 168 hour files", {week + "/Userdata/Autosave"}},
                         {"Save all, 1,000,000 rows", saveAllFiles}};

  std::printf("| Run | median (range of %d) | |\n|---|---|---|\n", runs);
  for (const TCase& c : cases) {
    std::vector<std::string> files;
    std::string error;
    ListDataFiles(c.paths, files, error);
    const double mb = double(Bytes(files)) / 1e6;
    std::vector<double> rate, cpuRate;
    size_t rows = 0;
    for (int k = 0; k < runs; ++k) {
      const auto t0 = Clock::now();
      const double c0 = CpuSeconds();
      const TDataRead read = ReadDataFiles(c.paths);
      cpuRate.push_back(mb / (CpuSeconds() - c0));
      rate.push_back(mb / std::chrono::duration<double>(Clock::now() - t0).count());
      rows = read.Rows.Count();
    }
    const TSpread cpu = Spread(cpuRate);
    char cpuText[96];
    std::snprintf(cpuText, sizeof cpuText, "%.0f MB/s of CPU time (%.0f to %.0f), ", cpu.median,
                  cpu.lo, cpu.hi);
    Row((std::string("Reading alone, ") + c.name).c_str(), Spread(rate), "MB/s",
        cpuText + std::to_string(rows) + " rows, " + std::to_string(int(mb)) + " MB");
    if (readOnly) continue;

    std::vector<double> wall, peak, csvWall;
    for (int k = 0; k < runs; ++k) {
      double s = 0, p = 0;
      std::vector<std::string> args = {"--headless", "--open"};
      args.insert(args.end(), c.paths.begin(), c.paths.end());
      args.insert(args.end(), {"--screenshot", dir + "/shot.png"});
      if (!RunProgram(program, args, s, p)) std::fprintf(stderr, "screenshot run failed\n");
      wall.push_back(s);
      peak.push_back(p);
      args = {"--open"};
      args.insert(args.end(), c.paths.begin(), c.paths.end());
      args.insert(args.end(), {"--export-csv", dir + "/out.csv"});
      if (!RunProgram(program, args, s, p)) std::fprintf(stderr, "export run failed\n");
      csvWall.push_back(s);
    }
    const TSpread p = Spread(peak);
    char peakText[64];
    std::snprintf(peakText, sizeof peakText, "peak resident %.0f MB", p.median);
    Row((std::string("Cold start, --screenshot, ") + c.name).c_str(), Spread(wall), "s", peakText);
    Row((std::string("Cold start, --export-csv, ") + c.name).c_str(), Spread(csvWall), "s");
  }

  if (readOnly) return 0;
  // Memory while open: a review window of each case, read, laid out and painted.
  int qargc = 1;
  char name[] = "bench_review";
  char* qargv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(qargc, qargv);
  SetMessageBoxHandler([](const std::string&) {});
  {
    // The toolkit's own first-window costs (fonts, styles) left out of the figures below.
    TFormReview warm({week + "/Userdata/Autosave/2026-12-07_09.txt"});
    warm.show();
    warm.Open();
    while (warm.Reading()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    warm.PrepareForPicture();
    (void)warm.grab();
  }
  for (const TCase& c : cases) {
    const double before = ResidentMb(), allocatedBefore = AllocatedMb();
    auto* w = new TFormReview(c.paths);
    w->show();
    const auto t0 = Clock::now();
    // The longest the main thread's event loop waits while the files are read.
    double stall = 0;
    auto last = Clock::now();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const auto now = Clock::now();
      stall = std::max(stall, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    });
    tick.start(2);
    w->Open();
    while (w->Reading()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    tick.stop();
    stall = std::max(stall, std::chrono::duration<double, std::milli>(Clock::now() - last).count());
    const auto t1 = Clock::now();
    const double read = ResidentMb(), allocatedRead = AllocatedMb();
    w->PrepareForPicture();
    const auto t2 = Clock::now();
    (void)w->grab();
    const auto t3 = Clock::now();
    QApplication::processEvents();
    const double after = ResidentMb(), allocatedAfter = AllocatedMb();
    const double perRow = (after - before) * 1024 * 1024 / w->Rows();
    std::printf("| Memory while open, %s | %.0f MB for %d rows | %.0f bytes a row (limit 112) |\n",
                c.name, after - before, w->Rows(), perRow);
    const auto ms = [](auto a, auto b) {
      return std::chrono::duration<double, std::milli>(b - a).count();
    };
    std::printf(
        "| In the window, %s | read %.0f ms (longest main-thread pause %.0f ms), layout %.0f ms, "
        "paint %.0f ms | resident after reading %.0f MB; allocated after reading %.0f MB, after "
        "painting %.0f MB |\n",
        c.name, ms(t0, t1), stall, ms(t1, t2), ms(t2, t3), read - before,
        allocatedRead - allocatedBefore, allocatedAfter - allocatedBefore);
    delete w;
  }
  return 0;
}
