// The metrics endpoint under load (not in CI): the program's window on the offscreen platform
// runs cycles on the simulated bench (time-scaled) with its endpoint on a loopback port, in
// phases of 10 s, alternately unscraped and scraped by one client as fast as it can (one
// keep-alive connection, one request at a time). Prints one row per phase: the scheduler's tick
// interval and duration, the cycle time, scrapes per second, resident memory and descriptors
// at the phase's start and end; then each scraped phase against the unscraped one before it.
//
//   bench_metrics_load [--pairs N] [--phase S] [--scale F] [--client-nice N] [--pace MS]
//
// Defaults: 3 pairs of 10 s phases, time scale 10, the client at niceness 19, the endpoint's own
// pace of answers (--pace 0: none). The client shares
// the computer's processors with the program; at the lowest priority it shows what serving
// costs the program rather than what a busy neighbour process costs it.
#include <QApplication>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/MessageBox.h"
#include "app/frmZenkar2.h"
#include "bench/support/ProcFigures.h"
#include "bench/support/SimulatedWindow.h"
#include "metrics/MetricsEndpoint.h"
#include "platform/TermiosPort.h"
#include "sim/SimBench.h"
#include "tests/metrics/HttpClient.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / static_cast<double>(v.size());
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// Every tick of the scheduler's timer: when it began and how long it took.
class TTicks : public QObject {
 public:
  std::vector<double> Intervals, Durations;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Timer) return false;
    const auto t0 = Clock::now();
    watched->event(event);
    Durations.push_back(Ms(Clock::now() - t0));
    if (fLast != Clock::time_point()) Intervals.push_back(Ms(t0 - fLast));
    fLast = t0;
    return true;
  }
  void Reset() {
    Intervals.clear();
    Durations.clear();
    fLast = {};
  }

 private:
  Clock::time_point fLast;
};

// One client asking as fast as it can while on is set, at the given niceness.
void Scrape(uint16_t port, int niceness, const std::atomic<bool>& on,
            std::atomic<uint64_t>& scrapes) {
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), niceness);
  const std::string request = "GET /metrics HTTP/1.1\r\nHost: bench\r\n\r\n";
  while (on) {
    metricstest::TConnection c(port);
    while (on && c.Ok() && c.Send(request)) {
      const std::string reply = c.ReadReply(5000);
      if (metricstest::StatusOf(reply) != 200) break;
      ++scrapes;
    }
  }
}

struct TPhase {
  bool Scraped = false;
  double TickMean = 0, TickMedian = 0, TickDurMean = 0, TickDurP99 = 0;
  double CycleMean = 0, CycleMedian = 0;
  size_t Cycles = 0;
  double ScrapesPerSecond = 0;
  double CpuPercent = 0;  // the whole process, the client included
  benchsupport::TProcFigures Start, End;
};

}  // namespace

int main(int argc, char** argv) {
  int pairs = 3, clientNice = 19;
  TMetricsLimits limits;
  double phaseSeconds = 10, scale = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string s = argv[i];
    if (s == "--pairs") pairs = std::atoi(argv[i + 1]);
    if (s == "--phase") phaseSeconds = std::atof(argv[i + 1]);
    if (s == "--scale") scale = std::atof(argv[i + 1]);
    if (s == "--client-nice") clientNice = std::atoi(argv[i + 1]);
    if (s == "--pace") limits.MinAnswerIntervalMs = std::atoi(argv[i + 1]);
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::SetTimeScale(scale);
  char tmpl[] = "/tmp/bench_metrics.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  benchsupport::TSimulatedWindow sim;
  if (!sim.Open(tmpl)) return 1;
  TFormZenkar2* window = sim.Window.get();
  std::string error;

  TMetricsEndpoint endpoint(limits);
  if (!endpoint.Start(*ParseMetricsAddress(":0", error), error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  window->OnMetrics = [&](const TMetricsSnapshot& s) { endpoint.Publish(s); };
  TTicks ticks;
  window->Timer1->installEventFilter(&ticks);
  std::vector<double> cycles;
  Clock::time_point lastCycle;
  QObject::connect(window, &TFormZenkar2::CyclePresented, window, [&](int) {
    const auto now = Clock::now();
    if (lastCycle != Clock::time_point()) cycles.push_back(Ms(now - lastCycle));
    lastCycle = now;
  });

  std::atomic<bool> on{false};
  std::atomic<uint64_t> scrapes{0};
  std::thread client;
  std::vector<TPhase> phases;
  Clock::time_point phaseStart;
  double phaseCpu = 0;
  auto begin = [&](bool scraped) {
    ticks.Reset();
    cycles.clear();
    lastCycle = {};
    scrapes = 0;
    TPhase p;
    p.Scraped = scraped;
    p.Start = benchsupport::ReadProc();
    phases.push_back(p);
    phaseStart = Clock::now();
    phaseCpu = CpuSeconds();
    if (scraped) {
      on = true;
      client =
          std::thread(Scrape, endpoint.Bound().Port, clientNice, std::cref(on), std::ref(scrapes));
    }
  };
  auto end = [&] {
    TPhase& p = phases.back();
    if (p.Scraped) {
      on = false;
      client.join();
    }
    const double seconds = Ms(Clock::now() - phaseStart) / 1000;
    p.TickMean = Mean(ticks.Intervals);
    p.TickMedian = Quantile(ticks.Intervals, 0.5);
    p.TickDurMean = Mean(ticks.Durations);
    p.TickDurP99 = Quantile(ticks.Durations, 0.99);
    p.CycleMean = Mean(cycles);
    p.CycleMedian = Quantile(cycles, 0.5);
    p.Cycles = cycles.size() + 1;
    p.ScrapesPerSecond = static_cast<double>(scrapes.load()) / seconds;
    p.CpuPercent = 100 * (CpuSeconds() - phaseCpu) / seconds;
    p.End = benchsupport::ReadProc();
  };

  const int phaseMs = static_cast<int>(phaseSeconds * 1000);
  int index = 0;
  QTimer stepper;
  stepper.setInterval(phaseMs);
  QObject::connect(&stepper, &QTimer::timeout, [&] {
    end();
    if (++index == 2 * pairs) {
      stepper.stop();
      window->close();
      return;
    }
    begin(index % 2 == 1);
  });
  // A few cycles first, so that start-up is not measured.
  QTimer::singleShot(0, window, [&] { window->ButtonRunClick(); });
  QTimer::singleShot(3000, window, [&] {
    begin(false);
    stepper.start();
  });
  const int rc = QApplication::exec();

  std::printf(
      "Time scale %g (tick %d ms), phases of %g s, endpoint on 127.0.0.1:%u, client niceness "
      "%d, answers paced at %lld ms\n\n",
      scale, window->Timer1->interval(), phaseSeconds, endpoint.Bound().Port, clientNice,
      static_cast<long long>(limits.MinAnswerIntervalMs));
  std::printf(
      "| Phase | Scrapes/s | Process CPU | Tick interval mean / median ms | Tick work mean / p99 "
      "ms | Cycles | Cycle mean / median ms | RSS MB start / end | Fds start / end |\n"
      "|---|---|---|---|---|---|---|---|---|\n");
  for (const TPhase& p : phases)
    std::printf(
        "| %s | %.0f | %.0f %% | %.3f / %.3f | %.3f / %.3f | %zu | %.1f / %.1f | %.1f / %.1f | %d "
        "/ "
        "%d |\n",
        p.Scraped ? "scraped" : "unscraped", p.ScrapesPerSecond, p.CpuPercent, p.TickMean,
        p.TickMedian, p.TickDurMean, p.TickDurP99, p.Cycles, p.CycleMean, p.CycleMedian,
        p.Start.RssKB / 1024.0, p.End.RssKB / 1024.0, p.Start.Fds, p.End.Fds);
  // Each scraped phase against the unscraped one before it, and the median of the pairs.
  std::vector<double> ratios[4];
  std::printf(
      "\n| Pair | Tick interval mean / median | Cycle time mean / median |\n|---|---|---|\n");
  for (size_t i = 0; i + 1 < phases.size(); i += 2) {
    const TPhase &u = phases[i], &c = phases[i + 1];
    const double r[4] = {c.TickMean / u.TickMean, c.TickMedian / u.TickMedian,
                         c.CycleMean / u.CycleMean, c.CycleMedian / u.CycleMedian};
    for (int k = 0; k < 4; ++k) ratios[k].push_back(100 * (r[k] - 1));
    std::printf("| %zu | %+.2f %% / %+.2f %% | %+.2f %% / %+.2f %% |\n", i / 2 + 1,
                ratios[0].back(), ratios[1].back(), ratios[2].back(), ratios[3].back());
  }
  std::printf("| median | %+.2f %% / %+.2f %% | %+.2f %% / %+.2f %% |\n", Quantile(ratios[0], 0.5),
              Quantile(ratios[1], 0.5), Quantile(ratios[2], 0.5), Quantile(ratios[3], 0.5));
  std::printf("\nRequests answered %llu, connections refused %llu\n",
              static_cast<unsigned long long>(endpoint.Answered()),
              static_cast<unsigned long long>(endpoint.Refused()));
  window->OnMetrics = nullptr;
  sim.Window.reset();
  sim.Bench->Stop();
  std::filesystem::remove_all(tmpl);
  return rc;
}
