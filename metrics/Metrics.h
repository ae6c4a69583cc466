// The cell's state for a monitoring system: a snapshot of the last presented cycle, its text in
// the Prometheus exposition format, and the decisions of the metrics endpoint (where it listens,
// what a request gets, what a connection may cost), and the process's own figures. No sockets
// here: metrics/MetricsEndpoint serves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FormatSettings.h"

// Taken on the main thread at each presented cycle (and when Run, Stop or a save changes it).
struct TMetricsSnapshot {
  // Values of the last presented cycle; none before the first. A reading is none as well when
  // its instrument's exchange failed in that cycle: never a 0 that was not measured.
  std::optional<double> SensorVoltage;
  std::optional<double> Setpoint;
  std::optional<double> ProportionalBand;
  std::optional<double> PumpCurrent;
  std::optional<double> PumpVoltage;
  std::optional<double> LastCycleTimestamp;  // measurement time, seconds since 1970 UTC
  // Of the last successful temperature measurement; none before the first.
  std::optional<double> FurnaceTemperature;
  std::optional<double> BoxTemperature;
  uint64_t Cycles = 0;        // presented cycles
  uint64_t FailedCycles = 0;  // cycles with a failed exchange, abandoned ones included
  // Run pressed and not stopped; stays true when an error ended the cycles (RunErrors).
  bool Running = false;
  uint64_t RunErrors = 0;  // runs whose cycles an error ended
  bool PumpOn = false;
  uint64_t SavesFailed = 0;
  int64_t UnsavedRows = 0;  // rows not yet in an autosave file
  int ProgramStep = 0;      // 0: no set-point program runs
  double OxygenPumpedMoles = 0;
  // Labels of zenkar_info; instrument identifications as the instruments sent them.
  std::string Version;
  std::string Port;
  std::string SourceMeter;
  std::string Multimeter;
};

// The text served at /metrics (exposition format 0.0.4): every family with "# HELP" and
// "# TYPE", values that are none left out with their family.
std::string MetricsExposition(const TMetricsSnapshot& s);
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// A label value: surrounding blanks and control characters trimmed, Windows-1252 read as such
// where the text is not UTF-8, backslash, double quote and line feed escaped.
std::string MetricsLabelValue(std::string_view raw);

// A sample value: the shortest text that reads back to the same double, "NaN", "+Inf", "-Inf".
std::string MetricsNumber(double v);

// The process's own figures, named as every Prometheus client library names them.
struct TProcessMetrics {
  double StartTimeSeconds = 0;  // since 1970-01-01 UTC
  double CpuSeconds = 0;        // user and system
  double ResidentBytes = 0;
  int64_t OpenFds = 0;
  int64_t MaxFds = 0;  // the soft limit
};
// From the text of /proc/self/stat and the system's boot time (btime of /proc/stat), clock ticks
// per second and page size; nullopt when stat is not of that form.
std::optional<TProcessMetrics> ParseProcessStat(std::string_view stat, double bootTimeSeconds,
                                                long ticksPerSecond, long pageBytes);
// This process's figures now; nullopt when /proc cannot be read.
std::optional<TProcessMetrics> ReadProcessMetrics();
// Their families (process_start_time_seconds, process_cpu_seconds_total,
// process_resident_memory_bytes, process_open_fds, process_max_fds).
std::string ProcessMetricsExposition(const TProcessMetrics& p);

// Seconds since 1970-01-01 UTC of a local date-time shortly before now, from now in both forms:
// the span counts, so the hour that a change of summer time repeats is no trouble.
double UnixSecondsFromLocal(TDateTime local, TDateTime localNow, double unixNow);

// ---- Where the endpoint listens

struct TMetricsAddress {
  std::string Host;  // an IPv4 or IPv6 address as text, without brackets
  uint16_t Port = 0;
  bool HostGiven = false;  // false: the loopback interface, since none was named
  bool Loopback() const;
  bool AllInterfaces() const;  // 0.0.0.0 (IPv4 only) or :: (IPv4 and IPv6)
  // "127.0.0.1:9464", "[::1]:9464".
  std::string Text() const;
};

// "HOST:PORT", "[IPV6]:PORT", ":PORT" or "PORT" (loopback), HOST an IP address or "localhost".
// nullopt with error set when text is none of these.
std::optional<TMetricsAddress> ParseMetricsAddress(std::string_view text, std::string& error);

// "Metrics endpoint listening on http://127.0.0.1:9464/metrics (loopback only)".
std::string MetricsListeningText(const TMetricsAddress& bound);
// Why listening failed.
enum class TListenFailure { AddressInUse, AccessDenied, AddressNotAvailable, Other };
// "Metrics endpoint not started at 127.0.0.1:9464: <why>. The program runs on without it."
// errorText: the system's words, used for Other.
std::string MetricsListenFailureText(const TMetricsAddress& address, TListenFailure why,
                                     const std::string& errorText);

// ---- Requests

enum class TMetricsRoute { Metrics, Index, NotFound, MethodNotAllowed };
// Only GET of "/metrics" and "/"; an unknown path is NotFound whatever the method.
TMetricsRoute RouteMetricsRequest(bool get, std::string_view path);
// The one line at "/".
inline constexpr const char* kMetricsIndexText = "Zenkar Pro: the metrics are at /metrics\n";

// What a client may cost the endpoint.
struct TMetricsLimits {
  int64_t MaxRequestBytes = 16 * 1024;  // a scrape request is a few hundred bytes
  // The first request from the connection's accept to its last byte, a later one from its first
  // byte: a connection that says nothing holds its place no longer than this.
  int64_t RequestTimeMs = 5000;
  // Between answered requests (a keep-alive connection between scrapes), while fewer than
  // MaxConnections are open; at the limit RequestTimeMs.
  int64_t IdleTimeMs = 120000;
  int64_t MaxUnsentBytes = 256 * 1024;  // answers the client has not taken
  // Open at once, those being closed included; the rest wait in the system's queue of the
  // listening socket and cost no descriptor.
  int MaxConnections = 16;
  // Answers are paced, whoever asks: at most one every so often (a scrape a second is plenty).
  int64_t MinAnswerIntervalMs = 10;
};

// Serve, or why the connection is closed: a request too large or too slow, no request for too
// long (nothing at all since the accept included), answers piling up unread, too many
// connections at once.
enum class TConnectionVerdict { Serve, TooLarge, TooSlow, Idle, NotReading, TooMany };

// One connection's account, before the HTTP server reads: bytes of the request under way and
// the times. Times are milliseconds of any steady clock.
class TConnectionGuard {
 public:
  TConnectionGuard(const TMetricsLimits& limits, int64_t nowMs);
  // Bytes arrived, unsent bytes of answers waiting; TooLarge when the request under way passes
  // the limit, NotReading when the answers do.
  TConnectionVerdict Received(int64_t bytes, int64_t unsent, int64_t nowMs);
  // The server answered the request under way.
  void Answered(int64_t nowMs);
  // Whether as many connections as allowed are open: an idle connection then gets only
  // RequestTimeMs.
  void SetCrowded(bool crowded) { fCrowded = crowded; }
  // TooSlow when a request under way has run out of time, Idle when none came in time.
  TConnectionVerdict Check(int64_t nowMs) const;
  // When Check changes its verdict unless bytes or an answer come first.
  int64_t NextCheckMs() const;

 private:
  TMetricsLimits fLimits;
  int64_t fPending = 0;  // bytes of the request under way; 0: none under way
  // The accept until the first answer; then the first byte of the request under way, or the
  // last answer when none.
  int64_t fSince = 0;
  bool fAnswered = false;
  bool fCrowded = false;
};

// The whole HTTP reply with which a connection is closed (413, 408, 503); empty for Serve, Idle
// and NotReading.
std::string ConnectionRefusal(TConnectionVerdict v);
