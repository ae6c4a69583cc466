// The program headless on its simulated bench with the metrics endpoint on a free loopback port,
// scraped once a second by a real Prometheus server (Debian's prometheus package) that loads the
// shipped alert rules; what Prometheus stored is compared with the program's own log. Bad
// requests get their answers while the program runs on. Skips where Prometheus is missing.
// Then the program with faults, scraped by hand: what it counts, and a flood of connections
// that costs the run nothing.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "metrics/Metrics.h"
#include "tests/metrics/HttpClient.h"

namespace {

using namespace metricstest;

// Waits on a condition, polling, with a generous bound.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

std::string ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// The local addresses of the TCP sockets a process listens on, as /proc/net/tcp and tcp6 write
// them ("0100007F:24D8" is 127.0.0.1:9432).
std::set<std::string> ListeningSockets(qint64 pid) {
  std::set<std::string> inodes, out;
  const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
  for (const QString& fd : QDir(fdDir).entryList(QDir::System | QDir::NoDotAndDotDot))
    inodes.insert(
        QFile::symLinkTarget(fdDir + "/" + fd).section('[', 1).section(']', 0, 0).toStdString());
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::istringstream lines(ReadAll(table));
    std::string line, sl, local, remote, state, skip, inode;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
      std::istringstream f(line);
      f >> sl >> local >> remote >> state >> skip >> skip >> skip >> skip >> skip >> inode;
      if (state == "0A" && inodes.count(inode)) out.insert(local);  // 0A: listening
    }
  }
  return out;
}

// zenkar-pro headless, on its simulated bench unless it reviews (--open), its standard output
// in a file, its temporary folder dir; maxFds > 0: that many descriptors at most.
class TProgram {
 public:
  TProgram(const QTemporaryDir& dir, const QString& name, const QStringList& extra,
           rlim_t maxFds = 0)
      : fOut(dir.filePath(name + ".out")) {
    const QString base = dir.filePath(name);
    QDir().mkpath(base);
    fProcess.setStandardOutputFile(fOut);
    fProcess.setStandardErrorFile(dir.filePath(name + ".err"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", dir.path());
    fProcess.setProcessEnvironment(env);
    if (maxFds > 0)
      fProcess.setChildProcessModifier([maxFds] {
        const rlimit limit{maxFds, maxFds};
        ::setrlimit(RLIMIT_NOFILE, &limit);
      });
    fProcess.start(ZK_PROGRAM_PATH,
                   QStringList{"--base-dir", base, "--headless"} +
                       (extra.contains("--open") ? QStringList()
                                                 : QStringList{"--simulate-bypass", "--sim-speed",
                                                               "4", "--sim-time-scale", "5"}) +
                       extra);
    fProcess.waitForStarted(30000);
  }
  ~TProgram() {
    if (fProcess.state() != QProcess::NotRunning) {
      fProcess.kill();
      fProcess.waitForFinished(30000);
    }
  }
  std::string Log() const { return ReadAll(fOut); }
  bool WaitForLog(const std::string& text, int timeoutMs) const {
    return WaitFor([&] { return Log().find(text) != std::string::npos; }, timeoutMs);
  }
  qint64 Pid() const { return fProcess.processId(); }
  bool Running() const { return fProcess.state() == QProcess::Running; }
  // Waits at most ms for the end; whether it ended.
  bool EndsWithin(int ms) { return fProcess.waitForFinished(ms); }
  // SIGTERM (the orderly close), then its exit code; -1 when it did not end in time.
  int Stop() {
    ::kill(static_cast<pid_t>(fProcess.processId()), SIGTERM);
    return Finish();
  }
  int Finish() {
    if (fProcess.state() != QProcess::NotRunning && !fProcess.waitForFinished(60000)) return -1;
    return fProcess.exitStatus() == QProcess::NormalExit ? fProcess.exitCode() : -1;
  }

 private:
  QString fOut;
  QProcess fProcess;
};

// The sensor voltages of the status frames in the log, in order, as written.
std::vector<std::string> FrameSensorVoltages(const std::string& log) {
  std::vector<std::string> out;
  const std::string key = "  Sensor Voltage. . . .: ";
  for (size_t pos = 0; (pos = log.find(key, pos)) != std::string::npos; ++pos) {
    const size_t start = pos + key.size();
    std::string field = log.substr(start, 14);
    field.erase(0, field.find_first_not_of(' '));
    field.erase(field.find_last_not_of(' ') + 1);
    out.push_back(field);
  }
  return out;
}

class TPrometheus {
 public:
  // Scrapes target every second with the shipped rules; storage in dir.
  bool Start(const QTemporaryDir& dir, uint16_t target) {
    QFile config(dir.filePath("prometheus.yml"));
    if (!config.open(QIODevice::WriteOnly)) return false;
    config.write(QStringLiteral("global:\n"
                                "  scrape_interval: 1s\n"
                                "  evaluation_interval: 1s\n"
                                "rule_files: ['%1']\n"
                                "scrape_configs:\n"
                                "  - job_name: zenkar\n"
                                "    static_configs:\n"
                                "      - targets: ['127.0.0.1:%2']\n"
                                "        labels: {cell: 'bench'}\n")
                     .arg(ZK_ALERT_RULES)
                     .arg(target)
                     .toUtf8());
    config.close();
    // A port free a moment ago may be taken meanwhile: a few tries.
    for (int attempt = 0; attempt < 3; ++attempt) {
      Port = FreePort();
      fProcess.setStandardOutputFile(dir.filePath("prometheus.out"));
      fProcess.setStandardErrorFile(dir.filePath("prometheus.err"));
      fProcess.start("prometheus", {"--config.file=" + config.fileName(),
                                    "--storage.tsdb.path=" + dir.filePath("tsdb"),
                                    QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(Port)});
      if (!fProcess.waitForStarted(30000)) return false;
      if (WaitFor(
              [&] {
                return fProcess.state() != QProcess::Running ||
                       StatusOf(Exchange(Port, "GET /-/ready HTTP/1.0\r\n\r\n", 2000)) == 200;
              },
              60000) &&
          fProcess.state() == QProcess::Running)
        return true;
      fProcess.waitForFinished(10000);
    }
    return false;
  }
  ~TPrometheus() {
    if (fProcess.state() == QProcess::NotRunning) return;
    fProcess.terminate();
    if (!fProcess.waitForFinished(30000)) fProcess.kill();
    fProcess.waitForFinished(30000);
  }
  QJsonObject Get(const std::string& pathAndQuery) const {
    const std::string reply = Exchange(Port, "GET " + pathAndQuery + " HTTP/1.0\r\n\r\n");
    return QJsonDocument::fromJson(QByteArray::fromStdString(BodyOf(reply))).object();
  }
  // The instant vector of an expression: the samples' metric names with their values.
  std::map<std::string, double> Query(const std::string& promql) const {
    const QJsonObject r =
        Get("/api/v1/query?query=" +
            QUrl::toPercentEncoding(QString::fromStdString(promql)).toStdString());
    std::map<std::string, double> out;
    for (const QJsonValue& v : r["data"].toObject()["result"].toArray()) {
      const QJsonObject o = v.toObject();
      out[o["metric"].toObject()["__name__"].toString().toStdString()] =
          o["value"].toArray()[1].toString().toDouble();
    }
    return out;
  }

  uint16_t Port = 0;

 private:
  QProcess fProcess;
};

bool Installed(const char* program) {
  return !QStandardPaths::findExecutable(program).isEmpty();
}

// A GET of /metrics: the text, empty when none came.
std::string Scrape(uint16_t port) {
  const std::string reply = Exchange(port, "GET /metrics HTTP/1.1\r\nHost: t\r\n\r\n");
  return StatusOf(reply) == 200 ? BodyOf(reply) : std::string();
}

int OpenFds(qint64 pid) {
  return static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                              .entryList(QDir::System | QDir::NoDotAndDotDot)
                              .size());
}

uint16_t EndpointPort(const std::string& log) {
  const QRegularExpressionMatch m =
      QRegularExpression("listening on http://127\\.0\\.0\\.1:(\\d+)/metrics")
          .match(QString::fromStdString(log));
  return m.hasMatch() ? static_cast<uint16_t>(m.captured(1).toUInt()) : 0;
}

// A client that sends its request one byte a second (at most a dozen) and waits for an answer.
std::string SlowRequest(uint16_t port) {
  TConnection c(port);
  const std::string request = "GET /metrics HTTP/1.1\r\nHost: slow\r\n\r\n";
  std::string reply;
  for (size_t i = 0; i < 12 && reply.empty() && !c.Closed(); ++i) {
    c.Send(request.substr(i, 1));
    reply = c.ReadReply(1000);
  }
  return reply.empty() ? c.ReadReply(20000) : reply;
}

TEST(Metrics, ARealPrometheusScrapesTheRunningProgram) {
  if (!Installed("prometheus") || !Installed("promtool"))
    GTEST_SKIP() << "prometheus or promtool not installed (scripts/setup.sh installs them)";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A one-step set-point program runs meanwhile: its step shows in the metrics.
  const QString steps = dir.filePath("steps.txt");
  QFile f(steps);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(
      "Setpoint(V);MinMinutes;MaxMinutes;RateLimit(mA/min);HoldMinutes;RateWindowMinutes\n"
      "0.002;600;1200;0.001;10;5\n");
  f.close();
  TProgram program(dir, "cell", {"--metrics", ":0", "--program", steps});
  ASSERT_TRUE(program.WaitForLog("/metrics (this computer only)\n", 60000)) << program.Log();
  const uint16_t port = EndpointPort(program.Log());
  ASSERT_NE(port, 0);
  // Only the endpoint listens, and only on the loopback interface.
  EXPECT_EQ(ListeningSockets(program.Pid()),
            std::set<std::string>{QStringLiteral("0100007F:%1")
                                      .arg(port, 4, 16, QLatin1Char('0'))
                                      .toUpper()
                                      .toStdString()});
  std::future<std::string> slow = std::async(std::launch::async, SlowRequest, port);

  TPrometheus prometheus;
  ASSERT_TRUE(prometheus.Start(dir, port)) << ReadAll(dir.filePath("prometheus.err"));
  ASSERT_TRUE(WaitFor(
      [&] {
        const auto v = prometheus.Query("zenkar_cycles_total");
        return v.count("zenkar_cycles_total") && v.at("zenkar_cycles_total") >= 3;
      },
      90000))
      << program.Log();
  EXPECT_EQ(prometheus.Query("up{job=\"zenkar\",cell=\"bench\"}")["up"], 1);

  // One scrape's counter and sensor voltage against the log: the n-th presented cycle's frame.
  const auto sample =
      prometheus.Query("{__name__=~\"zenkar_cycles_total|zenkar_sensor_voltage_volts\"}");
  ASSERT_EQ(sample.size(), 2u);
  const double cycles = sample.at("zenkar_cycles_total");
  const double voltage = sample.at("zenkar_sensor_voltage_volts");
  const std::vector<std::string> frames = FrameSensorVoltages(program.Log());
  ASSERT_GE(frames.size(), cycles);
  const std::string logged = frames[static_cast<size_t>(cycles) - 1];
  const double fromLog = QString::fromStdString(logged).replace(',', '.').toDouble();
  EXPECT_LE(std::fabs(fromLog - voltage), 5.0001e-8 * std::fabs(voltage))
      << logged << " " << voltage;

  // The shipped rules are loaded.
  const QJsonArray groups = prometheus.Get("/api/v1/rules")["data"].toObject()["groups"].toArray();
  ASSERT_EQ(groups.size(), 1);
  EXPECT_EQ(groups[0].toObject()["rules"].toArray().size(), 5);

  // The text passes Prometheus's own lint.
  const std::string text = BodyOf(Exchange(port, "GET /metrics HTTP/1.1\r\nHost: t\r\n\r\n"));
  QProcess lint;
  lint.start("promtool", {"check", "metrics"});
  lint.write(QByteArray::fromStdString(text));
  lint.closeWriteChannel();
  ASSERT_TRUE(lint.waitForFinished(30000));
  EXPECT_EQ(lint.exitCode(), 0) << lint.readAll().toStdString() << text;
  EXPECT_NE(text.find("\nzenkar_program_step 1\n"), std::string::npos) << text;

  // Bad requests get their answers.
  const std::string post = Exchange(port, "POST /metrics HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi");
  EXPECT_EQ(StatusOf(post), 405) << post;
  EXPECT_NE(post.find("\r\nAllow: GET\r\n"), std::string::npos) << post;
  EXPECT_EQ(StatusOf(Exchange(port, "GET /run HTTP/1.1\r\n\r\n")), 404);
  const std::string big =
      Exchange(port, "GET /metrics HTTP/1.1\r\nX-Filler: " + std::string(40000, 'x') + "\r\n\r\n");
  EXPECT_EQ(StatusOf(big), 413) << big.substr(0, 200);
  const std::string slowReply = slow.get();
  EXPECT_EQ(StatusOf(slowReply), 408) << slowReply;

  // And the program runs on: more cycles, then an orderly close.
  const std::string before = Exchange(port, "GET /metrics HTTP/1.1\r\n\r\n");
  const size_t at = before.find("\nzenkar_cycles_total ");
  ASSERT_NE(at, std::string::npos) << before;
  const double seen = std::stod(before.substr(at + 21));
  EXPECT_TRUE(WaitFor(
      [&] {
        const auto v = prometheus.Query("zenkar_cycles_total");
        return v.count("zenkar_cycles_total") && v.at("zenkar_cycles_total") > seen;
      },
      60000));
  EXPECT_TRUE(program.Running());
  EXPECT_EQ(program.Stop(), 0);
}

TEST(Metrics, NothingListensWithoutAnAddressAndAPortInUseIsLogged) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A port held by another listener, named in the second program's settings file.
  const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const std::string held = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("taken")));
  QFile settings(dir.filePath("taken/zenkar-pro.ini"));
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  settings.write(
      QByteArray::fromStdString("[Zenkar settings]\r\nMetrics address = " + held + "\r\n"));
  settings.close();

  TProgram quiet(dir, "quiet", {"--cycles", "3"});
  TProgram taken(dir, "taken", {"--cycles", "2"});
  ASSERT_TRUE(quiet.WaitForLog("Instruments", 60000)) << quiet.Log();
  EXPECT_EQ(ListeningSockets(quiet.Pid()), std::set<std::string>{});
  EXPECT_EQ(quiet.Finish(), 0);
  EXPECT_EQ(quiet.Log().find("Metrics endpoint"), std::string::npos);
  EXPECT_EQ(taken.Finish(), 0);
  const std::string log = taken.Log();
  EXPECT_NE(log.find("\nMetrics endpoint not started at " + held +
                     ": the port is in use by another program. The program runs on without "
                     "it.\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(FrameSensorVoltages(log).size(), 2u);
  ::close(holder);

  // A review copy of the quiet one's rows, a port named in its settings file: it never serves.
  ASSERT_TRUE(QDir().mkpath(dir.filePath("review")));
  QFile reviewSettings(dir.filePath("review/zenkar-pro.ini"));
  ASSERT_TRUE(reviewSettings.open(QIODevice::WriteOnly));
  reviewSettings.write("[Zenkar settings]\r\nMetrics address = 127.0.0.1:0\r\n");
  reviewSettings.close();
  TProgram review(dir, "review", {"--open", dir.filePath("quiet/Userdata/Autosave")});
  ASSERT_TRUE(review.WaitForLog("Opened for review: ", 60000)) << review.Log();
  EXPECT_EQ(ListeningSockets(review.Pid()), std::set<std::string>{});
  EXPECT_EQ(review.Log().find("Metrics endpoint"), std::string::npos) << review.Log();
  EXPECT_EQ(review.Stop(), 0);
}

TEST(Metrics, TheProgramCountsItsFaultsAndStop) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The multimeter never answers, and autosaves cannot be written: a file is where their folder
  // would be. Stop is pressed after the third cycle.
  ASSERT_TRUE(QDir().mkpath(dir.filePath("faulty/Userdata")));
  QFile blocker(dir.filePath("faulty/Userdata/Autosave"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  TProgram program(dir, "faulty",
                   {"--metrics", ":0", "--sim-fault", "DmmSilent", "--test-hook",
                    "autosave-every=2", "--test-hook", "stop-after=3"});
  ASSERT_TRUE(program.WaitForLog("/metrics (this computer only)\n", 60000)) << program.Log();
  const uint16_t port = EndpointPort(program.Log());
  std::string text;
  ASSERT_TRUE(WaitFor(
      [&] {
        text = Scrape(port);
        return text.find("\nzenkar_running 0\n") != std::string::npos;
      },
      120000))
      << text << program.Log();
  for (const char* sample : {"\nzenkar_cycles_total 3\n", "\nzenkar_failed_cycles_total 3\n",
                             "\nzenkar_unsaved_rows 3\n", "\nzenkar_run_errors_total 0\n",
                             "\nprocess_open_fds ", "\nprocess_cpu_seconds_total "})
    EXPECT_NE(text.find(sample), std::string::npos) << sample << "\n" << text;
  EXPECT_EQ(text.find("\nzenkar_saves_failed_total 0\n"), std::string::npos) << text;
  // The multimeter's reading failed and the cycle's readings were zeroed: no sensor voltage and
  // no pump current rather than made-up zeros.
  for (const char* absent : {"zenkar_sensor_voltage_volts", "zenkar_pump_current_amperes"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
  EXPECT_NE(program.Stop(), -1);
}

TEST(Metrics, AFloodOfConnectionsCostsTheRunNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  constexpr rlim_t kMaxFds = 64;
  TProgram program(dir, "flooded", {"--metrics", ":0", "--test-hook", "autosave-every=2"}, kMaxFds);
  ASSERT_TRUE(program.WaitForLog("/metrics (this computer only)\n", 60000)) << program.Log();
  const uint16_t port = EndpointPort(program.Log());
  // Connections that say nothing for four cycles (two autosaves): 300 at once, then the oldest
  // closed and a new one opened every millisecond.
  std::atomic<bool> done{false};
  std::atomic<int> opened{0};
  std::thread flood([&] {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::deque<int> open;
    while (!done) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      open.push_back(fd);
      ++opened;
      if (open.size() > 300) {
        ::close(open.front());
        open.pop_front();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    for (const int fd : open) ::close(fd);
  });
  int most = 0;
  const bool cycled = WaitFor(
      [&] {
        most = std::max(most, OpenFds(program.Pid()));
        return FrameSensorVoltages(program.Log()).size() >= 4 || !program.Running();
      },
      120000);
  done = true;
  flood.join();
  EXPECT_TRUE(cycled);
  EXPECT_GT(opened, 1000);
  EXPECT_LT(most, static_cast<int>(kMaxFds)) << "descriptors ran out";
  // The endpoint takes connections again, and the run goes on.
  std::string text;
  EXPECT_TRUE(WaitFor([&] { return !(text = Scrape(port)).empty(); }, 60000));
  EXPECT_NE(text.find("\nzenkar_saves_failed_total 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nzenkar_failed_cycles_total 0\n"), std::string::npos) << text;
  const size_t seen = FrameSensorVoltages(program.Log()).size();
  EXPECT_TRUE(
      WaitFor([&] { return FrameSensorVoltages(program.Log()).size() >= seen + 2; }, 60000));
  EXPECT_EQ(program.Stop(), 0);
  const std::string log = program.Log();
  for (const char* failure :
       {"save failed", "ended by an error", "not written", "Too many open files", "Cannot"})
    EXPECT_EQ(log.find(failure), std::string::npos) << failure << "\n" << log;
}

}  // namespace
