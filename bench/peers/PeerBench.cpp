// Our graph control against QCustomPlot 2.1 on the same dense, noisy signal, one 1200 x 400 graph
// each, offscreen, antialiased: x = i / 1000, y = sin(2 pi 8 i / N) + a mean-reverting random walk
// (w <- 0.9995 w + 0.02 g) + 0.05 g white noise (g standard normal), y fixed at -3 .. 3 (a sample
// moves about 3 px; a half pixel column spans about 40 px). Our full frame paints through the pixel
// grid device, as the widget does; ratio 2 cases paint images of twice the pixels. Every case runs
// both programs in the same run, alternating frame by frame (the one going first alternates too),
// so load from other work on the machine falls on both alike; medians and quartiles of wall and
// thread CPU time per frame.
//
//   bench_peers [--reps N] [--case NAME] [--png DIR]   the table of every case
//   bench_peers --only ours|peer ...                   one side only (for a profiler)
//   bench_peers --memory ours|peer N                   peak resident growth per point of one
//                                                      program (run as a child of the table run)
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <qcustomplot.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chart/draw/RtPixelGrid.h"
#include "chart/graph/RtGraph2D.h"
#include "chart/series/RtSeries.h"

namespace {

constexpr int kW = 1200, kH = 400;
constexpr int kChunk = 1 << 16;
const QColor kBlue(0, 0, 255);

// The signal, generated in chunks so that no copy of all of it stands beside the programs' own.
class TSignal {
 public:
  explicit TSignal(int N) : fN(N) {}
  void Next(double& X, double& Y) {
    const double g1 = fNormal(fGen), g2 = fNormal(fGen);
    fWalk = 0.9995 * fWalk + 0.02 * g1;
    X = fI / 1000.0;
    Y = std::sin(2 * M_PI * 8 * double(fI) / fN) + fWalk + 0.05 * g2;
    ++fI;
  }
  // Calls Chunk(xs, ys) for consecutive pieces of the first N samples.
  template <typename F>
  void Feed(F&& Chunk) {
    std::vector<double> xs, ys;
    xs.reserve(kChunk);
    ys.reserve(kChunk);
    while (fI < fN) {
      xs.clear();
      ys.clear();
      for (int k = 0; k < kChunk && fI < fN; ++k) {
        double x, y;
        Next(x, y);
        xs.push_back(x);
        ys.push_back(y);
      }
      Chunk(xs, ys);
    }
  }

 private:
  int fN;
  int fI = 0;
  double fWalk = 0;
  std::mt19937_64 fGen{20261211};
  std::normal_distribution<double> fNormal;
};

struct TCase {
  const char* Name;
  int N;
  float Width;
  bool Symbols;
  bool Append;
  qreal Dpr = 1;
};

const TCase kCases[] = {
    {"100,000 points, 1 px line, full frame", 100000, 1, false, false},
    {"1,000,000 points, 1 px line, full frame", 1000000, 1, false, false},
    {"5,000,000 points, 1 px line", 5000000, 1, false, false},
    {"1,000,000 points, 2 px line", 1000000, 2, false, false},
    {"5,000,000 points, 2 px line", 5000000, 2, false, false},
    {"1,000,000 points, 2 px line, 8 px square symbols", 1000000, 2, true, false},
    {"1,000,000 points, append one and repaint, 1 px", 1000000, 1, false, true},
    {"100,000 points, 1 px line, ratio 2", 100000, 1, false, false, 2},
    {"1,000,000 points, 1 px line, ratio 2", 1000000, 1, false, false, 2},
    {"5,000,000 points, 1 px line, ratio 2", 5000000, 1, false, false, 2},
    {"1,000,000 points, 2 px line, 8 px square symbols, ratio 2", 1000000, 2, true, false, 2},
    {"50,000,000 points, 1 px line", 50000000, 1, false, false},
    {"50,000,000 points, 1 px line, ratio 2", 50000000, 1, false, false, 2},
};

// ---- our graph control

struct TOurs {
  TRtGraph2D Graph;
  TRtAxis X, Y;
  TRtDoubleVector VX, VY;
  std::unique_ptr<TRtSeries> Series;
  QImage Img;

  TOurs(const TCase& C, TSignal& S)
      : Img(int(kW * C.Dpr), int(kH * C.Dpr), QImage::Format_ARGB32_Premultiplied) {
    Img.setDevicePixelRatio(C.Dpr);
    Graph.resize(kW, kH);
    Graph.SetSmoothingMode(TRtSmoothingMode::AntiAlias);
    X.SetGraph(&Graph);
    Y.SetGraph(&Graph);
    Y.SetPosition(TRtAxis::TRtAxisPosition::Left);
    Y.SetStartEnd(TRtAxis::TRtAxisEnd::Fixed);
    Y.SetStopEnd(TRtAxis::TRtAxisEnd::Fixed);
    Y.SetEndRounding(TRtAxis::TRtAxisEndRounding::RndNothing);
    Y.SetStart(-3);
    Y.SetStop(3);
    X.SetCaption("x");
    Y.SetCaption("y");
    S.Feed([this](const std::vector<double>& xs, const std::vector<double>& ys) {
      VX.AddRange(std::span<const double>(xs));
      VY.AddRange(std::span<const double>(ys));
    });
    if (C.Symbols)
      Series = std::make_unique<TRtPointSeries>();
    else
      Series = std::make_unique<TRtLineSeries>();
    Series->Line()->SetColor(0xFF0000FF);
    Series->Line()->SetWidth(C.Width);
    if (C.Symbols) {
      Series->PointSymbol()->SetPointSymbol(TRtPointSymbol::Square);
      Series->PointSymbol()->SetSize(8);
      Series->PointSymbol()->SetFillColor(0xFF0000FF);
      Series->PointSymbol()->SetBorderColor(0xFF0000FF);
    }
    Series->SetXAxis(&X);
    Series->SetYAxis(&Y);
    Series->SetXData(&VX);
    Series->SetYData(&VY);
    Graph.PollingTimer()->stop();
    Graph.render(&Img);
  }
  // Everything drawn afresh from the data, as after a zoom, a pan or a resize, through the pixel
  // grid as the widget paints.
  void FullFrame() {
    Graph.SeriesModified();
    Img.fill(Qt::white);
    TRtPixelGridDevice grid(Img);
    QPainter p(&grid);
    Graph.PaintGr(p);
  }
  // One sample appended as a control cycle does, the polling step, and the widget's own paint.
  void AppendFrame(double x, double y) {
    Graph.BeginUpdate();
    VX.Add(x);
    VY.Add(y);
    Graph.EndUpdate();
    Graph.PollingStep();
    Graph.render(&Img);
  }
  QImage Picture() {
    FullFrame();
    return Img;
  }
};

// ---- QCustomPlot, default adaptive sampling

struct TPeer {
  QCustomPlot Plot;
  QCPGraph* G;

  TPeer(const TCase& C, TSignal& S) {
    Plot.resize(kW, kH);
    Plot.setBufferDevicePixelRatio(C.Dpr);
    G = Plot.addGraph();
    G->setPen(QPen(kBlue, C.Width));
    G->setAntialiased(true);
    G->setAntialiasedScatters(true);
    if (C.Symbols)
      G->setScatterStyle(
          QCPScatterStyle(QCPScatterStyle::ssSquare, QPen(kBlue, 1), QBrush(kBlue), 8));
    S.Feed([this](const std::vector<double>& xs, const std::vector<double>& ys) {
      G->addData(QVector<double>(xs.begin(), xs.end()), QVector<double>(ys.begin(), ys.end()),
                 true);
    });
    Plot.yAxis->setRange(-3, 3);
    Plot.xAxis->setLabel("x");
    Plot.yAxis->setLabel("y");
  }
  void SetXRange(double Lo, double Hi) { Plot.xAxis->setRange(Lo, Hi); }
  // A replot draws every layer into the paint buffers.
  void FullFrame() { Plot.replot(QCustomPlot::rpQueuedRefresh); }
  void AppendFrame(double x, double y, double Lo, double Hi) {
    G->addData(x, y);
    Plot.xAxis->setRange(Lo, Hi);
    Plot.replot(QCustomPlot::rpQueuedRefresh);
  }
  QImage Picture() { return Plot.toPixmap(kW, kH).toImage(); }
};

// ---- timing

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct TSample {
  double Wall, Cpu;
};

template <typename F>
TSample Time(F&& Frame) {
  const double c0 = ThreadCpuMs();
  const auto t0 = std::chrono::steady_clock::now();
  Frame();
  const auto t1 = std::chrono::steady_clock::now();
  return {std::chrono::duration<double, std::milli>(t1 - t0).count(), ThreadCpuMs() - c0};
}

double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const double pos = q * double(v.size() - 1);
  const auto lo = std::size_t(pos);
  const auto hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (pos - double(lo));
}

struct TStats {
  double Median, Q1, Q3;
};
TStats Stats(const std::vector<TSample>& s, bool Cpu) {
  std::vector<double> v;
  for (const TSample& x : s) v.push_back(Cpu ? x.Cpu : x.Wall);
  return {Quantile(v, 0.5), Quantile(v, 0.25), Quantile(v, 0.75)};
}

std::string Ms(double v) {
  char b[32];
  std::snprintf(b, sizeof b, v < 10 ? "%.2f" : v < 100 ? "%.1f" : "%.0f", v);
  return b;
}

std::string Cell(const std::vector<TSample>& s, bool Cpu) {
  const TStats t = Stats(s, Cpu);
  return Ms(t.Median) + " (" + Ms(t.Q1) + "–" + Ms(t.Q3) + ")";
}

QString gOnly;

void RunCase(const TCase& C, int Reps, const QString& PngDir) {
  TSignal so(C.N), sp(C.N);
  TOurs ours(C, so);
  TPeer peer(C, sp);
  peer.SetXRange(ours.X.Start(), ours.X.Stop());
  // Appended samples continue the signal.
  TSignal more(C.N);
  {
    double x, y;
    for (int i = 0; i < C.N; ++i) more.Next(x, y);
  }
  std::vector<TSample> a, b;
  // In the append case both programs get the same new sample each round, and the peer our
  // axis range.
  double nx = 0, ny = 0;
  auto oursFrame = [&] {
    if (gOnly == "peer") return TSample{0, 0};
    if (!C.Append) return Time([&] { ours.FullFrame(); });
    return Time([&] { ours.AppendFrame(nx, ny); });
  };
  auto peerFrame = [&] {
    if (gOnly == "ours") return TSample{0, 0};
    if (!C.Append) return Time([&] { peer.FullFrame(); });
    return Time([&] { peer.AppendFrame(nx, ny, ours.X.Start(), ours.X.Stop()); });
  };
  auto round = [&](bool OursFirst) {
    if (C.Append) more.Next(nx, ny);
    if (OursFirst) {
      a.push_back(oursFrame());
      b.push_back(peerFrame());
    } else {
      b.push_back(peerFrame());
      a.push_back(oursFrame());
    }
  };
  // Warm-up, and a number of rounds that gives both a few seconds.
  round(true);
  const double slow = std::max({a.back().Wall, b.back().Wall, 0.01});
  a.clear();
  b.clear();
  int reps = Reps > 0 ? Reps : std::clamp(int(std::ceil(3000 / std::max(slow, 0.01))), 7, 201);
  if (reps % 2 == 0) ++reps;
  for (int r = 0; r < reps; ++r) round(r % 2 == 0);
  const double ratioWall = Stats(a, false).Median / Stats(b, false).Median;
  const double ratioCpu = Stats(a, true).Median / Stats(b, true).Median;
  char ratio[64];
  std::snprintf(ratio, sizeof ratio, "%.2f× / %.2f×", ratioWall, ratioCpu);
  std::printf("| %s | %s | %s | %s | %s | %s | %d | %d |\n", C.Name, Cell(a, false).c_str(),
              Cell(a, true).c_str(), Cell(b, false).c_str(), Cell(b, true).c_str(), ratio, reps,
              ours.Series->PointCount());
  std::fflush(stdout);
  if (!PngDir.isEmpty()) {
    QDir().mkpath(PngDir);
    QString base = QString::fromLatin1(C.Name).replace(QRegularExpression("[^0-9a-z]+"), "-");
    ours.Picture().save(PngDir + "/ours-" + base + ".png");
    peer.Picture().save(PngDir + "/qcustomplot-" + base + ".png");
  }
}

// ---- memory: peak resident growth of one program in a process of its own

long StatusKb(const char* Key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(Key);
  while (std::getline(f, line))
    if (line.compare(0, n, Key) == 0) return std::atol(line.c_str() + n + 1);
  return -1;
}

int MemoryChild(const std::string& Which, int N) {
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts at the current size
  const long base = StatusKb("VmRSS");
  const TCase c{"memory", N, 1, false, false};
  TSignal s(N);
  if (Which == "ours") {
    TOurs o(c, s);
    o.FullFrame();
  } else {
    TPeer p(c, s);
    p.SetXRange(0, N / 1000.0);
    p.FullFrame();
  }
  const long peak = StatusKb("VmHWM");
  std::printf("%.1f\n", double(peak - base) * 1024 / N);
  return 0;
}

std::string RunMemoryChild(const char* Which, int N) {
  QProcess p;
  p.start(QCoreApplication::applicationFilePath(),
          {"--memory", QString::fromLatin1(Which), QString::number(N)});
  p.waitForFinished(-1);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int reps = 0;
  QString only, png;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--memory" && i + 2 < argc) return MemoryChild(argv[i + 1], std::atoi(argv[i + 2]));
    if (a == "--reps" && i + 1 < argc) reps = std::atoi(argv[++i]);
    if (a == "--case" && i + 1 < argc) only = QString::fromUtf8(argv[++i]);
    if (a == "--png" && i + 1 < argc) png = QString::fromUtf8(argv[++i]);
    if (a == "--only" && i + 1 < argc) gOnly = QString::fromUtf8(argv[++i]);
  }
  std::printf(
      "| case | ours wall ms | ours CPU ms | QCustomPlot wall ms | QCustomPlot CPU ms | ratio "
      "(wall / CPU) | frames each | our plotted points |\n|---|---|---|---|---|---|---|---|\n");
  for (const TCase& c : kCases)
    if (only.isEmpty() || QString::fromLatin1(c.Name).contains(only)) RunCase(c, reps, png);
  if (only.isEmpty() || only == "memory")
    for (int n : {1000000, 5000000})
      std::printf(
          "\nPeak resident growth at %d points, 1 px line, one full frame: ours %s bytes "
          "a point, QCustomPlot %s\n",
          n, RunMemoryChild("ours", n).c_str(), RunMemoryChild("peer", n).c_str());
  return 0;
}
