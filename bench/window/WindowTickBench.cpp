// A scheduler tick's graph work on the main window at a week of cycles (350,000 rows in every
// vector), offscreen: GraphProperties, one row appended inside BeginUpdate/EndUpdate of both
// graphs, the graphs' polling step and a repaint of both graphs. Every curve is on, the rate of
// change observed; each graph is 1200 x 400 pixels. And with a week of noisy readings: both
// graphs drawn afresh from the data (as after a zoom, a pan or a resize) and the memory the
// graphs take beside the vectors.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QTemporaryDir>

#include <malloc.h>

#include <memory>
#include <random>

#include "app/MessageBox.h"
#include "app/frmZenkar2.h"
#include "chart/draw/RtPixelGrid.h"
#include "chart/graph/RtGraph2D.h"
#include "platform/FormatSettings.h"

namespace {

struct TWindow {
  QTemporaryDir Dir;
  std::unique_ptr<TFormZenkar2> Form;
  int Rows = 0;
  double T0 = 0;

  // Readings as the simulated bench gives them at steady state: noise of a few pixels on every
  // automatically ranged axis (the sensor voltage shares its axis with the pump voltage).
  bool Noisy = false;
  std::mt19937_64 Gen{20261212};
  std::normal_distribution<double> Gauss;

  explicit TWindow(int rows, bool noisy = false) : Noisy(noisy) {
    SetMessageBoxHandler([](const std::string&) {});
    TStartOptions o;
    o.BaseDir = Dir.path().toStdString();
    o.ProgramName = "zenkar-pro";
    o.Headless = true;
    o.BypassPort = "COM250";
    Form = std::make_unique<TFormZenkar2>(o);
    Form->resize(358 + 1200 + 320 + 20, 830);
    Form->show();
    for (TRtGraph2D* g : {Form->RtGraph2DPumpCurrent, Form->RtGraph2DSensorVoltage}) {
      g->setFixedSize(1200, 400);
      g->PollingTimer()->stop();  // the benchmark runs the polling step itself
    }
    Form->Timer1->stop();
    Form->CheckBoxRateOfChange->setChecked(true);
    Form->CheckBoxPumpVoltageShow->setChecked(true);
    Form->CheckBoxCellTemperatureShow->setChecked(true);
    T0 = Now() - rows * 1.7 / 86400;
    for (int i = 0; i < rows; ++i) Add();
    Tick();
  }

  // One cycle's row, 1.7 s after the last; the temperature measured every 20th cycle.
  void Add() {
    TFormZenkar2& f = *Form;
    const int i = Rows++;
    const double t = T0 + i * 1.7 / 86400;
    f.RtDoubleVectorTime->Add(t);
    f.RtDoubleVectorSeconds->Add((t - T0) * 86400);
    if (i % 20 == 0) {
      f.RtDoubleVectorTemperature->Add(Noisy ? 700 + 0.01 * Gauss(Gen) : 700 + (i % 97) * 0.01);
    } else {
      f.RtDoubleVectorTemperature->Add(0);
      f.RtDoubleVectorTemperature->AddOutlier(f.RtDoubleVectorTemperature->GetCount() - 1);
    }
    if (Noisy) {
      f.RtDoubleVectorSensorVoltage->Add(0.45 + 3e-6 * Gauss(Gen));
      f.RtDoubleVectorPumpVoltage->Add(1.2 + 0.002 * Gauss(Gen));
      f.RtDoubleVectorPumpCurrent->Add(0.002 + 2e-6 * Gauss(Gen));
      f.RtDoubleVectorSetpoint->Add(0.45);
      return;
    }
    f.RtDoubleVectorSensorVoltage->Add(0.002 + 0.0001 * ((i * 7919) % 13 - 6));
    f.RtDoubleVectorPumpVoltage->Add(0.45 + 0.001 * ((i * 104729) % 11));
    f.RtDoubleVectorPumpCurrent->Add(0.004 + 0.00001 * ((i * 31) % 17));
    f.RtDoubleVectorSetpoint->Add(0.002);
  }

  void Tick() {
    TFormZenkar2& f = *Form;
    f.GraphProperties();
    f.RtGraph2DPumpCurrent->BeginUpdate();
    f.RtGraph2DSensorVoltage->BeginUpdate();
    Add();
    f.RtGraph2DSensorVoltage->EndUpdate();
    f.RtGraph2DPumpCurrent->EndUpdate();
    for (TRtGraph2D* g : {f.RtGraph2DPumpCurrent, f.RtGraph2DSensorVoltage}) {
      g->PollingStep();
      g->repaint();
    }
  }
};

void BM_WindowTickWeekOfRows(benchmark::State& state) {
  TWindow w(static_cast<int>(state.range(0)));
  for (auto _ : state) w.Tick();
  state.counters["rows"] = w.Rows;
}
BENCHMARK(BM_WindowTickWeekOfRows)->Arg(350000)->Unit(benchmark::kMillisecond)->MinTime(3);

// The same tick with every series drawn afresh into an image of each graph (no buffer reuse).
void BM_WindowTickFullPaint(benchmark::State& state) {
  TWindow w(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    w.Tick();
    for (TRtGraph2D* g : {w.Form->RtGraph2DPumpCurrent, w.Form->RtGraph2DSensorVoltage})
      benchmark::DoNotOptimize(g->RenderImage());
  }
}
BENCHMARK(BM_WindowTickFullPaint)
    ->Arg(20000)
    ->Arg(350000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

// A week of noisy readings: both graphs drawn afresh from the data, every pixel point stale (as
// after a zoom, a pan or a resize), into images of their size; at a pixel ratio above 1 into
// images of that ratio, painted through the pixel grid as the widget paints.
void WholeRepaintWeekNoisy(benchmark::State& state, qreal Dpr) {
  TWindow w(static_cast<int>(state.range(0)), true);
  TRtGraph2D* graphs[] = {w.Form->RtGraph2DPumpCurrent, w.Form->RtGraph2DSensorVoltage};
  for (auto _ : state) {
    for (TRtGraph2D* g : graphs) {
      g->SeriesModified();
      if (Dpr == 1) {
        benchmark::DoNotOptimize(g->RenderImage());
        continue;
      }
      QImage img(g->size() * Dpr, QImage::Format_ARGB32_Premultiplied);
      img.setDevicePixelRatio(Dpr);
      img.fill(Qt::white);
      TRtPixelGridDevice grid(img);
      QPainter p(&grid);
      g->PaintGr(p);
    }
  }
  state.counters["rows"] = w.Rows;
}

void BM_WindowWholeRepaintWeekNoisy(benchmark::State& state) {
  WholeRepaintWeekNoisy(state, 1);
}
BENCHMARK(BM_WindowWholeRepaintWeekNoisy)->Arg(350000)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_WindowWholeRepaintWeekNoisyRatio2(benchmark::State& state) {
  WholeRepaintWeekNoisy(state, 2);
}
BENCHMARK(BM_WindowWholeRepaintWeekNoisyRatio2)
    ->Arg(350000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

// Heap that the window takes for a week of noisy rows beyond the empty window (after a whole
// repaint), against seven vectors holding the same rows on their own.
void BM_WindowMemoryWeekNoisy(benchmark::State& state) {
  for (auto _ : state) {
    const auto heap = [] {
      const struct mallinfo2 m = mallinfo2();
      return double(m.uordblks + m.hblkhd);
    };
    TWindow w(0, true);
    const double empty = heap();
    w.T0 = Now() - double(state.range(0)) * 1.7 / 86400;
    for (int i = 0; i < state.range(0); ++i) w.Add();
    w.Tick();
    for (TRtGraph2D* g : {w.Form->RtGraph2DPumpCurrent, w.Form->RtGraph2DSensorVoltage}) {
      g->SeriesModified();
      benchmark::DoNotOptimize(g->RenderImage());
    }
    const double growth = heap() - empty;
    // Seven vectors of their own with the same rows (and the same storage growth).
    const double before = heap();
    {
      std::vector<std::unique_ptr<TRtDoubleVector>> own;
      for (int k = 0; k < 7; ++k) own.push_back(std::make_unique<TRtDoubleVector>());
      for (int i = 0; i < state.range(0); ++i)
        for (auto& v : own) v->Add(i);
      const double vectors = heap() - before;
      state.counters["vectors_MB"] = vectors / 1e6;
      state.counters["ratio"] = growth / vectors;
    }
    state.counters["heap_MB"] = growth / 1e6;
  }
}
BENCHMARK(BM_WindowMemoryWeekNoisy)->Arg(350000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetFormatSettings(TFormatSettings::FromLocale("C"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
