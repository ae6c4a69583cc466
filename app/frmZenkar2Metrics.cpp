// The window's side of the metrics: what a presented cycle adds, and the snapshot.
#include <QCheckBox>
#include <QCoreApplication>
#include <QTimer>

#include <chrono>

#include "app/frmZenkar2.h"

// Runs once per presented cycle. It overwrites the readings in fMetrics, so a snapshot shows the
// latest cycle, while FailedCycles only ever grows here.
void TFormZenkar2::NoteMetricsCycle() {
  TMetricsSnapshot& m = fMetrics;
  // A reading that failed is 0 in the row; here it is left out.
  const auto measured = [](const std::optional<std::string>& problem, double v) {
    return ReadingMeasured(problem) ? std::optional<double>(v) : std::nullopt;
  };
  m.SensorVoltage = measured(ThreadData.DmmProblem, ThreadData.Channel2Voltage);
  m.Setpoint = RtDoubleEditTargetSetpoint->Value();
  m.ProportionalBand = RtDoubleEditProportionalBand->Value();
  m.PumpCurrent = measured(ThreadData.SmuProblem, ThreadData.SMUCurrent);
  m.PumpVoltage = measured(ThreadData.SmuProblem, ThreadData.SMUVoltage);
  // Wall-clock Unix seconds and the local Now() are sampled together here so that
  // UnixSecondsFromLocal can place ThreadData.ReadTime on the Unix time scale.
  const double unixNow =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  m.LastCycleTimestamp = UnixSecondsFromLocal(ThreadData.ReadTime, Now(), unixNow);
  // A failed slow query leaves the previous furnace and box temperatures in place rather than
  // clearing them.
  if (ThreadData.SlowQueryOk) {
    m.FurnaceTemperature = ThreadData.FurnaceTemperature;
    m.BoxTemperature = ThreadData.BoxTemperature;
  }
  if (ExchangeFailed(ThreadData.SmuProblem, ThreadData.DmmProblem)) ++m.FailedCycles;
}

// Fields that change without a new reading are filled at call time. For example, 120 rows with
// AutosaveStartRow 100 gives UnsavedRows 20. Port and the two identities are set only when that
// object exists; otherwise the values copied from fMetrics stay.
TMetricsSnapshot TFormZenkar2::MetricsSnapshot() const {
  TMetricsSnapshot s = fMetrics;
  s.Cycles = static_cast<uint64_t>(fPresented);
  s.PumpOn = CheckBoxPumpIsOn->isChecked();
  s.UnsavedRows = RtDoubleVectorTime->GetCount() - AutosaveStartRow;
  s.Version = QCoreApplication::applicationVersion().toStdString();
  if (PrologixController) s.Port = PrologixController->Port();
  if (K2401) s.SourceMeter = K2401->IDN();
  if (K2000) s.Multimeter = K2000->IDN();
  ProgramMetrics(s);
  return s;
}

void TFormZenkar2::ProgramMetrics(TMetricsSnapshot& s) const {
  s.ProgramStep = ProgramStep();
  s.OxygenPumpedMoles = OxygenPumpedMoles();
}

// Does nothing while OnMetrics is empty.
void TFormZenkar2::PublishMetrics() {
  if (OnMetrics) OnMetrics(MetricsSnapshot());
}
