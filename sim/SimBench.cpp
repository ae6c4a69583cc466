/*
 * Runs the simulated bench on a thread of its own. Impl owns the cell model, the two Keithley
 * simulations, the Prologix controller that reaches them by GPIB address, an optional furnace
 * controller, and one serial line for each controller. Start opens the lines and an eventfd and
 * launches Run, which repeats Iterate (vanish if asked, advance the cell, read clients, tick
 * instruments, write output) and then sleeps in ppoll until the next instrument event, paced byte,
 * client traffic or wake-up. One mutex guards all of Impl: Run releases it only while polling, and
 * each accessor brings the cell up to the present before reading it.
 */
#include "sim/SimBench.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/TermiosPort.h"
#include "sim/CellModel.h"
#include "sim/FurnaceControllerSim.h"
#include "sim/Keithley2000Sim.h"
#include "sim/Keithley2401Sim.h"
#include "sim/PrologixSim.h"
#include "sim/SerialLine.h"

#ifdef ZK_SIM_PORT_LIST
#include "transport/CommPortList.h"
#endif

namespace sim {

namespace {

// The longest Run sleeps in ppoll, even when no instrument event or paced byte is due.
constexpr auto kMaxWait = std::chrono::milliseconds(50);
// The cell follows the furnace's temperature in steps of at most this many simulated seconds.
constexpr double kFurnaceStepS = 1;

}  // namespace

// State shared by the bench thread and the public calls, all under mutex; const accessors advance
// the cell, hence the mutable members.
struct Bench::Impl {
  explicit Impl(BenchOptions o);

  GpibInstrument* Lookup(int address);
  void AdvanceCell(TimePoint now) const;
  void AdvanceWithFurnace(double seconds) const;
  void Run();
  void Iterate(TimePoint now);
  void ReadClient(TimePoint now);
  void ReadFurnaceClient(TimePoint now);
  void Vanish();
  bool Reappear();
  void Wake() const;

  BenchOptions options;
  FaultSet faults;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  mutable CellModel cell;
  // The real time up to which the cell, and the furnace with it, has been advanced.
  mutable TimePoint cellTime;
  bool cellRunning = false;
  TimePoint powerOn;
  std::unique_ptr<Keithley2401Sim> smu;
  std::unique_ptr<Keithley2000Sim> dmm;
  std::unique_ptr<PrologixSim> controller;
  mutable std::unique_ptr<FurnaceControllerSim> furnace;  // none without a furnace

  SerialLine line;         // the Prologix controller's
  SerialLine furnaceLine;  // the furnace controller's
  int wakeFd = -1;
  std::thread thread;
  // vanishRequested asks the thread to close the Prologix line; vanished tells that it is closed;
  // running holds from Start until Stop has joined the thread.
  bool running = false, stopRequested = false, vanishRequested = false, vanished = false;
  std::string devicePath;
  int comNumber = 0;
  std::string furnacePath;
  int furnaceComNumber = 0;
  // The time of the current Iterate, for the controller's output callback, which is given no time
  // of its own.
  TimePoint loopNow;
};

Bench::Impl::Impl(BenchOptions o)
    : options(std::move(o)),
      cell(options.Cell),
      cellTime(Clock::now()),
      powerOn(Clock::now()),
      line(options.ReceivedLimit),
      furnaceLine(options.ReceivedLimit) {
  // Both instruments get the same context; its pointers are to members of this Impl and live as
  // long as it.
  InstrumentContext context;
  context.Cell = &cell;
  context.Faults = &faults;
  context.SpeedFactor = options.SpeedFactor;
  context.SlowMeasurementMs = options.SlowMeasurementMs;
  context.PowerOn = powerOn;
  smu = std::make_unique<Keithley2401Sim>(context);
  smu->SetRequiredEos(options.SmuRequiredEos);
  dmm = std::make_unique<Keithley2000Sim>(context, options.ScannerCardFitted);
  dmm->SetRequiredEos(options.DmmRequiredEos);
  cell.SetSource(smu->Source());
  // While vanished the controller's output is dropped rather than queued, as on a removed device.
  controller = std::make_unique<PrologixSim>([this](int a) { return Lookup(a); },
                                             [this](std::string_view b) {
                                               if (!vanished) line.Emit(b, loopNow);
                                             },
                                             &faults);
  if (options.Furnace.Present)
    furnace = std::make_unique<FurnaceControllerSim>(options.Furnace, options.Cell.FurnaceC);
}

// Null for an address with no instrument, an absent one or one silenced by a fault; e.g.
// SmuAddress 1 with SmuSilent on gives null for address 1.
GpibInstrument* Bench::Impl::Lookup(int address) {
  if (options.SmuPresent && options.SmuAddress >= 0 && address == options.SmuAddress &&
      !faults.On(Fault::SmuSilent))
    return smu.get();
  if (options.DmmPresent && options.DmmAddress >= 0 && address == options.DmmAddress &&
      !faults.On(Fault::DmmSilent))
    return dmm.get();
  return nullptr;
}

void Bench::Impl::AdvanceCell(TimePoint now) const {
  // Only forward in time. Example: 0.5 s of real time at a time scale of 10 advances the model by
  // 5 simulated seconds.
  if (now > cellTime) {
    // The cell keeps the pace of the rest of a time-scaled run (the program's clock included).
    const double seconds =
        std::chrono::duration<double>(now - cellTime).count() * platform::TimeScale();
    if (furnace)
      AdvanceWithFurnace(seconds);
    else
      cell.Advance(seconds);
    cellTime = now;
  }
}

// The cell at the furnace's temperature, step by step. The gas in the closed volume keeps its
// amount as the temperature changes, so its pressure goes with the temperature.
void Bench::Impl::AdvanceWithFurnace(double seconds) const {
  // 2.5 s goes as steps of 1, 1 and 0.5 s; in each, the furnace moves first and the cell then runs
  // at its new temperature.
  while (seconds > 0) {
    const double h = std::min(seconds, kFurnaceStepS);
    seconds -= h;
    furnace->Advance(h);
    CellParameters p = cell.Parameters();
    if (p.FurnaceC != furnace->State().TemperatureC) {
      // Pressure and mol per bar are read under the old temperature; the new pressure, pressure
      // times old over new mol per bar, keeps the amount of gas unchanged.
      const double pressure = cell.PressureBar();
      const double molPerBar = cell.MolPerBar();
      p.FurnaceC = furnace->State().TemperatureC;
      cell.SetParameters(p);
      // A pressure too small for a double holds no gas worth keeping.
      if (pressure > 0) cell.SetPressureBar(pressure * molPerBar / cell.MolPerBar());
    }
    cell.Advance(h);
  }
}

// Raises the eventfd counter so that a ppoll in Run returns at once.
void Bench::Impl::Wake() const {
  if (wakeFd >= 0) {
    std::uint64_t one = 1;
    ssize_t r = write(wakeFd, &one, sizeof one);
    (void)r;
  }
}

// Only the Prologix line goes; the furnace line stays open. comNumber is kept so that Reappear can
// ask for the same number.
void Bench::Impl::Vanish() {
  line.Close();
  vanished = true;
#ifdef ZK_SIM_PORT_LIST
  if (comNumber) TCommPortList::UnregisterPort(devicePath);
#endif
}

// A new device node (a new pseudo-terminal), in the port list under the number the old one had
// when that is free.
bool Bench::Impl::Reappear() {
  // On failure the bench stays vanished.
  if (!line.Open(nullptr)) return false;
  vanished = false;
  devicePath = line.Path();
#ifdef ZK_SIM_PORT_LIST
  // The number becomes whatever RegisterPort returns, which need not be the old one.
  if (comNumber) comNumber = TCommPortList::RegisterPort(devicePath);
#endif
  return true;
}

void Bench::Impl::ReadClient(TimePoint now) {
  const SerialLine::Input in = line.Read();
  if (in.Bytes.empty()) return;
  // Wakes WaitReceived, which checks the grown Received.
  controller->Receive(in.Bytes, now);
  changed.notify_all();
}

void Bench::Impl::ReadFurnaceClient(TimePoint now) {
  const SerialLine::Input in = furnaceLine.Read();
  // A departed client leaves the furnace controller reset for the next one.
  if (in.ClientLeft) furnace->Reset();
  if (in.Bytes.empty()) return;
  // A silent controller takes nothing in: it is as if the line were cut.
  if (!faults.On(Fault::FurnaceSilent)) furnaceLine.Emit(furnace->Receive(in.Bytes), now);
  changed.notify_all();
}

// Vanish first, so the closed line is neither read nor written; the cell advances before input, so
// instruments work on the present state; ticks follow input, and writing comes last, so replies
// made in this round start out at once.
void Bench::Impl::Iterate(TimePoint now) {
  loopNow = now;
  if (vanishRequested && !vanished) {
    Vanish();
    changed.notify_all();
  }
  AdvanceCell(now);
  if (!vanished) ReadClient(now);
  if (furnace) ReadFurnaceClient(now);
  smu->Tick(now);
  dmm->Tick(now);
  controller->Tick(now);
  if (!vanished) line.Write(now, options.PaceOutput);
  if (furnace) furnaceLine.Write(now, options.PaceOutput);
}

void Bench::Impl::Run() {
  std::unique_lock<std::mutex> lock(mutex);
  while (!stopRequested) {
    TimePoint now = Clock::now();
    Iterate(now);

    TimePoint until = now + kMaxWait;
    // The furnace has no events of its own; it moves only as AdvanceCell runs.
    for (auto next : {smu->NextEvent(), dmm->NextEvent(), controller->NextEvent()})
      if (next) until = std::min(until, *next);
    // The wake descriptor plus at most two per line.
    pollfd fds[5];
    nfds_t count = 0;
    fds[count++] = pollfd{wakeFd, POLLIN, 0};
    if (!vanished) line.AddPollFds(fds, count, until);
    if (furnace) furnaceLine.AddPollFds(fds, count, until);
    // An event already due gives a zero wait; 1.25 s becomes {1 s, 250000000 ns}.
    auto wait = std::max(until - now, Clock::duration::zero());
    timespec ts{static_cast<time_t>(wait / std::chrono::seconds(1)),
                static_cast<long>((wait % std::chrono::seconds(1)) / std::chrono::nanoseconds(1))};
    // Public calls take the mutex while the thread waits.
    lock.unlock();
    ppoll(fds, count, &ts, nullptr);
    // Drains the eventfd, or the next ppoll would return at once.
    if (fds[0].revents & POLLIN) {
      std::uint64_t v;
      ssize_t r = read(wakeFd, &v, sizeof v);
      (void)r;
    }
    lock.lock();
  }
}

// --- Bench ----------------------------------------------------------------------------------

Bench::Bench(BenchOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Bench::~Bench() {
  Stop();
}

// A second Start on a running bench succeeds without change; a bench vanished before Start stays
// down until VanishDevice is switched off.
bool Bench::Start(std::string* error) {
  Impl& d = *impl_;
  std::lock_guard<std::mutex> lock(d.mutex);
  if (d.running) return true;
  if (d.vanished) {
    if (error) *error = "the device has vanished";
    return false;
  }
  if (!d.line.Open(error)) return false;
  // Without the furnace line the Prologix line is closed again, so a failed Start leaves no line
  // open.
  if (d.furnace && !d.furnaceLine.Open(error)) {
    d.line.Close();
    return false;
  }
  d.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (d.wakeFd < 0) {
    if (error) *error = std::string("eventfd: ") + std::strerror(errno);
    d.line.Close();
    d.furnaceLine.Close();
    return false;
  }
  d.devicePath = d.line.Path();
  d.furnacePath = d.furnace ? d.furnaceLine.Path() : std::string();
  d.comNumber = d.furnaceComNumber = 0;
#ifdef ZK_SIM_PORT_LIST
  if (d.options.RegisterInPortList) {
    d.comNumber = TCommPortList::RegisterPort(d.devicePath);
    if (d.furnace) d.furnaceComNumber = TCommPortList::RegisterPort(d.furnacePath);
  }
#endif
  // Time spent stopped is not simulated.
  d.cellTime = Clock::now();
  d.stopRequested = false;
  d.running = true;
  // The thread refers to Impl; Stop, also run by the destructor, joins it before Impl goes.
  d.thread = std::thread([&d] { d.Run(); });
  return true;
}

void Bench::Stop() {
  Impl& d = *impl_;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    // The lock is released before join, as Run needs it to see stopRequested and leave its loop.
    if (!d.running) return;
    d.stopRequested = true;
    d.Wake();
  }
  d.thread.join();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.running = false;
#ifdef ZK_SIM_PORT_LIST
  // A vanished device was already unregistered by Vanish.
  if (d.comNumber && !d.vanished) TCommPortList::UnregisterPort(d.devicePath);
  if (d.furnaceComNumber) TCommPortList::UnregisterPort(d.furnacePath);
#endif
  d.line.Close();
  d.furnaceLine.Close();
  close(d.wakeFd);
  d.wakeFd = -1;
  // Waiters in WaitReceived and SetFault re-check their conditions.
  d.changed.notify_all();
}

bool Bench::OperationPending() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->controller->OperationPending();
}

bool Bench::Running() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->running;
}

const std::string& Bench::DevicePath() const {
  return impl_->devicePath;
}

int Bench::ComNumber() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->comNumber;
}

const BenchOptions& Bench::Options() const {
  return impl_->options;
}

std::string Bench::Received() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->line.Received();
}

void Bench::ClearReceived() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->line.ClearReceived();
  impl_->furnaceLine.ClearReceived();
}

bool Bench::WaitReceived(const std::string& text, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  // A negative timeout waits not at all; only the Prologix line's traffic is searched.
  return impl_->changed.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)), [&] {
    return impl_->line.Received().find(text) != std::string::npos;
  });
}

const std::string& Bench::FurnaceDevicePath() const {
  return impl_->furnacePath;
}

int Bench::FurnaceComNumber() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->furnaceComNumber;
}

std::string Bench::FurnaceReceived() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->furnaceLine.Received();
}

FurnaceState Bench::Furnace() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (!impl_->furnace) return {};
  impl_->AdvanceCell(Clock::now());
  return impl_->furnace->State();
}

void Bench::SetFault(Fault f, bool on) {
  Impl& d = *impl_;
  std::unique_lock<std::mutex> lock(d.mutex);
  d.faults.Set(f, on);
  // Off on a running, vanished bench: a new device node at once. When not running only the bit
  // clears.
  if (f == Fault::VanishDevice && !on && d.vanished && d.running) {
    d.vanishRequested = false;
    d.Reappear();
    d.Wake();
    return;
  }
  // Stopped: vanish at once. Running: the thread vanishes, and this waits up to 5 s with the mutex
  // released.
  if (f == Fault::VanishDevice && on && !d.vanished) {
    if (!d.running) {
      d.Vanish();
      return;
    }
    d.vanishRequested = true;
    d.Wake();
    d.changed.wait_for(lock, std::chrono::seconds(5), [&] { return d.vanished || !d.running; });
  }
}

// No lock: FaultSet is atomic.
bool Bench::FaultOn(Fault f) const {
  return impl_->faults.On(f);
}

void Bench::SetSmuReading(const std::string& text) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->smu->SetFixedReading(text);
}

double Bench::PumpCurrentA() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->AdvanceCell(Clock::now());
  return impl_->cell.Pump().CurrentA;
}

double Bench::PumpVoltageV() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->AdvanceCell(Clock::now());
  return impl_->cell.Pump().VoltageV;
}

double Bench::SensorVoltageV() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->AdvanceCell(Clock::now());
  return impl_->cell.NernstVoltageV();
}

double Bench::CellPressureBar() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->AdvanceCell(Clock::now());
  return impl_->cell.PressureBar();
}

double Bench::SampleOxygenMol() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->AdvanceCell(Clock::now());
  return impl_->cell.SampleMol();
}

double Bench::SampleDelta() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->AdvanceCell(Clock::now());
  return impl_->cell.SampleDelta();
}

CellParameters Bench::Cell() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->cell.Parameters();
}

void Bench::SetCell(const CellParameters& c) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Time elapsed so far runs under the old parameters before the new ones apply.
  impl_->AdvanceCell(Clock::now());
  CellParameters p = c;
  // With a furnace controller, the furnace sets the temperature.
  if (impl_->furnace) p.FurnaceC = impl_->furnace->State().TemperatureC;
  impl_->cell.SetParameters(p);
}

}  // namespace sim
