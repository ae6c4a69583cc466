// The simulated furnace: its ramp and lag as numbers, its controller's Modbus replies byte for
// byte, and the controller on the bench, where the cell (and so the thermocouple) follows it.
#include <gtest/gtest.h>

#include <string>

#include "sim/FurnaceControllerSim.h"
#include "sim/FurnaceModel.h"
#include "tests/modbus/FrameBytes.h"
#include "tests/sim/BenchFixture.h"
#include "thermo/Thermocouples.h"

#ifdef ZK_SIM_PORT_LIST
#include "transport/CommPortList.h"
#endif

namespace {

using modbustest::Bytes;
using modbustest::WithCrc;
using sim::FurnaceState;
using sim::FurnaceStep;

FurnaceState Holding(double c, double setpoint) {
  return FurnaceState{c, c, setpoint};
}

// Each case takes one FurnaceStep from the given state; a ramp of 0 ºC/min means the working
// set-point jumps to the set-point at once, and a time constant of 0 s means the temperature
// equals the working set-point. Worked case "ramp and lag, heating": the ramp at 0.1 ºC/s reaches
// 710 at exactly 100 s, and the lagged temperature is 700 + 0.1·(100 − 50·(1 − e^−2)) = 705.677.
// After that the remaining 4.323 ºC gap decays by e^−2 over the next 100 s, giving 709.415.
TEST(FurnaceModel, RampAndLagInNumbers) {
  struct Case {
    const char* what;
    FurnaceState from;
    double ramp, tau, seconds;
    double temperature, working;
  };
  for (const Case& c : {
           Case{"no ramp limit: the lag alone, 750 - 50/e", Holding(700, 750), 0, 100, 100,
                731.6060279414279, 750},
           Case{"no lag: the ramp alone, 10 ºC/min", Holding(700, 750), 10, 0, 60, 710, 710},
           Case{"the ramp ends at the set-point", Holding(700, 750), 10, 0, 600, 750, 750},
           Case{"cooling ramps down", Holding(700, 650), 10, 0, 120, 680, 680},
           // 6 ºC/min = 0.1 ºC/s behind a lag of 50 s: 5 ºC behind the ramp, less the start.
           Case{"ramp and lag, heating", Holding(700, 710), 6, 50, 100, 705.6766764161831, 710},
           Case{"ramp and lag, cooling", Holding(700, 690), 6, 50, 100, 694.3233235838169, 690},
           Case{"then the lag closes the gap", Holding(700, 710), 6, 50, 200, 709.4149017782606,
                710},
           Case{"at the set-point it stays", Holding(700, 700), 10, 120, 3600, 700, 700},
           Case{"no time, no change", Holding(700, 750), 10, 120, 0, 700, 700},
       }) {
    // The arguments are the ramp in ºC/min, the time constant in s and the elapsed time in s. The
    // step may change only the temperature and the working set-point, never the target set-point.
    const FurnaceState s = FurnaceStep(c.from, c.ramp, c.tau, c.seconds);
    EXPECT_NEAR(s.TemperatureC, c.temperature, 1e-9) << c.what;
    EXPECT_NEAR(s.WorkingSetpointC, c.working, 1e-9) << c.what;
    EXPECT_EQ(s.SetpointC, c.from.SetpointC) << c.what;
  }
}

// 1000 steps of 1.5 s must match one step of 1500 s within 1e-9. So FurnaceStep must solve the
// ramp and the lag exactly over any interval, with no error that builds up with step size.
TEST(FurnaceModel, ManySmallStepsGiveTheOneLargeStep) {
  FurnaceState many{650, 660, 760};
  for (int i = 0; i < 1000; ++i) many = FurnaceStep(many, 5, 90, 1.5);
  const FurnaceState one = FurnaceStep({650, 660, 760}, 5, 90, 1500);
  EXPECT_NEAR(many.TemperatureC, one.TemperatureC, 1e-9);
  EXPECT_NEAR(many.WorkingSetpointC, one.WorkingSetpointC, 1e-9);
  EXPECT_GT(one.TemperatureC, 755);  // ramp over after 1200 s, then 300 s of lag
}

// --- The controller's replies ------------------------------------------------------------------

sim::FurnaceOptions Layout() {
  // Address 1, with the process value in register 1 and the set-point in register 2. With no ramp
  // and no lag the temperature reaches a written set-point as soon as any time passes. At the
  // default scale, 700 ºC reads as 7000.
  sim::FurnaceOptions o;
  o.Present = true;
  o.Address = 1;
  o.ProcessValueRegister = 1;
  o.SetpointRegister = 2;
  o.RampCPerMin = 0;
  o.TimeConstantS = 0;
  return o;
}

// Modbus RTU functions 3 (read registers), 6 (write one register) and 8 (diagnostics, sub-function
// 0 echoes). Errors are answered as function | 0x80 with exception code 1, 2 or 3. A frame for
// another address, or one whose CRC does not check, gets no reply at all.
TEST(FurnaceController, AnswersRequestsByteForByte) {
  struct Case {
    const char* what;
    std::string request, reply;
  };
  sim::FurnaceControllerSim c(Layout(), 700);
  const std::string writeSp = WithCrc(Bytes({1, 6, 0, 2, 0x1D, 0x4C}));  // 7500: 750.0 ºC
  for (const Case& k : {
           Case{"process value 7000", WithCrc(Bytes({1, 3, 0, 1, 0, 1})),
                WithCrc(Bytes({1, 3, 2, 0x1B, 0x58}))},
           Case{"both registers", WithCrc(Bytes({1, 3, 0, 1, 0, 2})),
                WithCrc(Bytes({1, 3, 4, 0x1B, 0x58, 0x1B, 0x58}))},
           Case{"the set-point written is echoed", writeSp, writeSp},
           Case{"and reads back", WithCrc(Bytes({1, 3, 0, 2, 0, 1})),
                WithCrc(Bytes({1, 3, 2, 0x1D, 0x4C}))},
           Case{"diagnostic echo", WithCrc(Bytes({1, 8, 0, 0, 0x12, 0x34})),
                WithCrc(Bytes({1, 8, 0, 0, 0x12, 0x34}))},
           Case{"a register it lacks", WithCrc(Bytes({1, 3, 0, 5, 0, 1})),
                WithCrc(Bytes({1, 0x83, 2}))},
           Case{"a range running past its registers", WithCrc(Bytes({1, 3, 0, 2, 0, 2})),
                WithCrc(Bytes({1, 0x83, 2}))},
           Case{"no registers", WithCrc(Bytes({1, 3, 0, 1, 0, 0})), WithCrc(Bytes({1, 0x83, 3}))},
           Case{"the process value is read-only", WithCrc(Bytes({1, 6, 0, 1, 0, 0})),
                WithCrc(Bytes({1, 0x86, 2}))},
           Case{"another diagnostic", WithCrc(Bytes({1, 8, 0, 1, 0, 0})),
                WithCrc(Bytes({1, 0x88, 1}))},
           Case{"another function", WithCrc(Bytes({1, 4, 0, 1, 0, 1})),
                WithCrc(Bytes({1, 0x84, 1}))},
           Case{"another device", WithCrc(Bytes({2, 3, 0, 1, 0, 1})), ""},
           Case{"a damaged request", Bytes({1, 3, 0, 1, 0, 1, 0, 0}), ""},
       }) {
    EXPECT_EQ(c.Receive(k.request), k.reply) << k.what;
  }
  EXPECT_EQ(c.State().SetpointC, 750);
}

// Receive buffers bytes across calls. It skips bytes that do not start a valid frame, such as the
// Prologix query. It answers a frame split over two calls once the frame is complete, and answers
// two frames in one call with both replies joined.
TEST(FurnaceController, FindsRequestsAmongStrayBytesAndInPieces) {
  sim::FurnaceControllerSim c(Layout(), 700);
  const std::string read = WithCrc(Bytes({1, 3, 0, 1, 0, 1}));
  const std::string reply = WithCrc(Bytes({1, 3, 2, 0x1B, 0x58}));
  // The instrument search asks every port for a Prologix controller first.
  EXPECT_EQ(c.Receive("++ver\r"), "");
  EXPECT_EQ(c.Receive(read), reply);
  EXPECT_EQ(c.Receive(read.substr(0, 3)), "");
  EXPECT_EQ(c.Receive(read.substr(3)), reply);
  EXPECT_EQ(c.Receive(read + read), reply + reply);
  // A request cut off by its client's departure is forgotten.
  EXPECT_EQ(c.Receive(read.substr(0, 5)), "");
  c.Reset();
  EXPECT_EQ(c.Receive(read), reply);
}

// With Scale 1 the registers hold whole degrees as signed 16-bit values, so 0xFFF6 is −10 ºC.
// Advance(1) lets the process value reach that set-point, and it reads back with the same bytes.
TEST(FurnaceController, SetpointsInTwosComplementAndBroadcastWrites) {
  sim::FurnaceOptions o = Layout();
  o.Scale = 1;
  sim::FurnaceControllerSim c(o, 25);
  EXPECT_EQ(c.Receive(WithCrc(Bytes({1, 6, 0, 2, 0xFF, 0xF6}))),
            WithCrc(Bytes({1, 6, 0, 2, 0xFF, 0xF6})));
  EXPECT_EQ(c.State().SetpointC, -10);
  c.Advance(1);
  EXPECT_EQ(c.Receive(WithCrc(Bytes({1, 3, 0, 1, 0, 1}))), WithCrc(Bytes({1, 3, 2, 0xFF, 0xF6})));
  // Address 0 reaches every device and none answers.
  EXPECT_EQ(c.Receive(WithCrc(Bytes({0, 6, 0, 2, 0, 40}))), "");
  EXPECT_EQ(c.State().SetpointC, 40);
}

// --- On the bench ------------------------------------------------------------------------------

class FurnaceBench : public simtest::BenchTest {
 protected:
  // The bench runs with the same register layout as the tests above and is registered in the port
  // list. A pseudo-terminal client on the furnace's device plays the controller's master.
  void SetUp() override {
    sim::BenchOptions o = simtest::FastOptions();
    o.Furnace = Layout();
    o.RegisterInPortList = true;
    StartBench(o);
    furnace_ = std::make_unique<simtest::PtyClient>(Bench().FurnaceDevicePath());
    ASSERT_TRUE(furnace_->IsOpen());
  }
  void TearDown() override {
    // The client is closed before the bench it is connected to is torn down.
    furnace_.reset();
    BenchTest::TearDown();
  }
  // What comes back within the bound, up to replyBytes.
  std::string Exchange(const std::string& request, size_t replyBytes, int boundMs = 2000) {
    furnace_->Write(request);
    std::string got;
    for (int i = 0; i < boundMs / 20 && got.size() < replyBytes; ++i) got += furnace_->ReadFor(20);
    return got;
  }
  std::unique_ptr<simtest::PtyClient> furnace_;
};

TEST_F(FurnaceBench, CellAndThermocoupleFollowTheFurnace) {
  EXPECT_NE(Bench().FurnaceDevicePath(), Bench().DevicePath());
#ifdef ZK_SIM_PORT_LIST
  const int n = Bench().FurnaceComNumber();
  ASSERT_GT(n, 0);
  EXPECT_EQ(TCommPortList::ResolvePortName("COM" + std::to_string(n)), Bench().FurnaceDevicePath());
#endif
  const std::string write = WithCrc(Bytes({1, 6, 0, 2, 0x1D, 0x4C}));
  // The echo of a write-single-register request is the 8-byte request itself.
  EXPECT_EQ(Exchange(write, 8), write);
  EXPECT_EQ(Bench().FurnaceReceived(), write);
  // No ramp, no lag: the furnace is at 750 ºC as soon as any time has passed.
  for (int tries = 0; Bench().Furnace().TemperatureC != 750 && tries < 100; ++tries) continue;
  EXPECT_EQ(Bench().Furnace().TemperatureC, 750);
  EXPECT_EQ(Bench().Cell().FurnaceC, 750);
  EXPECT_EQ(Exchange(WithCrc(Bytes({1, 3, 0, 1, 0, 1})), 7), WithCrc(Bytes({1, 3, 2, 0x1D, 0x4C})));
  Address(2);
  Client().Send(":ROUT:CLOSE (@4)");
  // The expected reading is the thermocouple EMF at 750 ºC minus the EMF at 25 ºC, scaled by 1e-6,
  // measured on channel 4 at address 2.
  const double emf = (EmfFromTemperature(4, 750) - EmfFromTemperature(4, 25)) * 1e-6;
  EXPECT_NEAR(std::stod(Query("func 'Volt:DC';:MEAS?")), emf, 1e-8);
  // The cell takes new parameters, not a temperature of its own.
  sim::CellParameters p = Bench().Cell();
  p.FurnaceC = 500;
  // SetCell takes the other parameters but keeps FurnaceC at the furnace's temperature, so the 500
  // ºC given here is dropped.
  Bench().SetCell(p);
  EXPECT_EQ(Bench().Cell().FurnaceC, 750);
}

// The read-back after clearing the fault still gives 7000 (700.0 ºC). That shows the silenced
// write was discarded, not just left unanswered.
TEST_F(FurnaceBench, SilentControllerTakesNothingIn) {
  const std::string read = WithCrc(Bytes({1, 3, 0, 2, 0, 1}));
  Bench().SetFault(sim::Fault::FurnaceSilent, true);
  EXPECT_EQ(Exchange(WithCrc(Bytes({1, 6, 0, 2, 0x1D, 0x4C})), 8, 300), "");
  EXPECT_EQ(Bench().Furnace().SetpointC, 700);
  Bench().SetFault(sim::Fault::FurnaceSilent, false);
  EXPECT_EQ(Exchange(read, 7), WithCrc(Bytes({1, 3, 2, 0x1B, 0x58})));
}

}  // namespace
