// The metrics without sockets: exposition text, label values, numbers, the process's figures,
// addresses, routes, the connection limits and their replies.
#include "metrics/Metrics.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// Sets every field, including labels that need escaping (quotes, a backslash, an inner newline)
// and values with trailing CR LF or LF, so one exposition covers each family and each escape.
TMetricsSnapshot Full() {
  TMetricsSnapshot s;
  s.SensorVoltage = 0.0021;
  s.Setpoint = 0.002;
  s.ProportionalBand = 0.0005;
  s.PumpCurrent = -1.25e-5;
  s.PumpVoltage = 0.48;
  s.LastCycleTimestamp = 1700000000.25;
  s.FurnaceTemperature = 712.5;
  s.BoxTemperature = 24.75;
  s.Cycles = 1234;
  s.FailedCycles = 3;
  s.Running = true;
  s.RunErrors = 2;
  s.PumpOn = false;
  s.SavesFailed = 1;
  s.UnsavedRows = 34;
  s.ProgramStep = 2;
  s.OxygenPumpedMoles = 3.5e-7;
  s.Version = "0.1";
  s.Port = "/dev/serial/by-id/usb-Prologix";
  s.SourceMeter = "KEITHLEY INSTRUMENTS INC.,MODEL 2401,1234567,C30\r\n";
  s.Multimeter = "Lab \"B\" \\ 2000\n";
  return s;
}

// Pins the family order and number format: 0.0005 is printed as 5e-04 and -1.25e-5 as -1.25e-05.
// In the info line the source meter's trailing CR LF and the multimeter's trailing newline are
// dropped, not escaped, while its quotes and backslash become \" and \\.
TEST(Metrics, ExpositionOfAFullSnapshot) {
  EXPECT_EQ(MetricsExposition(Full()),
            "# HELP zenkar_sensor_voltage_volts Sensor voltage of the last presented cycle.\n"
            "# TYPE zenkar_sensor_voltage_volts gauge\n"
            "zenkar_sensor_voltage_volts 0.0021\n"
            "# HELP zenkar_setpoint_volts Sensor set-point of the last presented cycle.\n"
            "# TYPE zenkar_setpoint_volts gauge\n"
            "zenkar_setpoint_volts 0.002\n"
            "# HELP zenkar_proportional_band_volts Proportional band of the PI law at the last "
            "presented cycle.\n"
            "# TYPE zenkar_proportional_band_volts gauge\n"
            "zenkar_proportional_band_volts 5e-04\n"
            "# HELP zenkar_pump_current_amperes Pump current of the last presented cycle.\n"
            "# TYPE zenkar_pump_current_amperes gauge\n"
            "zenkar_pump_current_amperes -1.25e-05\n"
            "# HELP zenkar_pump_voltage_volts Pump voltage of the last presented cycle.\n"
            "# TYPE zenkar_pump_voltage_volts gauge\n"
            "zenkar_pump_voltage_volts 0.48\n"
            "# HELP zenkar_furnace_temperature_celsius Furnace temperature of the last successful "
            "temperature measurement.\n"
            "# TYPE zenkar_furnace_temperature_celsius gauge\n"
            "zenkar_furnace_temperature_celsius 712.5\n"
            "# HELP zenkar_box_temperature_celsius Instrument box temperature of the last "
            "successful temperature measurement.\n"
            "# TYPE zenkar_box_temperature_celsius gauge\n"
            "zenkar_box_temperature_celsius 24.75\n"
            "# HELP zenkar_cycles_total Control cycles presented since the program started.\n"
            "# TYPE zenkar_cycles_total counter\n"
            "zenkar_cycles_total 1234\n"
            "# HELP zenkar_failed_cycles_total Control cycles with a failed instrument exchange "
            "since the program started.\n"
            "# TYPE zenkar_failed_cycles_total counter\n"
            "zenkar_failed_cycles_total 3\n"
            "# HELP zenkar_last_cycle_timestamp_seconds Measurement time of the last presented "
            "cycle, seconds since 1970-01-01 UTC.\n"
            "# TYPE zenkar_last_cycle_timestamp_seconds gauge\n"
            "zenkar_last_cycle_timestamp_seconds 1700000000.25\n"
            "# HELP zenkar_running 1 after Run until Stop (also when an error ended the "
            "cycles), else 0.\n"
            "# TYPE zenkar_running gauge\n"
            "zenkar_running 1\n"
            "# HELP zenkar_run_errors_total Runs whose cycles an error ended (no Stop "
            "pressed) since the program started.\n"
            "# TYPE zenkar_run_errors_total counter\n"
            "zenkar_run_errors_total 2\n"
            "# HELP zenkar_pump_on 1 when the pump is switched on, else 0.\n"
            "# TYPE zenkar_pump_on gauge\n"
            "zenkar_pump_on 0\n"
            "# HELP zenkar_saves_failed_total Data file saves (autosave or Save all) that failed "
            "since the program started.\n"
            "# TYPE zenkar_saves_failed_total counter\n"
            "zenkar_saves_failed_total 1\n"
            "# HELP zenkar_unsaved_rows Measured rows not yet in an autosave file.\n"
            "# TYPE zenkar_unsaved_rows gauge\n"
            "zenkar_unsaved_rows 34\n"
            "# HELP zenkar_program_step Step of the set-point program, 0 when none runs.\n"
            "# TYPE zenkar_program_step gauge\n"
            "zenkar_program_step 2\n"
            "# HELP zenkar_oxygen_pumped_moles Oxygen pumped by the cell, integrated from the "
            "pump current.\n"
            "# TYPE zenkar_oxygen_pumped_moles gauge\n"
            "zenkar_oxygen_pumped_moles 3.5e-07\n"
            "# HELP zenkar_info Program version, instrument port and the instruments' "
            "identifications.\n"
            "# TYPE zenkar_info gauge\n"
            "zenkar_info{version=\"0.1\",port=\"/dev/serial/by-id/usb-Prologix\","
            "sourcemeter=\"KEITHLEY INSTRUMENTS INC.,MODEL 2401,1234567,C30\","
            "multimeter=\"Lab \\\"B\\\" \\\\ 2000\"} 1\n");
}

// A default snapshot has no cycle yet, so the measured gauges and the timestamp are left out
// rather than shown as zeros. The counters, states and the info line stay, the info line with
// empty labels.
TEST(Metrics, BeforeTheFirstCycleOnlyTheCountersAndStatesAreThere) {
  const std::string text = MetricsExposition(TMetricsSnapshot{});
  std::vector<std::string> families;
  // Each match yields the name between "# TYPE " and the next blank: "# TYPE zenkar_running gauge"
  // gives zenkar_running. The ++pos makes the next search start past this match.
  for (size_t pos = 0; (pos = text.find("# TYPE ", pos)) != std::string::npos; ++pos)
    families.push_back(text.substr(pos + 7, text.find(' ', pos + 7) - pos - 7));
  EXPECT_EQ(families, (std::vector<std::string>{"zenkar_cycles_total", "zenkar_failed_cycles_total",
                                                "zenkar_running", "zenkar_run_errors_total",
                                                "zenkar_pump_on", "zenkar_saves_failed_total",
                                                "zenkar_unsaved_rows", "zenkar_program_step",
                                                "zenkar_oxygen_pumped_moles", "zenkar_info"}));
  EXPECT_NE(text.find("\nzenkar_info{version=\"\",port=\"\",sourcemeter=\"\",multimeter=\"\"} 1\n"),
            std::string::npos);
}

// Blanks and CR LF at either end are trimmed, a tab becomes a space, and quote, backslash and an
// inner newline are escaped. A lone byte that is not valid UTF-8 is re-encoded from Windows-1252;
// bytes that already form UTF-8 pass through unchanged.
TEST(Metrics, LabelValuesAndNumbers) {
  const struct {
    std::string raw, label;
  } labels[] = {
      {"  MODEL 2000 \r\n", "MODEL 2000"},
      {"a\"b\\c\nd", "a\\\"b\\\\c\\nd"},
      {"tab\there", "tab here"},
      {"Temp \xB0"
       "C",
       "Temp \xC2\xB0"
       "C"},  // Windows-1252 degree sign
      {"\xC2\xB5"
       "A",
       "\xC2\xB5"
       "A"},  // UTF-8 stays
  };
  for (const auto& c : labels) EXPECT_EQ(MetricsLabelValue(c.raw), c.label) << c.raw;
  // Numbers use the shortest text that reads back to the same double (0.1 + 0.2 needs 17 digits),
  // and NaN and the infinities use the exposition format's own spellings.
  const struct {
    double v;
    const char* text;
  } numbers[] = {{0, "0"},
                 {1e300, "1e+300"},
                 {-0.25, "-0.25"},
                 {0.1 + 0.2, "0.30000000000000004"},
                 {std::numeric_limits<double>::quiet_NaN(), "NaN"},
                 {std::numeric_limits<double>::infinity(), "+Inf"},
                 {-std::numeric_limits<double>::infinity(), "-Inf"}};
  for (const auto& c : numbers) EXPECT_EQ(MetricsNumber(c.v), c.text);
}

// Fields are counted from after the last ')', so a command name holding ") " does not shift them.
// CPU is utime plus stime over ticks: (250 + 125) / 100 = 3.75 s. The start is the second argument
// plus field 22 over ticks: 1700000000 + 360000 / 100 = 1700003600. Resident bytes are field 24
// times the page size.
TEST(Metrics, ProcessFigures) {
  // A command name with blanks and parentheses; 100 ticks a second, pages of 4096 bytes.
  const std::string stat =
      "4242 (zenkar (x) pro) S 1 4242 4242 0 -1 4194560 9000 0 12 0 250 125 0 0 20 0 9 0 "
      "360000 812000000 5000 18446744073709551615";
  const auto p = ParseProcessStat(stat, 1700000000, 100, 4096);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->CpuSeconds, 3.75);
  EXPECT_EQ(p->StartTimeSeconds, 1700003600);
  EXPECT_EQ(p->ResidentBytes, 5000.0 * 4096);
  // Putting x in place of utime makes one numeric field unreadable, and that alone must fail the
  // whole parse.
  std::string garbled = stat;
  garbled.replace(garbled.find(" 250 "), 5, " x ");
  // Rejected inputs: empty text, no parenthesised name, and too few fields after the name.
  for (const std::string& bad : {std::string(), std::string("4242 zenkar S 1"),
                                 std::string("4242 (zenkar) S 1 2 3"), garbled})
    EXPECT_FALSE(ParseProcessStat(bad, 0, 100, 4096)) << bad;
}

TEST(Metrics, LocalTimeToUnixSeconds) {
  // 1.5 s before now, whatever the time zone; the span across a change of summer time counts
  // as it passed.
  const TDateTime now = EncodeDateTime(2024, 10, 27, 2, 30, 0, 500);
  // Equal local times must return the given Unix time unchanged.
  EXPECT_DOUBLE_EQ(UnixSecondsFromLocal(EncodeDateTime(2024, 10, 27, 2, 29, 59), now, 1729989000.5),
                   1729988999.0);
  EXPECT_DOUBLE_EQ(UnixSecondsFromLocal(now, now, 1729989000.5), 1729989000.5);
}

TEST(Metrics, Addresses) {
  const struct {
    const char* text;
    const char* bound;  // nullptr: refused
    bool loopback;
    bool all;
  } cases[] = {
      {"127.0.0.1:9464", "127.0.0.1:9464", true, false},
      {" :9464 ", "127.0.0.1:9464", true, false},
      {"9464", "127.0.0.1:9464", true, false},
      {"LocalHost:0", "127.0.0.1:0", true, false},
      {"0.0.0.0:9464", "0.0.0.0:9464", false, true},
      {"192.168.1.20:65535", "192.168.1.20:65535", false, false},
      {"[::1]:9464", "[::1]:9464", true, false},
      {"[0:0::0]:80", "[::]:80", false, true},
      {"", nullptr, false, false},
      {"127.0.0.1", nullptr, false, false},
      {"127.0.0.1:65536", nullptr, false, false},
      {"127.0.0.1:94a", nullptr, false, false},
      {"127.0.0.1:-1", nullptr, false, false},
      {"::1:9464", nullptr, false, false},
      {"[127.0.0.1]:9464", nullptr, false, false},
      {"[::1]9464", nullptr, false, false},
      {"cell2.lab:9464", nullptr, false, false},
      {"256.0.0.1:9464", nullptr, false, false},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto a = ParseMetricsAddress(c.text, error);
    ASSERT_EQ(a.has_value(), c.bound != nullptr) << c.text << ": " << error;
    if (!a) {
      // Every refusal message quotes the text as given, opening with a single quote.
      EXPECT_NE(error.find(std::string("'") + c.text), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(a->Text(), c.bound);
    EXPECT_EQ(a->Loopback(), c.loopback) << c.text;
    EXPECT_EQ(a->AllInterfaces(), c.all) << c.text;
  }
  // The exact wording a user sees for a bad port, including the example address.
  std::string error;
  ParseMetricsAddress("127.0.0.1:x", error);
  EXPECT_EQ(error,
            "'127.0.0.1:x' has no port number from 0 to 65535 (ADDRESS:PORT, e.g. "
            "127.0.0.1:9464)");
  EXPECT_FALSE(ParseMetricsAddress(":9464", error)->HostGiven);
  EXPECT_TRUE(ParseMetricsAddress("127.0.0.1:9464", error)->HostGiven);
}

TEST(Metrics, LogTexts) {
  std::string error;
  EXPECT_EQ(MetricsListeningText(*ParseMetricsAddress(":9464", error)),
            "Metrics endpoint listening on http://127.0.0.1:9464/metrics (this computer only)");
  EXPECT_EQ(MetricsListeningText(*ParseMetricsAddress("[::]:9464", error)),
            "Metrics endpoint listening on http://[::]:9464/metrics (every network interface, "
            "IPv4 and IPv6)");
  EXPECT_EQ(MetricsListeningText(*ParseMetricsAddress("0.0.0.0:9464", error)),
            "Metrics endpoint listening on http://0.0.0.0:9464/metrics (every network interface, "
            "IPv4 only)");
  EXPECT_EQ(MetricsListenFailureText(*ParseMetricsAddress("10.0.0.5:80", error),
                                     TListenFailure::Other, "Unknown error"),
            "Metrics endpoint not started at 10.0.0.5:80: Unknown error. The program runs on "
            "without it.");
}

// Paths match exactly and case-sensitively. A non-GET on a known path is MethodNotAllowed, but on
// an unknown path it is NotFound.
TEST(Metrics, Routes) {
  const struct {
    bool get;
    const char* path;
    TMetricsRoute route;
  } cases[] = {
      {true, "/metrics", TMetricsRoute::Metrics},
      {true, "/", TMetricsRoute::Index},
      {false, "/metrics", TMetricsRoute::MethodNotAllowed},
      {false, "/", TMetricsRoute::MethodNotAllowed},
      {true, "/metrics/", TMetricsRoute::NotFound},
      {true, "/Metrics", TMetricsRoute::NotFound},
      {false, "/run", TMetricsRoute::NotFound},
      {true, "", TMetricsRoute::NotFound},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RouteMetricsRequest(c.get, c.path), c.route) << c.get << " " << c.path;
}

// Received takes bytes just read, bytes still unsent and the time in ms. Times below are traced
// from an accept at 0.
TEST(Metrics, ConnectionLimits) {
  TMetricsLimits limits;
  limits.MaxRequestBytes = 100;
  limits.RequestTimeMs = 50;
  limits.IdleTimeMs = 1000;
  limits.MaxUnsentBytes = 500;
  using V = TConnectionVerdict;
  TConnectionGuard g(limits, 0);
  // The first request runs from the accept, whether it says anything or not.
  EXPECT_EQ(g.NextCheckMs(), 50);
  // 60 bytes by 40 ms is within the 100-byte limit, and the deadline stays at the 50 ms set at the
  // accept.
  EXPECT_EQ(g.Received(60, 0, 40), V::Serve);
  EXPECT_EQ(g.NextCheckMs(), 50);
  // At 50 ms a request begun but unfinished is TooSlow, while a fresh guard that heard nothing is
  // only Idle.
  EXPECT_EQ(g.Check(50), V::TooSlow);
  EXPECT_EQ(TConnectionGuard(limits, 0).Check(50), V::Idle);  // nothing said: closed quietly
  // 60 + 40 = 100 bytes equals MaxRequestBytes and is still served.
  EXPECT_EQ(g.Received(40, 0, 49), V::Serve);                 // 100 bytes: at the limit
  g.Answered(49);
  // Between answered requests the long idle time; a later request runs from its first byte.
  EXPECT_EQ(g.Check(1048), V::Serve);
  EXPECT_EQ(g.Check(1049), V::Idle);
  // A new request's timer starts at its first byte, 900, giving a deadline of 900 + 50 = 950; 60 +
  // 41 = 101 bytes then exceeds the limit.
  EXPECT_EQ(g.Received(60, 0, 900), V::Serve);
  EXPECT_EQ(g.NextCheckMs(), 950);
  EXPECT_EQ(g.Received(41, 0, 901), V::TooLarge);
  g.Answered(940);
  // With every connection taken an idle one gets only the request time.
  g.SetCrowded(true);
  // Crowded, the idle deadline after the answer at 940 shrinks to 940 + 50 = 990; uncrowded it
  // returns to 1940, so 990 is served.
  EXPECT_EQ(g.NextCheckMs(), 990);
  EXPECT_EQ(g.Check(990), V::Idle);
  g.SetCrowded(false);
  EXPECT_EQ(g.Check(990), V::Serve);
  TConnectionGuard h(limits, 0);
  // Unsent bytes up to MaxUnsentBytes (500) are allowed, and 501 means the peer is not reading; a
  // call with no bytes only advances the clock.
  EXPECT_EQ(h.Received(10, 500, 1), V::Serve);
  EXPECT_EQ(h.Received(10, 501, 2), V::NotReading);
  EXPECT_EQ(h.Received(0, 0, 3), V::Serve);  // no bytes: only the clock
}

TEST(Metrics, RefusalReplies) {
  // Content-Length 19 is the length of "Request too large.\n".
  EXPECT_EQ(ConnectionRefusal(TConnectionVerdict::TooLarge),
            "HTTP/1.1 413 Content Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "Content-Length: 19\r\nConnection: close\r\n\r\nRequest too large.\n");
  EXPECT_EQ(ConnectionRefusal(TConnectionVerdict::TooSlow).substr(0, 29),
            "HTTP/1.1 408 Request Timeout\r");
  EXPECT_EQ(ConnectionRefusal(TConnectionVerdict::TooMany).substr(0, 33),
            "HTTP/1.1 503 Service Unavailable\r");
  // Verdicts that serve, or that close quietly, have no reply text.
  for (TConnectionVerdict v :
       {TConnectionVerdict::Serve, TConnectionVerdict::Idle, TConnectionVerdict::NotReading})
    EXPECT_EQ(ConnectionRefusal(v), "");
}

}  // namespace
