/*
 * Runs one control cycle on a thread of its own. Execute sets the compliances, optionally reads
 * the slow channels, reads the sensor and the pump in the fast query, runs the PI law, sets the
 * pump current and hands the results to the application thread with a blocking call. Run wraps
 * Execute so that any exception ends in Fail, which still hands back zeroed readings. Run then
 * stores the thread's CPU time before marking the object finished. The main thread may set
 * Abandoned, and HandBackResults then drops the results; Detach lets the object go without joining
 * the thread.
 */
#include "cell/ThreadCom.h"

#include <QCoreApplication>
#include <QThread>

#include <ctime>
#include <iterator>
#include <stdexcept>

#include "cell/ControlLaw.h"
#include "cell/CycleFaults.h"
#include "common/_Common2.h"
#include "instruments/Keithley2000_Scan_Zenkar.h"
#include "instruments/Keithley2401_Zenkar.h"
#include "platform/TermiosPort.h"
#include "thermo/Thermocouples.h"
#include "transport/Prologix.h"

TThreadCom::TThreadCom(bool CreateSuspended) {
  // CreateSuspended defaults to true, so by default the thread starts only on Resume.
  if (!CreateSuspended) Resume();
}

TThreadCom::~TThreadCom() {
  // Blocks until Run has ended; a detached thread is no longer joinable and is not waited for.
  if (fThread.joinable()) fThread.join();
}

void TThreadCom::Resume() {
  // One thread per object: while the thread is joinable, a second Resume does nothing.
  if (!fThread.joinable()) fThread = std::thread([this] { Run(); });
}

void TThreadCom::Detach() {
  if (fThread.joinable()) fThread.detach();
}

namespace {
double ThreadCpuSeconds() {
  timespec ts{};
  // CLOCK_THREAD_CPUTIME_ID measures the calling thread, so both readings must be taken inside Run
  // on the worker.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}
}  // namespace

void TThreadCom::Run() {
  const double cpu0 = ThreadCpuSeconds();
  try {
    Execute();
  } catch (const std::exception& e) {
    Fail(e.what());
  } catch (...) {
    Fail("unknown error");
  }
  // fFinished is atomic and stored last, so once Finished() is true, CpuSeconds holds its final
  // value.
  CpuSeconds = ThreadCpuSeconds() - cpu0;
  fFinished = true;
}

// A cycle that an exception ended: one log line, zeros for the readings (none counts as read),
// the integral as it was, and the hand-back all the same so that the scheduler goes on.
void TThreadCom::Fail(const std::string& what) {
  // Runs on the worker inside Run's catch, after whatever part of Execute has already happened.
  AddToLog("Cycle " + std::to_string(CycleNumber) + " ended by an error (" + what +
           "); readings set to 0.");
  Channel2Voltage = SMUVoltage = SMUCurrent = 0;
  // A reading zeroed here was not read, whatever its instrument answered.
  if (ReadingMeasured(SmuProblem)) SmuProblem.reset();
  // A problem left as empty by a successful read becomes "not asked", because the value was zeroed
  // above. A problem text set by WaitForReply stays, so the fault tracker still reports it.
  if (ReadingMeasured(DmmProblem)) DmmProblem.reset();
  SlowQueryOk = false;
  // The sum goes back to the previous cycle's value, so a failed cycle adds nothing to the
  // integral.
  Integral = OldIntegral;
  // Keeps the time stamp if the fast query already took one; only a failure before that point
  // takes the current time.
  if (TimeOfMeasurements == 0) TimeOfMeasurements = Now();
  // The hand-back runs even after a failure, so ThreadRunning is cleared and the scheduler can go
  // on.
  Synchronize([this] { HandBackResults(); });
}

void TThreadCom::Synchronize(const std::function<void()>& f) {
  QCoreApplication* app = QCoreApplication::instance();
  // Calls f directly without an application or on the application's thread; a blocking queued call
  // to the own thread would deadlock.
  if (!app || QThread::currentThread() == app->thread())
    f();
  else
    QMetaObject::invokeMethod(app, f, Qt::BlockingQueuedConnection);
}

void TThreadCom::Execute() {
  // Thrown into Run, which logs it through Fail.
  if (!K2401 || !K2000) throw std::runtime_error("instruments not configured");
  if (SMUSetCompliances) {
    K2401->SetCurrentCompliance(SMUCurrentCompliance);
    K2401->SetVoltageCompliance(SMUVoltageCompliance);
  }
  if (SlowQueryPerform) SlowQuery();
  Parallel(Channel2Voltage, SMUVoltage, SMUCurrent);
  // The measurement time is taken after both fast readings are in.
  TimeOfMeasurements = Now();
  TPiLawInput law;
  law.TargetSetpoint = TargetSetpoint;
  law.ProportionalBand = ProportionalBand;
  law.IntegralStrength = IntegralStrength;
  law.OldIntegral = OldIntegral;
  // Days to seconds: a difference of 0.0001 day is 8.64 s.
  law.ElapsedSeconds = (Now() - LastExecutionTime) * 86400;
  law.SensorVoltage = Channel2Voltage;
  law.CurrentCompliance = SMUCurrentCompliance;
  law.PumpIsOn = PumpIsOn;
  law.HoldIntegralWhenSaturated = HoldIntegral;
  TPiLawResult r = PiLaw(law);
  Integral = r.Integral;
  // Appends the law's lines after any lines the slow query already put into M.
  M.insert(M.end(), std::make_move_iterator(r.Lines.begin()),
           std::make_move_iterator(r.Lines.end()));
  // Set after the law: the law's current, or 0 with the pump off.
  K2401->SetCurrentLevel(r.OutputCurrent);
  Synchronize([this] { HandBackResults(); });
}

void TThreadCom::SlowQuery() {
  K2000->UseSingleChanel(1);
  // Each read reports its own success. All four must succeed for SlowQueryOk, but each value is
  // kept as read.
  const bool ok1 = K2000->ReadDCVoltage(Channel1Voltage);
  const bool ok2 = K2000->Read2WireResistance(Channel1Resistance);
  K2000->UseSingleChanel(5);
  const bool ok3 = K2000->Read2WireResistance(Channel5Resistance);
  K2000->UseSingleChanel(4);
  const bool ok4 = K2000->ReadDCVoltage(Channel4Voltage);
  ThermistorTemperature(Channel5Resistance, BoxTemperature);
  SlowQueryOk = ok1 && ok2 && ok3 && ok4;
  try {
    // The box temperature's emf is added to the channel 4 voltage scaled by 1e6 (volts to
    // microvolts) before the sum is converted back to a temperature.
    const double cj = EmfFromTemperature(4, BoxTemperature);
    FurnaceTemperature = TemperatureFromEmf(4, Channel4Voltage * 1000000 + cj);
  } catch (const EThermocouple& e) {
    // A reading outside the thermocouple's range: the temperature is recorded as missing.
    AddToLog(std::string("Temperature conversion failed: ") + e.what());
    FurnaceTemperature = 0;
    // Overrides the SlowQueryOk computed above, even when all four reads succeeded.
    SlowQueryOk = false;
  }
}

// The cycle's poll loop: the device's own loop with a pause of 200 ms before each poll and the
// debug line for the SourceMeter only. Throws EConvertError when a poll reply is not a number.
bool TThreadCom::WaitForReply(TGPIBDevice& device, TSerialResponse& record, bool debugLine,
                              std::optional<std::string>& problem) {
  try {
    return device.WaitForMessage(
        record, debugLine ? TGPIBDevice::PollLog::WhenDebug : TGPIBDevice::PollLog::None, 200);
  } catch (...) {
    // Set before rethrowing, so Fail finds a non-empty problem and keeps it, and the log names the
    // status-byte failure.
    problem = StatusByteProblem(record.Status);
    throw;
  }
}

void TThreadCom::Parallel(double& aChannel2Voltage, double& aSMUVoltage, double& aSMUCurrent) {
  // Both instruments receive their queries before any reply is awaited, so the two measurements
  // run at once; the SourceMeter's reply is collected first.
  K2000->UseSingleChanel(2);
  K2000->CommunicatorInitialize();
  K2000->Communicator()->GPIBSend2("func 'Volt:DC'", false, 0);
  K2000->Communicator()->GPIBSend2(":MEAS?", false, 0);
  K2401->CommunicatorInitialize();
  K2401->Communicator()->GPIBSend2(":READ?", false, 0);

  TSerialResponse smu;
  if (WaitForReply(*K2401, smu, true, SmuProblem)) {
    K2401->ReadReply(smu);
    if (smu.Status.empty()) {
      const std::vector<std::string> items = SplitReading(smu.Response);
      // The reply must split into at least two items: the first is parsed as voltage, the second
      // as current. An empty problem marks success.
      bool ok = items.size() >= 2 && TryParseNumber(items[0], aSMUVoltage);
      ok = ok && TryParseNumber(items[1], aSMUCurrent);
      SmuProblem = ok ? "" : kReplyNotANumber;
    } else {
      SmuProblem = ReplyNotReadText(smu.Status);
    }
  } else {
    // With no answer both readings are zeroed so that no earlier cycle's values are handed back.
    aSMUVoltage = 0;
    aSMUCurrent = 0;
    SmuProblem = kNoAnswer;
  }

  K2000->CommunicatorInitialize();
  TSerialResponse dmm;
  if (WaitForReply(*K2000, dmm, false, DmmProblem)) {
    K2000->ReadReply(dmm);
    if (!dmm.Status.empty())
      DmmProblem = ReplyNotReadText(dmm.Status);
    else
      DmmProblem = TryParseNumber(dmm.Response, aChannel2Voltage) ? "" : kReplyNotANumber;
  } else {
    aChannel2Voltage = 0;
    DmmProblem = kNoAnswer;
  }
}

void TThreadCom::HandBackResults() {
  // An abandoned cycle's results are dropped, and ThreadData keeps what the scheduler already has.
  if (Abandoned) return;
  ThreadData.ReadTime = TimeOfMeasurements;
  ThreadData.SMUCompliancesSet = SMUSetCompliances;
  ThreadData.SMUComplianceCurrent = SMUCurrentCompliance;
  ThreadData.SMUComplianceVoltage = SMUVoltageCompliance;
  ThreadData.ActiveSetpoint = ActiveSetpoint;
  ThreadData.SlowQueryOk = SlowQueryOk;
  ThreadData.Channel1Voltage = Channel1Voltage;
  ThreadData.Channel1Resistance = Channel1Resistance;
  ThreadData.Channel5Resistance = Channel5Resistance;
  ThreadData.Channel4Voltage = Channel4Voltage;
  ThreadData.BoxTemperature = BoxTemperature;
  ThreadData.FurnaceTemperature = FurnaceTemperature;
  ThreadData.SMUCurrent = SMUCurrent;
  ThreadData.SMUVoltage = SMUVoltage;
  ThreadData.Channel2Voltage = Channel2Voltage;
  ThreadData.SmuProblem = SmuProblem;
  ThreadData.DmmProblem = DmmProblem;
  ThreadData.Integral = Integral;
  std::string text;
  // Each log line ends in CR LF.
  for (const auto& l : M) text += l + "\r\n";
  ThreadData.Messages = std::move(text);
  M.clear();
  M.shrink_to_fit();
  // Cleared last: on the next tick the scheduler sees ThreadRunning false and DataTreated false
  // and presents these results.
  ThreadData.ThreadRunning = false;
  ThreadData.DataTreated = false;
}
