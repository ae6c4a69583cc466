// The furnace controller over real pseudo-terminals: the simulated controller on the bench, a
// line that drops the first request, and the pymodbus slave (tests/modbus/pymodbus_server.py:
// address 3, holding register n = 0..63 holding 1000 + 7n, 40 holding 0xFFFF, others absent).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "furnace/Furnace.h"
#include "sim/FurnaceControllerSim.h"
#include "sim/SimBench.h"
#include "tests/modbus/FrameBytes.h"
#include "tests/modbus/ModbusPeers.h"
#include "tests/support/ScopedFormatSettings.h"
#include "tests/transport/LogCapture.h"
#include "tests/transport/PtyPeer.h"

namespace {

using modbustest::Bytes;
using modbustest::WithCrc;
using Lines = std::vector<std::string>;

// Status text TFurnace returns when no reply comes within the readout timeout; the retry tests
// also expect it at the end of longer statuses and log lines.
constexpr const char* kTimeout = "Timeout while waiting for response";

// Quick exchanges: a short pause between looks at the port, a short wait for silence.
void MakeQuick(TFurnace& f) {
  f.SetWindowsReadLoopTimeoutMS(20);
  // Each unanswered request then costs about 300 ms, so the silent-controller and lost-request
  // tests finish quickly.
  f.SetReadoutTimeoutMS(300);
  // No wait between write attempts, so a retry follows a failed attempt at once.
  f.SetRetryPauseMS(0);
}

// Runs the simulated bench with its furnace controller on a pseudo-terminal and a TFurnace pointed
// at it; the log capture collects what TFurnace logs, so tests can require certain lines or none.
class FurnaceOnBench : public ::testing::Test {
 protected:
  void StartBench(const sim::FurnaceOptions& layout, double startC, TFurnaceSettings settings) {
    sim::BenchOptions o;
    o.PaceOutput = false;
    o.Cell.FurnaceC = startC;
    o.Furnace = layout;
    // Forced on whatever layout the caller passes, since most tests pass {} for the default
    // layout.
    o.Furnace.Present = true;
    bench_ = std::make_unique<sim::Bench>(o);
    std::string error;
    ASSERT_TRUE(bench_->Start(&error)) << error;
    // Any port in the caller's settings is replaced by the bench's device, which exists once Start
    // has succeeded.
    settings.Port = bench_->FurnaceDevicePath();
    furnace_ = std::make_unique<TFurnace>(settings);
    MakeQuick(*furnace_);
  }
  void TearDown() override {
    // bench_ stays null in a test that never called StartBench.
    if (bench_) bench_->Stop();
  }

  ScopedFormatSettings fs_{TFormatSettings{}};
  transporttest::LogCapture log_;
  std::unique_ptr<sim::Bench> bench_;
  std::unique_ptr<TFurnace> furnace_;
};

TEST_F(FurnaceOnBench, RegistersAndScaleOfTwoLayouts) {
  struct Case {
    const char* what;
    int pv, sp;
    double scale, startC, write, held;
    std::string writeFrame;
  };
  for (const Case& c : {
           // Scale 10: 750.5 ºC is 7505 counts, 0x1D51, written to register 2. Scale 1: 700.4 ºC
           // becomes 700 counts, 0x02BC, in register 9, so 700 is what is held and read back.
           Case{"one decimal in registers 1 and 2", 1, 2, 10, 700, 750.5, 750.5,
                WithCrc(Bytes({1, 6, 0, 2, 0x1D, 0x51}))},
           Case{"whole degrees in registers 7 and 9", 7, 9, 1, 650, 700.4, 700,
                WithCrc(Bytes({1, 6, 0, 9, 0x02, 0xBC}))},
       }) {
    sim::FurnaceOptions layout;
    layout.ProcessValueRegister = c.pv;
    layout.SetpointRegister = c.sp;
    layout.Scale = c.scale;
    TFurnaceSettings s;
    s.ProcessValueRegister = static_cast<uint32_t>(c.pv);
    s.SetpointRegister = static_cast<uint32_t>(c.sp);
    s.Scale = c.scale;
    StartBench(layout, c.startC, s);
    const TFurnaceResult pv = furnace_->ReadProcessValue();
    EXPECT_EQ(pv.Status, "") << c.what;
    EXPECT_EQ(pv.TemperatureC, c.startC) << c.what;
    EXPECT_EQ(furnace_->ReadSetpoint().TemperatureC, c.startC) << c.what;
    // Drops the two reads above so only the write's frames are compared.
    bench_->ClearReceived();
    const TFurnaceResult w = furnace_->WriteSetpoint(c.write);
    EXPECT_EQ(w.Status, "") << c.what;
    // The write reports the held value, 700 for a request of 700.4, not the value asked for.
    EXPECT_EQ(w.TemperatureC, c.held) << c.what;
    EXPECT_EQ(bench_->Furnace().SetpointC, c.held) << c.what;
    // The write, then the read-back of the set-point register.
    EXPECT_EQ(bench_->FurnaceReceived(), c.writeFrame + WithCrc(Bytes({1, 3, 0, c.sp, 0, 1})))
        << c.what;
    EXPECT_EQ(furnace_->ReadSetpoint().TemperatureC, c.held) << c.what;
    bench_->Stop();
  }
  EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(FurnaceOnBench, WhatCannotBeWrittenIsRefusedBeforeAnythingIsSent) {
  TFurnaceSettings s;
  s.MaximumC = 800;
  StartBench({}, 700, s);
  struct Case {
    double setpoint;
    std::string status;
  };
  // At the default scale of 10, -3300 ºC would be -33000 counts, below the -32768 a signed 16-bit
  // register holds; each case is refused before the bench receives a byte.
  for (const Case& c : {
           Case{800.01, "Furnace set-point 800.01 ºC is above the maximum of 800 ºC; not written"},
           Case{1e9, "Furnace set-point 1000000000 ºC is above the maximum of 800 ºC; not written"},
           Case{std::nan(""), "Furnace set-point is not a number; not written"},
           Case{-3300, "Furnace set-point -3300 ºC is below what its register holds; not written"},
       }) {
    const TFurnaceResult r = furnace_->WriteSetpoint(c.setpoint);
    EXPECT_EQ(r.Status, c.status);
    EXPECT_FALSE(r.Ok());
  }
  EXPECT_EQ(bench_->FurnaceReceived(), "");
  EXPECT_EQ(bench_->Furnace().SetpointC, 700);
  // The maximum itself may be written.
  EXPECT_EQ(furnace_->WriteSetpoint(800).Status, "");
  // Without a port nothing is tried.
  TFurnace none;
  // A default-constructed TFurnace has no port; reads and writes both return the same status.
  EXPECT_EQ(none.ReadProcessValue().Status, "No furnace port in the settings file");
  EXPECT_EQ(none.WriteSetpoint(700).Status, "No furnace port in the settings file");
}

TEST_F(FurnaceOnBench, ControllerThatStopsAnsweringMidSequence) {
  StartBench({}, 700, {});
  // Two attempts keep the silent-write case to two timeouts of 300 ms.
  furnace_->SetWriteAttempts(2);
  EXPECT_EQ(furnace_->ReadProcessValue().TemperatureC, 700);
  EXPECT_EQ(furnace_->WriteSetpoint(720).Status, "");

  bench_->SetFault(sim::Fault::FurnaceSilent, true);
  bench_->ClearReceived();
  const TFurnaceResult pv = furnace_->ReadProcessValue();
  EXPECT_EQ(pv.Status, kTimeout);
  EXPECT_EQ(pv.TemperatureC, 0);
  EXPECT_EQ(furnace_->WriteSetpoint(730).Status,
            std::string("Furnace set-point 730 ºC not written after 2 attempts: ") + kTimeout);
  // Only the first failed attempt is logged; the last one's error is carried in the returned
  // status, and the failed read logs nothing.
  EXPECT_EQ(log_.Lines(),
            Lines{std::string("Furnace set-point 730 ºC, attempt 1 of 2 failed: ") + kTimeout});
  // 730 ºC at scale 10 is 7300 counts, 0x1C84, in register 2. The bench got one read of register 1
  // and the write twice; with no answer to either, no read-back followed.
  const std::string write = WithCrc(Bytes({1, 6, 0, 2, 0x1C, 0x84}));
  EXPECT_EQ(bench_->FurnaceReceived(), WithCrc(Bytes({1, 3, 0, 1, 0, 1})) + write + write);
  EXPECT_EQ(bench_->Furnace().SetpointC, 720) << "the controller keeps its last set-point";

  bench_->SetFault(sim::Fault::FurnaceSilent, false);
  EXPECT_EQ(furnace_->ReadSetpoint().TemperatureC, 720);
  // A register the controller lacks: its exception reply, not a value.
  TFurnaceSettings wrong = furnace_->Settings();
  // Register 5 is absent from the default simulated layout, which answers with Modbus exception 2.
  wrong.ProcessValueRegister = 5;
  furnace_->SetSettings(wrong);
  EXPECT_EQ(furnace_->ReadProcessValue().Status,
            "Furnace controller refused the request (Modbus exception 2)");
}

TEST_F(FurnaceOnBench, TwoThreadsTakeTurnsOnThePort) {
  StartBench({}, 700, {});
  std::vector<std::string> failures[2];
  // Both threads share furnace_ and its port, each alternating reads and writes, and every call
  // must succeed, so a reply taken by the wrong caller or interleaved frames would show up as a
  // failure status.
  auto work = [this](std::vector<std::string>& out, double setpoint) {
    for (int i = 0; i < 4; ++i) {
      const TFurnaceResult r =
          i % 2 ? furnace_->WriteSetpoint(setpoint) : furnace_->ReadProcessValue();
      if (!r.Ok()) out.push_back(r.Status);
    }
  };
  std::thread other(work, std::ref(failures[1]), 710);
  work(failures[0], 690);
  other.join();
  EXPECT_EQ(failures[0], Lines{});
  EXPECT_EQ(failures[1], Lines{});
}

// A write whose first try gets no answer is tried again.
TEST(FurnaceRetry, SecondTryOfAWriteSucceeds) {
  ScopedFormatSettings fs{TFormatSettings{}};
  transporttest::LogCapture log;
  sim::FurnaceOptions layout;
  sim::FurnaceControllerSim controller(layout, 700);
  int requests = 0;
  transporttest::PtyPeer peer;
  // The first request gets an empty answer, so that attempt times out; later ones go to the
  // simulated controller.
  peer.SetHandler([&](const std::string& request) {
    return ++requests == 1 ? std::string() : controller.Receive(request);
  });
  TFurnaceSettings s;
  s.Port = peer.Path();
  TFurnace furnace(s);
  MakeQuick(furnace);
  const TFurnaceResult r = furnace.WriteSetpoint(755);
  EXPECT_EQ(r.Status, "");
  EXPECT_EQ(r.TemperatureC, 755);
  EXPECT_EQ(requests, 3);  // the lost write, the write, the read-back
  EXPECT_EQ(controller.State().SetpointC, 755);
  // The default of three attempts shows in the log; the successful second attempt logs nothing.
  EXPECT_EQ(log.Lines(),
            Lines{std::string("Furnace set-point 755 ºC, attempt 1 of 3 failed: ") + kTimeout});
}

TEST(FurnacePymodbus, RegistersOfARealSlave) {
  modbustest::PymodbusPeer peer;
  const std::string error = peer.Start(ZK_PYMODBUS_SERVER);
  ASSERT_TRUE(error.empty()) << error;
  TFurnaceSettings s;
  s.Port = peer.Port();
  // The slave answers at its own address, not the default 1.
  s.Address = modbustest::PymodbusPeer::kAddress;
  TFurnace furnace(s);
  MakeQuick(furnace);
  // A longer wait for the real slave's replies than MakeQuick's 300 ms.
  furnace.SetReadoutTimeoutMS(1000);
  // Default registers 1 and 2 at scale 10: 1000 + 7 × 1 = 1007 counts is 100.7 ºC, and 1014 is
  // 101.4 ºC.
  EXPECT_EQ(furnace.ReadProcessValue().TemperatureC, 100.7);  // 1007
  EXPECT_EQ(furnace.ReadSetpoint().TemperatureC, 101.4);      // 1014
  const TFurnaceResult w = furnace.WriteSetpoint(250);
  EXPECT_EQ(w.Status, "");
  EXPECT_EQ(w.TemperatureC, 250);
  EXPECT_EQ(furnace.ReadSetpoint().TemperatureC, 250);

  TFurnaceSettings other = s;
  other.ProcessValueRegister = 40;  // 0xFFFF: -1 count
  furnace.SetSettings(other);
  // At scale 10 the -1 count is -0.1 ºC.
  EXPECT_EQ(furnace.ReadProcessValue().TemperatureC, -0.1);
  other.ProcessValueRegister = 100;  // absent
  // Register 100 lies beyond the slave's 0..63, so it refuses with exception 2.
  furnace.SetSettings(other);
  EXPECT_EQ(furnace.ReadProcessValue().Status,
            "Furnace controller refused the request (Modbus exception 2)");
  other.Address = 4;  // nobody there
  furnace.SetSettings(other);
  // Back to a 300 ms wait, since no reply will come from address 4.
  furnace.SetReadoutTimeoutMS(300);
  EXPECT_EQ(furnace.ReadProcessValue().Status, kTimeout);
  peer.Stop();
}

}  // namespace
