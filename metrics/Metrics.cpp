/*
 * Turns a snapshot of the cell and this process's /proc figures into Prometheus exposition text,
 * parses and describes the endpoint's listening address, and decides for each connection whether
 * it is served or closed. Family writes the HELP, TYPE and sample lines, and Gauge and Counter
 * wrap it. Gauge drops the whole family when its value is absent. ReadProcessMetrics reads /proc
 * and passes the text to ParseProcessStat, which does the arithmetic and touches no files.
 * TConnectionGuard keeps a connection's pending request bytes and a start time: Received and
 * Answered update them, while Check and NextCheckMs compare the clock with one of two limits.
 * ConnectionRefusal builds the reply for the verdicts that get one.
 */
#include "metrics/Metrics.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/CodePage1252.h"

namespace {

// Only the C0 range and DEL count as control characters; bytes from 0x80 up pass, so multi-byte
// UTF-8 sequences are never touched.
bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// "# HELP", "# TYPE" and one sample.
void Family(std::string& out, const char* name, const char* type, const char* help,
            const std::string& value, const std::string& labels = {}) {
  // Labels, when given, follow the name with no blank between them, as in name{a="b"} 1.
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
  out += name;
  out += labels;
  out += ' ';
  out += value;
  out += '\n';
}

// An absent value writes nothing, not even HELP and TYPE, so a reading never taken is missing
// rather than shown as 0.
void Gauge(std::string& out, const char* name, const char* help, const std::optional<double>& v) {
  if (v) Family(out, name, "gauge", help, MetricsNumber(*v));
}

void Counter(std::string& out, const char* name, const char* help, uint64_t v) {
  Family(out, name, "counter", help, std::to_string(v));
}

// Only the ends are stripped, and blanks inside stay; text made only of blanks gives an empty
// view.
std::string_view Trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (IsControl(static_cast<unsigned char>(s[b])) || s[b] == ' ')) ++b;
  while (e > b && (IsControl(static_cast<unsigned char>(s[e - 1])) || s[e - 1] == ' ')) --e;
  return s.substr(b, e - b);
}

// Any colon makes the text IPv6, so callers must pass the host with its port already split off.
bool IsIpv6(const std::string& host) {
  return host.find(':') != std::string::npos;
}

// The address in its canonical form ("0:0::1" -> "::1"); false when host is no IP address.
bool CanonicalHost(const std::string& host, std::string& out) {
  unsigned char bytes[16];
  char text[INET6_ADDRSTRLEN];
  // The family follows the colon test, so inet_pton parses with the right length, and anything
  // that is not an address, such as a name, fails with a result other than 1.
  const int family = IsIpv6(host) ? AF_INET6 : AF_INET;
  if (inet_pton(family, host.c_str(), bytes) != 1) return false;
  if (!inet_ntop(family, bytes, text, sizeof text)) return false;
  out = text;
  return true;
}

// The system's boot time (btime of /proc/stat), seconds since 1970-01-01 UTC; -1 when unknown.
double BootTimeSeconds() {
  std::ifstream system("/proc/stat");
  for (std::string line; std::getline(system, line);)
    if (line.rfind("btime ", 0) == 0) return std::strtod(line.c_str() + 6, nullptr);
  return -1;
}

}  // namespace

std::string MetricsNumber(double v) {
  // NaN and the infinities are spelled as the exposition format expects; to_chars without a
  // precision gives the shortest text that reads back the same, e.g. 0.1 gives "0.1".
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string MetricsLabelValue(std::string_view raw) {
  const std::string_view t = Trimmed(raw);
  // Text that is not valid UTF-8 is read as Windows-1252 and converted before escaping, so the
  // escaping loop only ever sees UTF-8.
  const std::string text = IsValidUtf8(t) ? std::string(t) : Cp1252ToUtf8(t);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      // Control characters other than line feed, such as a tab, become a blank.
      out += IsControl(static_cast<unsigned char>(c)) ? ' ' : c;
    }
  }
  return out;
}

std::string MetricsExposition(const TMetricsSnapshot& s) {
  std::string out;
  out.reserve(4096);
  Gauge(out, "zenkar_sensor_voltage_volts", "Sensor voltage of the last presented cycle.",
        s.SensorVoltage);
  Gauge(out, "zenkar_setpoint_volts", "Sensor set-point of the last presented cycle.", s.Setpoint);
  Gauge(out, "zenkar_proportional_band_volts",
        "Proportional band of the PI law at the last presented cycle.", s.ProportionalBand);
  Gauge(out, "zenkar_pump_current_amperes", "Pump current of the last presented cycle.",
        s.PumpCurrent);
  Gauge(out, "zenkar_pump_voltage_volts", "Pump voltage of the last presented cycle.",
        s.PumpVoltage);
  Gauge(out, "zenkar_furnace_temperature_celsius",
        "Furnace temperature of the last successful temperature measurement.",
        s.FurnaceTemperature);
  Gauge(out, "zenkar_box_temperature_celsius",
        "Instrument box temperature of the last successful temperature measurement.",
        s.BoxTemperature);
  Counter(out, "zenkar_cycles_total", "Control cycles presented since the program started.",
          s.Cycles);
  Counter(out, "zenkar_failed_cycles_total",
          "Control cycles with a failed instrument exchange since the program started.",
          s.FailedCycles);
  Gauge(out, "zenkar_last_cycle_timestamp_seconds",
        "Measurement time of the last presented cycle, seconds since 1970-01-01 UTC.",
        s.LastCycleTimestamp);
  // Written through Family directly because the flag always has a value, so this family is never
  // left out.
  Family(out, "zenkar_running", "gauge",
         "1 after Run until Stop (also when an error ended the cycles), else 0.",
         s.Running ? "1" : "0");
  Counter(out, "zenkar_run_errors_total",
          "Runs whose cycles an error ended (no Stop pressed) since the program started.",
          s.RunErrors);
  Family(out, "zenkar_pump_on", "gauge", "1 when the pump is switched on, else 0.",
         s.PumpOn ? "1" : "0");
  Counter(out, "zenkar_saves_failed_total",
          "Data file saves (autosave or Save all) that failed since the program started.",
          s.SavesFailed);
  Family(out, "zenkar_unsaved_rows", "gauge", "Measured rows not yet in an autosave file.",
         std::to_string(s.UnsavedRows));
  Family(out, "zenkar_program_step", "gauge", "Step of the set-point program, 0 when none runs.",
         std::to_string(s.ProgramStep));
  Family(out, "zenkar_oxygen_pumped_moles", "gauge",
         "Oxygen pumped by the cell, integrated from the pump current.",
         MetricsNumber(s.OxygenPumpedMoles));
  // The family's value is always 1 and the facts are in its labels; each label goes through
  // MetricsLabelValue, so a quote in an identification cannot end the label value early.
  Family(out, "zenkar_info", "gauge",
         "Program version, instrument port and the instruments' identifications.", "1",
         "{version=\"" + MetricsLabelValue(s.Version) + "\",port=\"" + MetricsLabelValue(s.Port) +
             "\",sourcemeter=\"" + MetricsLabelValue(s.SourceMeter) + "\",multimeter=\"" +
             MetricsLabelValue(s.Multimeter) + "\"}");
  return out;
}

std::optional<TProcessMetrics> ParseProcessStat(std::string_view stat, double bootTimeSeconds,
                                                long ticksPerSecond, long pageBytes) {
  // The command name in parentheses may hold blanks and parentheses of its own: the fields
  // follow the last ")", the process state first (field 3).
  const size_t close = stat.rfind(')');
  // ticksPerSecond is the divisor below, so a value of zero or less is refused instead of
  // dividing.
  if (close == std::string_view::npos || ticksPerSecond <= 0) return std::nullopt;
  std::istringstream in{std::string(stat.substr(close + 1))};
  std::vector<std::string> fields;
  // The fields after ")" start with field 3, so 22 of them reach field 24 and the rest of the line
  // is left unread.
  for (std::string f; fields.size() < 22 && in >> f;) fields.push_back(f);
  // Field n of the manual page, n from 3 to 24.
  const auto number = [&](size_t n, double& v) {
    // With the subtraction done in size_t, a field beyond the ones read gives false instead of
    // reading past the vector.
    if (n - 3 >= fields.size()) return false;
    const std::string& f = fields[n - 3];
    const auto r = std::from_chars(f.data(), f.data() + f.size(), v);
    // The whole field must be a number, so "12x" is refused.
    return r.ec == std::errc() && r.ptr == f.data() + f.size();
  };
  double utime = 0, stime = 0, start = 0, rss = 0;
  if (!number(14, utime) || !number(15, stime) || !number(22, start) || !number(24, rss))
    return std::nullopt;
  TProcessMetrics p;
  const double ticks = static_cast<double>(ticksPerSecond);
  // The times are clock ticks, e.g. 250 + 50 ticks at 100 per second give 3 s. start counts ticks
  // since boot, and rss counts pages.
  p.CpuSeconds = (utime + stime) / ticks;
  p.StartTimeSeconds = bootTimeSeconds + start / ticks;
  p.ResidentBytes = rss * static_cast<double>(pageBytes);
  return p;
}

std::optional<TProcessMetrics> ReadProcessMetrics() {
  std::ifstream statFile("/proc/self/stat");
  std::string stat;
  std::getline(statFile, stat);
  // Being static, the boot time is read once, on the first call, and kept for the life of the
  // process.
  static const double boot = BootTimeSeconds();
  std::optional<TProcessMetrics> p =
      ParseProcessStat(stat, boot, ::sysconf(_SC_CLK_TCK), ::sysconf(_SC_PAGESIZE));
  DIR* fds = ::opendir("/proc/self/fd");
  // Figures are returned only when stat parsed, the boot time is known and the descriptor
  // directory opened; the directory is closed on every path.
  if (!p || boot < 0 || !fds) {
    if (fds) ::closedir(fds);
    return std::nullopt;
  }
  while (const dirent* e = ::readdir(fds)) p->OpenFds += e->d_name[0] != '.';
  ::closedir(fds);
  p->OpenFds -= 1;  // the listing's own
  rlimit limit{};
  // MaxFds stays 0 when getrlimit fails.
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) p->MaxFds = static_cast<int64_t>(limit.rlim_cur);
  return p;
}

std::string ProcessMetricsExposition(const TProcessMetrics& p) {
  std::string out;
  Gauge(out, "process_start_time_seconds",
        "Start time of the process, seconds since 1970-01-01 UTC.", p.StartTimeSeconds);
  Family(out, "process_cpu_seconds_total", "counter", "User and system processor time, seconds.",
         MetricsNumber(p.CpuSeconds));
  Gauge(out, "process_resident_memory_bytes", "Resident memory, bytes.", p.ResidentBytes);
  Family(out, "process_open_fds", "gauge", "Open file descriptors.", std::to_string(p.OpenFds));
  Family(out, "process_max_fds", "gauge", "Limit of open file descriptors.",
         std::to_string(p.MaxFds));
  return out;
}

double UnixSecondsFromLocal(TDateTime local, TDateTime localNow, double unixNow) {
  // The span between the two local times, in days, is turned into seconds and taken from the Unix
  // time, e.g. half a day before now gives unixNow - 43200.
  return unixNow - (localNow - local) * 86400;
}

// ---- Addresses

bool TMetricsAddress::Loopback() const {
  // Host is stored in canonical form by ParseMetricsAddress, so "0:0::1" has already become "::1"
  // and a plain text comparison is enough.
  return Host.rfind("127.", 0) == 0 || Host == "::1";
}

bool TMetricsAddress::AllInterfaces() const {
  return Host == "0.0.0.0" || Host == "::";
}

std::string TMetricsAddress::Text() const {
  const std::string port = std::to_string(Port);
  // IPv6 hosts get brackets so that the port's colon stays unambiguous: "[::1]:9464".
  return IsIpv6(Host) ? "[" + Host + "]:" + port : Host + ":" + port;
}

std::optional<TMetricsAddress> ParseMetricsAddress(std::string_view text, std::string& error) {
  const std::string_view t = Trimmed(text);
  // Every error message quotes the trimmed input with this text.
  const std::string quoted = "'" + std::string(t) + "'";
  std::string host;
  // The port defaults to the whole text, so "9464" alone is a port with an empty host.
  std::string_view port = t;
  if (!t.empty() && t[0] == '[') {
    const size_t close = t.find(']');
    // The bracket form needs ":" right after "]", so "[::1]" and "[::1]9464" are refused.
    if (close == std::string_view::npos || close + 1 >= t.size() || t[close + 1] != ':') {
      error = quoted + " is not [IPV6 ADDRESS]:PORT";
      return std::nullopt;
    }
    host = std::string(t.substr(1, close - 1));
    port = t.substr(close + 2);
    if (!IsIpv6(host)) {
      error = quoted + ": only an IPv6 address goes in brackets";
      return std::nullopt;
    }
  } else if (const size_t colon = t.rfind(':'); colon != std::string_view::npos) {
    host = std::string(t.substr(0, colon));
    port = t.substr(colon + 1);
    if (IsIpv6(host)) {
      error = quoted + ": an IPv6 address goes in brackets, e.g. [::1]:9464";
      return std::nullopt;
    }
  }
  TMetricsAddress a;
  unsigned value = 0;
  const auto r = std::from_chars(port.data(), port.data() + port.size(), value);
  // The port must be one to five digits with nothing after them and at most 65535, e.g. "99999" is
  // refused; 0 is accepted.
  if (port.empty() || port.size() > 5 || r.ec != std::errc() ||
      r.ptr != port.data() + port.size() || value > 65535) {
    error = quoted + " has no port number from 0 to 65535 (ADDRESS:PORT, e.g. 127.0.0.1:9464)";
    return std::nullopt;
  }
  a.Port = static_cast<uint16_t>(value);
  a.HostGiven = !host.empty();
  // HostGiven is recorded before the empty host or "localhost" (in any letter case) becomes
  // 127.0.0.1.
  if (!a.HostGiven || AsciiLowerCase(host) == "localhost") host = "127.0.0.1";
  if (!CanonicalHost(host, a.Host)) {
    error = quoted + ": the host must be an IP address of this computer (or localhost)";
    return std::nullopt;
  }
  return a;
}

std::string MetricsListeningText(const TMetricsAddress& bound) {
  const char* reach = bound.Loopback()          ? " (this computer only)"
                      : bound.Host == "0.0.0.0" ? " (every network interface, IPv4 only)"
                      : bound.AllInterfaces()   ? " (every network interface, IPv4 and IPv6)"
                                                : " (the network interface with this address)";
  return "Metrics endpoint listening on http://" + bound.Text() + "/metrics" + reach;
}

std::string MetricsListenFailureText(const TMetricsAddress& address, TListenFailure why,
                                     const std::string& errorText) {
  std::string reason;
  switch (why) {
    case TListenFailure::AddressInUse:
      reason = "the port is in use by another program";
      break;
    case TListenFailure::AccessDenied:
      reason = "no permission to listen there (ports below 1024 need privileges)";
      break;
    case TListenFailure::AddressNotAvailable:
      reason = "no network interface of this computer has that address";
      break;
    case TListenFailure::Other:
      // For Other the system's own text becomes the reason as it stands.
      reason = errorText;
      break;
  }
  return "Metrics endpoint not started at " + address.Text() + ": " + reason +
         ". The program runs on without it.";
}

// ---- Requests

TMetricsRoute RouteMetricsRequest(bool get, std::string_view path) {
  // The path is tested before the method, so POST /x is NotFound while POST /metrics is
  // MethodNotAllowed.
  if (path != "/metrics" && path != "/") return TMetricsRoute::NotFound;
  if (!get) return TMetricsRoute::MethodNotAllowed;
  return path == "/" ? TMetricsRoute::Index : TMetricsRoute::Metrics;
}

TConnectionGuard::TConnectionGuard(const TMetricsLimits& limits, int64_t nowMs)
    : fLimits(limits), fSince(nowMs) {}

TConnectionVerdict TConnectionGuard::Received(int64_t bytes, int64_t unsent, int64_t nowMs) {
  // Unread answers are tested first, even when no new bytes came.
  if (unsent > fLimits.MaxUnsentBytes) return TConnectionVerdict::NotReading;
  // With no new bytes only the deadline is checked, and fPending is left unchanged.
  if (bytes <= 0) return Check(nowMs);
  // The first byte of a new request after an answer restarts the clock; before the first answer
  // fSince stays at the accept, so the first request's time counts from there.
  if (fPending == 0 && fAnswered) fSince = nowMs;
  fPending += bytes;
  // Bytes add up until Answered clears them, e.g. 16385 bytes under the default limit give
  // TooLarge.
  if (fPending > fLimits.MaxRequestBytes) return TConnectionVerdict::TooLarge;
  return Check(nowMs);
}

void TConnectionGuard::Answered(int64_t nowMs) {
  fPending = 0;
  fSince = nowMs;
  fAnswered = true;
}

TConnectionVerdict TConnectionGuard::Check(int64_t nowMs) const {
  if (nowMs < NextCheckMs()) return TConnectionVerdict::Serve;
  // Past the deadline, a request under way is TooSlow and no request at all is Idle.
  return fPending > 0 ? TConnectionVerdict::TooSlow : TConnectionVerdict::Idle;
}

int64_t TConnectionGuard::NextCheckMs() const {
  // The long idle time applies only between answered requests while the server is not crowded;
  // e.g. an answer at 1000 ms gives the deadline 121000 ms by default, or 6000 ms when crowded.
  const bool longIdle = fPending == 0 && fAnswered && !fCrowded;
  return fSince + (longIdle ? fLimits.IdleTimeMs : fLimits.RequestTimeMs);
}

std::string ConnectionRefusal(TConnectionVerdict v) {
  const char* status = nullptr;
  const char* body = nullptr;
  switch (v) {
    case TConnectionVerdict::TooLarge:
      status = "413 Content Too Large";
      body = "Request too large.\n";
      break;
    case TConnectionVerdict::TooSlow:
      status = "408 Request Timeout";
      body = "Request not complete in time.\n";
      break;
    case TConnectionVerdict::TooMany:
      status = "503 Service Unavailable";
      body = "Too many connections.\n";
      break;
    case TConnectionVerdict::Serve:
    case TConnectionVerdict::Idle:
    case TConnectionVerdict::NotReading:
      // These verdicts get no reply and the caller closes the connection itself.
      return {};
  }
  const std::string b = body;
  // Content-Length is taken from the body, and "Connection: close" tells the client that the
  // connection ends after this reply.
  return std::string("HTTP/1.1 ") + status +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
         std::to_string(b.size()) + "\r\nConnection: close\r\n\r\n" + b;
}
