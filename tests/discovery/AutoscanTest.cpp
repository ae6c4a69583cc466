// The instrument search against the simulated bench (Prologix controller, Keithley 2401 at 1,
// Keithley 2000 at 2, optionally a furnace controller), against ports with nobody answering,
// and against the pymodbus slave (address 3) on a socat pseudo-terminal pair. The search's own
// pauses are real, so the tests keep the polled address ranges short.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "discovery/Autoscan.h"
#include "furnace/Furnace.h"
#include "modbus/Modbus.h"
#include "sim/Keithley2000Sim.h"
#include "sim/Keithley2401Sim.h"
#include "sim/PrologixSim.h"
#include "tests/discovery/ScanFixture.h"
#include "tests/modbus/ModbusPeers.h"
#include "tests/support/ScopedLocale.h"
#include "tests/transport/LogCapture.h"
#include "tests/transport/PtyPeer.h"

using discoverytest::Ports;
using discoverytest::QuickBench;
using discoverytest::RecordingView;
using Lines = std::vector<std::string>;

namespace {

// The controller's version line with its CR LF, as the memo shows it after "Version: ".
const std::string kVersion = std::string(sim::PrologixSim::kVersion) + "\r\n";
// The SourceMeter's identification is longer than the one 80-byte read of an exchange.
const std::string kSmuId =
    (sim::Keithley2401Sim::kIdentification + std::string("\n")).substr(0, 80);
// Kept without a line end. GPIBInfo holds the reply with its "\n" while the memo line shows it
// without.
const std::string kDmmId = sim::Keithley2000Sim::kIdentification;

// The identification exchanges for one device, as they go out on the wire, for the given
// terminators in turn.
std::string IdentificationTraffic(int address, std::initializer_list<int> terminators) {
  // For each device: four setup commands ending with its address, then, for every terminator
  // tried, an exchange of five commands that sets the terminator by number, asks for the
  // identification, reads and serially polls.
  std::string s = "++eoi 1\r++eot_enable 0\r++auto 0\r++addr " + std::to_string(address) + "\r";
  for (int t : terminators)
    s += "*CLS\r++eos " + std::to_string(t) + "\r*IDN?\r++read eoi\r++spoll\r";
  return s;
}

class AutoscanTest : public ::testing::Test {
 protected:
  // The isolated port list holds only the ports a test registers.
  void SetUp() override { ASSERT_TRUE(ports_.Ok()); }

  // Starts the simulated bench and records the COM name under which its controller port appears.
  void StartBench(const sim::BenchOptions& o) {
    bench_ = std::make_unique<sim::Bench>(o);
    std::string error;
    ASSERT_TRUE(bench_->Start(&error)) << error;
    ASSERT_GT(bench_->ComNumber(), 0) << "the bench is not in the port list";
    benchPort_ = "COM" + std::to_string(bench_->ComNumber());
  }
  void TearDown() override {
    if (bench_) bench_->Stop();
  }

  // A search whose view is recorded.
  std::unique_ptr<TAutoScan> NewScan() {
    // view_ points into the view that the scan owns, so it is valid only while that scan lives.
    auto view = std::make_unique<RecordingView>();
    view_ = view.get();
    return std::make_unique<TAutoScan>(std::move(view));
  }
  // A finished search for furnace controllers only, at addresses 1 to addressLimit.
  std::unique_ptr<TAutoScan> FurnaceScan(int32_t addressLimit) {
    auto scan = NewScan();
    scan->SetSearchForGPIB(false);
    scan->SetSearchForFurnaces(true);
    scan->SetModbusScanAddressLimit(addressLimit);
    // ShowForm runs the whole search before it returns, so the results can be read right after it.
    scan->ShowForm();
    return scan;
  }

  discoverytest::IsolatedPortList ports_;
  transporttest::LogCapture log_;
  std::unique_ptr<sim::Bench> bench_;
  std::string benchPort_;
  RecordingView* view_ = nullptr;
};

}  // namespace

TEST_F(AutoscanTest, StartUpSearchFindsBothInstrumentsWithTheirIdentification) {
  StartBench(QuickBench());
  auto scan = NewScan();
  // The bench answers at 1 and 2, so 0, 3 and 4 are silent.
  scan->GPIBLowAddr = 0;
  scan->GPIBHighAddr = 4;
  scan->ShowForm();

  const std::string& p = benchPort_;
  const Lines expected = {
      "Please wait until the search finishes.",
      "",
      "Found following serial ports: " + p,
      "",
      "  Scanning serial port " + p + " for Prologix USB-GPIB converter",
      "    Found Prologix USB-GPIB converter on port: " + p,
      "      Version: " + kVersion,
      "    Using following serial ports for GPIB network: " + p,
      "",
      "Performing serial poll on possible GPIB addresses on serial port " + p,
      "  Serial poll 0 does not respond",
      "  Serial poll 1 responds: 0",
      "  Serial poll 2 responds: 0",
      "  Serial poll 4 does not respond",
      "",
      "GPIB devices found on port " + p + " at following addresses: 1, 2",
      "  Identifying GPIB devices",
      "",
      "  GPIB device 0 on port: " + p + " at address: 1",
      "    IDN?      : " + kSmuId,
      "    Terminator: CR+LF",
      "",
      "  GPIB device 1 on port: " + p + " at address: 2",
      "    IDN?      : " + kDmmId,
      "    Terminator: CR+LF",
      "",
      "Autosearch is complete.",
  };
  EXPECT_EQ(scan->memo.Lines(), expected);
  std::string joined;
  for (size_t i = 0; i < expected.size(); ++i) joined += (i ? "\n" : "") + expected[i];
  // Findings is the memo's lines joined by "\n", with no line end at the end.
  EXPECT_EQ(scan->Findings(), joined);

  // The silent run 3..4 is one line rewritten; answering addresses keep their own lines.
  const auto first =
      std::find(view_->Events.begin(), view_->Events.end(), "+  Serial poll 0 does not respond");
  ASSERT_NE(first, view_->Events.end());
  // Events starting with "+" add a line and those starting with "=" rewrite the last one. The poll
  // events end at the next "+" event, the blank line after polling.
  const Lines pollEvents(first, std::find(first, view_->Events.end(), "+"));
  EXPECT_EQ(pollEvents, (Lines{"+  Serial poll 0 does not respond", "+  Serial poll 1 responds: 0",
                               "+  Serial poll 2 responds: 0", "+  Serial poll 3 does not respond",
                               "=  Serial poll 4 does not respond"}));
  EXPECT_EQ(view_->Events.front(), "+Please wait until the search finishes.");
  // "[started]" comes after the first line and the blank line.
  EXPECT_EQ(view_->Events[2], "[started]");
  EXPECT_EQ(view_->Events.back(), "[finished]");
  // The search hands control to the view many times while it works.
  EXPECT_GT(view_->ProcessEventsCalls, 20);

  ASSERT_EQ(scan->GPIBInfo.size(), 2u);
  EXPECT_EQ(scan->GPIBInfo[0].ComPort, p);
  EXPECT_EQ(scan->GPIBInfo[0].Address, 1);
  EXPECT_EQ(scan->GPIBInfo[0].IDN, kSmuId) << "the reply is kept as read";
  // Terminator 0 is the one the memo shows as CR+LF.
  EXPECT_EQ(scan->GPIBInfo[0].Terminator, 0);
  EXPECT_EQ(scan->GPIBInfo[0].OPT, "");
  EXPECT_EQ(scan->GPIBInfo[1].Address, 2);
  EXPECT_EQ(scan->GPIBInfo[1].IDN, kDmmId + "\n");
  EXPECT_EQ(scan->PrologixComPorts, Ports({bench_->ComNumber()}));
  EXPECT_EQ(scan->FoundComPorts, Ports({bench_->ComNumber()}));
  EXPECT_TRUE(scan->FurnaceInfo.empty());

  // One "++spoll" per address 0 to 4, then identification of devices 1 and 2. Each identification
  // tries only terminator 0, because the first try is answered.
  std::string polls;
  for (int a = 0; a <= 4; ++a) polls += "++spoll " + std::to_string(a) + "\r";
  EXPECT_EQ(bench_->Received(),
            "++ver\r" + polls + IdentificationTraffic(1, {0}) + IdentificationTraffic(2, {0}));

  // Only the identification runs with the traffic log on.
  const Lines& log = log_.Lines();
  // Identifying one device with one terminator sends 4 + 5 = 9 commands, and each is logged with
  // its port, giving 2 × 9. The polls of addresses 0 to 4 are not logged, so the bare "++spoll" of
  // the two identifications appears twice.
  EXPECT_EQ(std::count(log.begin(), log.end(), "PortName                 : " + p), 2 * 9);
  EXPECT_EQ(std::count(log.begin(), log.end(), "As string                : ++spoll\r"), 2);
}

TEST_F(AutoscanTest, InstrumentNeedingAnotherTerminatorIsIdentifiedWithIt) {
  sim::BenchOptions o = QuickBench();
  o.SmuPresent = false;
  // The simulated multimeter answers only when terminator 2 is set.
  o.DmmRequiredEos = 2;
  StartBench(o);
  auto scan = NewScan();
  scan->GPIBLowAddr = 2;
  scan->GPIBHighAddr = 2;
  scan->ShowForm();

  ASSERT_EQ(scan->GPIBInfo.size(), 1u);
  EXPECT_EQ(scan->GPIBInfo[0].IDN, kDmmId + "\n");
  EXPECT_EQ(scan->GPIBInfo[0].Terminator, static_cast<uint8_t>(TGPIBTerminator::ct10));
  const Lines& lines = scan->memo.Lines();
  // The last six memo lines: the device block and the closing line.
  const Lines tail(lines.end() - 6, lines.end());
  EXPECT_EQ(tail, (Lines{"", "  GPIB device 0 on port: " + benchPort_ + " at address: 2",
                         "    IDN?      : " + kDmmId, "    Terminator: LF", "",
                         "Autosearch is complete."}));
  // CR+LF and CR were tried first and the search stopped at LF.
  EXPECT_EQ(bench_->Received(), "++ver\r++spoll 2\r" + IdentificationTraffic(2, {0, 1, 2}));
}

TEST_F(AutoscanTest, InstrumentWhosePollNeverReadsZeroStaysUnidentifiedButFound) {
  sim::BenchOptions o = QuickBench();
  o.DmmPresent = false;
  StartBench(o);
  // The poll reply is never a number, which the memo shows as ERR.
  bench_->SetFault(sim::Fault::NonNumericPoll, true);
  auto scan = NewScan();
  scan->GPIBLowAddr = 1;
  scan->GPIBHighAddr = 1;
  scan->ShowForm();

  // The device is listed after all four terminators have failed. Its identification stays empty
  // and its terminator falls back to 0.
  ASSERT_EQ(scan->GPIBInfo.size(), 1u);
  EXPECT_EQ(scan->GPIBInfo[0].IDN, "");
  EXPECT_EQ(scan->GPIBInfo[0].Terminator, 0);
  const Lines& lines = scan->memo.Lines();
  const Lines tail(lines.end() - 10, lines.end());
  EXPECT_EQ(tail,
            (Lines{"  Serial poll 1 responds: ERR", "",
                   "GPIB devices found on port " + benchPort_ + " at following addresses: 1",
                   "  Identifying GPIB devices", "",
                   "  GPIB device 0 on port: " + benchPort_ + " at address: 1",
                   "    IDN?      : ", "    Terminator: CR+LF", "", "Autosearch is complete."}));
  EXPECT_EQ(bench_->Received(), "++ver\r++spoll 1\r" + IdentificationTraffic(1, {0, 1, 2, 3}));
}

TEST_F(AutoscanTest, PortsWithoutControllerAreReportedAndNotPolled) {
  // A bench whose controller never answers, and a pseudo-terminal with nobody at its far end.
  StartBench(QuickBench());
  // The bench's controller never answers the version request.
  bench_->SetFault(sim::Fault::ControllerSilent, true);
  transporttest::PtyPeer nobody;
  ASSERT_FALSE(nobody.Path().empty());
  // A port registered after the bench gets a higher number, so it is listed and probed second.
  const int nobodyNumber = TCommPortList::RegisterPort(nobody.Path());
  ASSERT_GT(nobodyNumber, bench_->ComNumber());
  const std::string q = "COM" + std::to_string(nobodyNumber);

  auto scan = NewScan();
  scan->GPIBLowAddr = 0;
  scan->GPIBHighAddr = 4;
  scan->ShowForm();
  TCommPortList::UnregisterPort(nobody.Path());

  const std::string& p = benchPort_;
  // Neither port answers the version request, so the GPIB search is given up before any poll is
  // sent.
  EXPECT_EQ(scan->memo.Lines(),
            (Lines{"Please wait until the search finishes.", "",
                   "Found following serial ports: " + p + ", " + q, "",
                   "  Scanning serial port " + p + " for Prologix USB-GPIB converter",
                   "    No Prologix on this port", "",
                   "  Scanning serial port " + q + " for Prologix USB-GPIB converter",
                   "    No Prologix on this port",
                   "    No serial port(s) found with Prologix USB-GPIB device(s), cannot search "
                   "for GPIB devices",
                   "", "Autosearch is complete."}));
  EXPECT_TRUE(scan->PrologixComPorts.none());
  EXPECT_TRUE(scan->GPIBInfo.empty());
  EXPECT_EQ(bench_->Received(), "++ver\r");
  EXPECT_EQ(nobody.Received(), "++ver\r");
}

TEST_F(AutoscanTest, WithoutAnySerialPortTheSearchEndsEarly) {
  // The isolated list holds no port, so the search ends before either the GPIB or the furnace
  // search starts.
  auto scan = NewScan();
  scan->GPIBHighAddr = 4;
  scan->SetSearchForFurnaces(true);
  scan->ShowForm();
  EXPECT_EQ(scan->memo.Lines(),
            (Lines{"Please wait until the search finishes.", "",
                   "Can not find any serial ports on this system",
                   "No serial port was detected. Cannot look for instruments."}));
  EXPECT_TRUE(scan->FoundComPorts.none());
  EXPECT_EQ(view_->Events.back(), "[finished]") << "closing is offered at the early end too";
}

TEST_F(AutoscanTest, PresetPortsAreUsedUnchangedWithoutEnumeration) {
  StartBench(QuickBench());
  // Present but not preset: must not be touched.
  transporttest::PtyPeer other;
  // This peer answers every request with a controller's version line but is not preset, so it must
  // get nothing.
  other.ReplyAlways(kVersion);
  const int otherNumber = TCommPortList::RegisterPort(other.Path());
  ASSERT_GT(otherNumber, 0);

  auto scan = NewScan();
  // A preset port list skips enumeration, and the memo names the ports as preset.
  scan->FoundComPorts = Ports({bench_->ComNumber()});
  scan->GPIBLowAddr = 5;  // high below low: nothing is polled
  scan->GPIBHighAddr = 4;
  scan->ShowForm();
  TCommPortList::UnregisterPort(other.Path());

  const std::string& p = benchPort_;
  EXPECT_EQ(
      scan->memo.Lines(),
      (Lines{"Please wait until the search finishes.", "",
             "Using following preset serial ports: " + p, "",
             "  Scanning serial port " + p + " for Prologix USB-GPIB converter",
             "    Found Prologix USB-GPIB converter on port: " + p, "      Version: " + kVersion,
             "    Using following serial ports for GPIB network: " + p, "",
             "Performing serial poll on possible GPIB addresses on serial port " + p, "",
             "No GPIB devices found on port : " + p, "", "Autosearch is complete."}));
  // The preset list is left as it was given.
  EXPECT_EQ(scan->FoundComPorts, Ports({bench_->ComNumber()}));
  EXPECT_EQ(bench_->Received(), "++ver\r");
  EXPECT_EQ(other.Received(), "");
}

class AutoscanCase : public AutoscanTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AutoscanCase, ControllerVersionIsRecognisedWithoutRegardToCase) {
  // Each locale has its own letter-case rules, and the version match must come out the same under
  // all of them.
  ScopedLocale locale(GetParam());
  ASSERT_TRUE(locale.Ok());
  transporttest::PtyPeer upper, lower, other;
  upper.ReplyAlways("PROLOGIX GPIB-USB CONTROLLER VERSION 6.107\r\n");
  lower.ReplyAlways("prologix gpib-usb controller version 6.107\r\n");
  // Not the controller's name, so this port is not taken.
  other.ReplyAlways("PROLOGI-X\r\n");
  const int u = TCommPortList::RegisterPort(upper.Path());
  const int l = TCommPortList::RegisterPort(lower.Path());
  const int o = TCommPortList::RegisterPort(other.Path());
  ASSERT_GT(u, 0);
  ASSERT_GT(l, 0);
  ASSERT_GT(o, 0);
  auto scan = NewScan();
  scan->FoundComPorts = Ports({u, l, o});
  // The GPIB search is off, but every preset port is still probed for a controller.
  scan->SetSearchForGPIB(false);
  scan->ShowForm();
  for (const auto* peer : {&upper, &lower, &other}) TCommPortList::UnregisterPort(peer->Path());
  EXPECT_EQ(scan->PrologixComPorts, Ports({u, l}));
}

INSTANTIATE_TEST_SUITE_P(Locales, AutoscanCase, ::testing::ValuesIn(kCaseTestLocales),
                         LocaleParamName);

TEST_F(AutoscanTest, PortWithoutComNameIsProbedUnderTheEmptyName) {
  auto scan = NewScan();
  // A port number with no COM name; the memo shows the empty name where the port name goes.
  scan->FoundComPorts = Ports({static_cast<int>(TCommPort::spCustom)});
  scan->SetSearchForGPIB(false);
  scan->ShowForm();
  EXPECT_EQ(
      scan->memo.Lines(),
      (Lines{
          "Please wait until the search finishes.", "", "Using following preset serial ports: ", "",
          "  Scanning serial port  for Prologix USB-GPIB converter", "    No Prologix on this port",
          "Not searching for Prologix USB-GPIB devices", "", "Autosearch is complete."}));
}

TEST(AutoscanSettings, ModbusLimitAcceptsOnlyOneTo256AndPortNamesAreOrdered) {
  TAutoScan scan;
  // 255 is the limit when nothing has been set.
  EXPECT_EQ(scan.ModbusScanAddressLimit(), 255);
  // Values outside 1 to 256 are ignored, and the limit keeps its value.
  for (int refused : {0, -1, 257, 300}) {
    scan.SetModbusScanAddressLimit(refused);
    EXPECT_EQ(scan.ModbusScanAddressLimit(), 255) << refused;
  }
  scan.SetModbusScanAddressLimit(1);
  EXPECT_EQ(scan.ModbusScanAddressLimit(), 1);
  scan.SetModbusScanAddressLimit(256);
  EXPECT_EQ(scan.ModbusScanAddressLimit(), 256);

  // Ports are listed by number, not by text, so COM10 comes before COM200.
  EXPECT_EQ(TAutoScan::PortsAsString(Ports({200, 3, 10, 254})), "COM3, COM10, COM200, COM254");
  EXPECT_EQ(TAutoScan::PortsAsString(TPortsList{}), "");
  EXPECT_EQ(TAutoScan::PortAsString(TCommPort::spNone), "");
  // Terminator numbers 0 to 3 have names; 3 is Nothing and anything higher is Unknown.
  EXPECT_EQ(TAutoScan::TerminatorName(3), "Nothing");
  EXPECT_EQ(TAutoScan::TerminatorName(4), "Unknown");
}

TEST(AutoscanMemo, MarkerRuleReplacesOnlyALastLineEndingWithTheMarker) {
  // A new line replaces the last one when the last line ends with the marker. Here b replaces a
  // and c replaces b. d is added after "c succeed", and e replaces d. f is added because "e Fail"
  // differs in letter case, and g is added because "f failed" ends in "failed", not "fail".
  TAutoScanMemo memo;
  memo.AddProgress("a fail", "fail");  // nothing to replace yet
  memo.AddProgress("b fail", "fail");
  memo.AddProgress("c succeed", "fail");
  memo.AddProgress("d fail", "fail");
  memo.AddProgress("e Fail", "fail");  // letter case counts
  memo.AddProgress("f failed", "fail");
  memo.AddProgress("g fail", "fail");
  EXPECT_EQ(memo.Lines(), (Lines{"c succeed", "e Fail", "f failed", "g fail"}));
  EXPECT_EQ(memo.Text(), "c succeed\ne Fail\nf failed\ng fail");
}

// --- Modbus ----------------------------------------------------------------------------------

namespace {

class AutoscanModbus : public AutoscanTest {
 protected:
  void SetUp() override {
    AutoscanTest::SetUp();
    // The server is started from the build-configured script. An empty error string means it
    // started.
    const std::string error = peer_.Start(ZK_PYMODBUS_SERVER);
    ASSERT_TRUE(error.empty()) << error;
  }
  void TearDown() override {
    // The peer stops before the base fixture stops the bench.
    peer_.Stop();
    AutoscanTest::TearDown();
  }

  modbustest::PymodbusPeer peer_;
};

}  // namespace

TEST_F(AutoscanModbus, DeviceAtAddress3AmongSilentAddressesIsFound) {
  // The bench's controller port is left out of the furnace search.
  StartBench(QuickBench());
  const int modbusNumber = TCommPortList::RegisterPort(peer_.Port());
  ASSERT_GT(modbusNumber, bench_->ComNumber());
  const std::string m = "COM" + std::to_string(modbusNumber);

  // Furnace search only, polling Modbus addresses 1 to 4.
  auto scan = FurnaceScan(4);
  TCommPortList::UnregisterPort(peer_.Port());

  const std::string& p = benchPort_;
  EXPECT_EQ(
      scan->memo.Lines(),
      (Lines{"Please wait until the search finishes.", "",
             "Found following serial ports: " + p + ", " + m, "",
             "  Scanning serial port " + p + " for Prologix USB-GPIB converter",
             "    Found Prologix USB-GPIB converter on port: " + p, "      Version: " + kVersion,
             "", "  Scanning serial port " + m + " for Prologix USB-GPIB converter",
             "    No Prologix on this port", "Not searching for Prologix USB-GPIB devices", "",
             "Looking for Furnaces on port " + m, "  Modbus diagnostic loop at 3 succeed",
             "  Modbus diagnostic loop at 4 fail", "", "Autosearch is complete."}));
  // The events from the line after the search heading up to the last three.
  const Lines modbusEvents(
      std::find(view_->Events.begin(), view_->Events.end(), "+Looking for Furnaces on port " + m) +
          1,
      view_->Events.end() - 3);
  // Fail lines replace each other, and the succeed line also replaces a fail line. Nothing
  // replaces the succeed line, so the fail at 4 is added after it.
  EXPECT_EQ(
      modbusEvents,
      (Lines{"+  Modbus diagnostic loop at 1 fail", "=  Modbus diagnostic loop at 2 fail",
             "=  Modbus diagnostic loop at 3 succeed", "+  Modbus diagnostic loop at 4 fail"}));
  ASSERT_EQ(scan->FurnaceInfo.size(), 1u);
  EXPECT_EQ(scan->FurnaceInfo[0].ComPort, CommPortFromNumber(modbusNumber));
  EXPECT_EQ(scan->FurnaceInfo[0].Address, 3);
  // The controller port got only the version request; no Modbus traffic reached it.
  EXPECT_EQ(bench_->Received(), "++ver\r");
}

// The simulated furnace controller is found on its own port, and what the search found is
// enough to talk to it.
TEST_F(AutoscanTest, FurnaceSearchFindsTheSimulatedController) {
  sim::BenchOptions o = QuickBench();
  // The simulated furnace controller answers at address 2, on its own port.
  o.Furnace.Present = true;
  o.Furnace.Address = 2;
  StartBench(o);
  const int number = bench_->FurnaceComNumber();
  ASSERT_GT(number, 0);
  const std::string f = "COM" + std::to_string(number);

  auto scan = FurnaceScan(2);
  const Lines& lines = scan->memo.Lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(Lines(lines.end() - 5, lines.end()),
            (Lines{"", "Looking for Furnaces on port " + f, "  Modbus diagnostic loop at 2 succeed",
                   "", "Autosearch is complete."}));
  ASSERT_EQ(scan->FurnaceInfo.size(), 1u);
  EXPECT_EQ(scan->FurnaceInfo[0].ComPort, CommPortFromNumber(number));
  EXPECT_EQ(scan->FurnaceInfo[0].Address, 2);

  // Settings built from the found port and address alone, on top of defaults.
  const TFurnaceSettings settings =
      WithFoundController({}, scan->FurnaceInfo[0].ComPort, scan->FurnaceInfo[0].Address);
  EXPECT_EQ(settings.Port, f);
  EXPECT_EQ(settings.Address, 2u);
  TFurnace furnace(settings);
  // A short read loop timeout keeps the test quick.
  furnace.SetWindowsReadLoopTimeoutMS(50);
  const TFurnaceResult pv = furnace.ReadProcessValue();
  EXPECT_EQ(pv.Status, "");
  // An empty status means the read succeeded, and 700 °C is the simulator's process value.
  EXPECT_EQ(pv.TemperatureC, 700);
}
