// The PI law against the simulated cell, closed loop and without instruments: the original law
// and the one that holds its integral while the pump is saturated, side by side, for the start
// from air and for set-point steps up and down. Each cycle reads the sensor (with its noise),
// runs the law and sets the pump current for the next cycle period.
//
//   bench_law [--period S] [--seeds N] [--sample]
//
// Defaults: the real cycle of 1.75 s, 5 noise seeds, the default cell without a sample
// (--sample puts the default sample in). Figures, median (lowest - highest) over the seeds:
//   overshoot   furthest excursion of the noise-free sensor voltage past the new set-point, in
//               % of the step
//   1 %, 0.5 %  cycles until the noise-free sensor voltage stays within 1 % (0.5 %) of the
//               set-point to the end of the run (60 minutes)
//   ripple      standard deviation of the noise-free sensor voltage (uV) and of the pump current
//               (uA) over the last 10 minutes
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cell/ControlLaw.h"
#include "sim/CellModel.h"

namespace {

struct TScenario {
  const char* Name;
  double From, To;  // set-points, V; From 0 with the cell at air: the start
};

struct TFigures {
  double Overshoot = 0;
  int Within1 = 0, Within05 = 0;
  double RippleUv = 0, RippleCurrentUa = 0;
};

struct TLoop {
  sim::CellModel Cell;
  double Integral = 0;
  double Current = 0;
  bool Hold = false;
  double Period = 1.75;

  // One cycle at set-point sp; the noise-free sensor voltage read.
  double Cycle(double sp) {
    const double truth = Cell.NernstVoltageV();
    TPiLawInput in;
    in.TargetSetpoint = sp;
    in.ProportionalBand = 0.0005;
    in.IntegralStrength = 20;
    in.OldIntegral = Integral;
    in.ElapsedSeconds = Period;
    in.SensorVoltage = truth + Cell.Noise(Cell.Parameters().NoiseMicroVolt * 1e-6);
    in.CurrentCompliance = 0.008;
    in.PumpIsOn = true;
    in.HoldIntegralWhenSaturated = Hold;
    const TPiLawResult r = PiLaw(in);
    Integral = r.Integral;
    Current = r.OutputCurrent;
    sim::PumpSource s;
    s.OutputOn = true;
    s.SourceCurrent = true;
    s.CurrentLevelA = Current;
    s.VoltageComplianceV = 1.0;
    Cell.SetSource(s);
    Cell.Advance(Period);
    return truth;
  }
};

double StdDev(const std::vector<double>& v) {
  double mean = 0, sq = 0;
  for (double x : v) mean += x;
  mean /= double(v.size());
  for (double x : v) sq += (x - mean) * (x - mean);
  return std::sqrt(sq / double(v.size()));
}

TFigures Run(const TScenario& s, bool hold, unsigned seed, double period, bool sample) {
  sim::CellParameters p;
  p.Seed = seed;
  if (sample) p.SampleMolPerDecade = sim::CellParameters::kDefaultSampleMolPerDecade;
  TLoop loop{sim::CellModel(p)};
  loop.Hold = hold;
  loop.Period = period;
  // Settled at the old set-point first (an hour), except for the start from air.
  if (s.From > 0)
    for (double t = 0; t < 3600; t += period) loop.Cycle(s.From);
  const int cycles = int(std::lround(3600 / period));
  const int tail = int(std::lround(600 / period));
  std::vector<double> e, current;
  for (int k = 0; k < cycles; ++k) {
    e.push_back(loop.Cycle(s.To));
    current.push_back(loop.Current);
  }
  TFigures f;
  const double step = s.To - s.From;
  for (double v : e) f.Overshoot = std::max(f.Overshoot, (v - s.To) / step * 100);
  auto within = [&](double tolerance) {
    int k = cycles;
    while (k > 0 && std::fabs(e[size_t(k) - 1] - s.To) <= tolerance * s.To) --k;
    return k;
  };
  f.Within1 = within(0.01);
  f.Within05 = within(0.005);
  f.RippleUv = StdDev({e.end() - tail, e.end()}) * 1e6;
  f.RippleCurrentUa = StdDev({current.end() - tail, current.end()}) * 1e6;
  return f;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string Figure(const std::vector<double>& v, const char* format) {
  char m[32], lo[32], hi[32];
  std::snprintf(m, sizeof m, format, Median(v));
  std::snprintf(lo, sizeof lo, format, *std::min_element(v.begin(), v.end()));
  std::snprintf(hi, sizeof hi, format, *std::max_element(v.begin(), v.end()));
  if (std::strcmp(lo, hi) == 0) return m;
  return std::string(m) + " (" + lo + "-" + hi + ")";
}

}  // namespace

int main(int argc, char** argv) {
  double period = 1.75;
  int seeds = 5;
  bool sample = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--period") == 0 && i + 1 < argc) {
      period = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc) {
      seeds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--sample") == 0) {
      sample = true;
    } else {
      std::fprintf(stderr, "usage: bench_law [--period S] [--seeds N] [--sample]\n");
      return 2;
    }
  }
  if (!(period > 0)) period = 1.75;
  const TScenario scenarios[] = {{"start, air to 2 mV", 0, 0.002},
                                 {"step up, 2 to 4 mV", 0.002, 0.004},
                                 {"step down, 4 to 2 mV", 0.004, 0.002}};
  std::printf("cycle %.2f s, %d seeds, %s\n\n", period, seeds,
              sample ? "default sample" : "no sample");
  std::printf(
      "| Scenario | Law | Overshoot | Cycles to 1 %% | Cycles to 0.5 %% | Ripple (uV) | "
      "Current ripple (uA) |\n|---|---|---|---|---|---|---|\n");
  for (const TScenario& s : scenarios)
    for (bool hold : {false, true}) {
      std::vector<double> over, w1, w05, ripple, rippleI;
      for (int seed = 1; seed <= seeds; ++seed) {
        const TFigures f = Run(s, hold, unsigned(seed), period, sample);
        over.push_back(f.Overshoot);
        w1.push_back(f.Within1);
        w05.push_back(f.Within05);
        ripple.push_back(f.RippleUv);
        rippleI.push_back(f.RippleCurrentUa);
      }
      std::printf("| %s | %s | %s %% | %s | %s | %s | %s |\n", s.Name,
                  hold ? "integral held" : "original", Figure(over, "%.1f").c_str(),
                  Figure(w1, "%.0f").c_str(), Figure(w05, "%.0f").c_str(),
                  Figure(ripple, "%.2f").c_str(), Figure(rippleI, "%.0f").c_str());
    }
  return 0;
}
