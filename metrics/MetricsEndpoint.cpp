#include "metrics/MetricsEndpoint.h"

#include <QtHttpServer/qthttpserverversion.h>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtHttpServer/QAbstractHttpServer>
#include <QtHttpServer/QHttpServerRequest>
#include <QtHttpServer/QHttpServerResponder>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

// Qt 6.4's HTTP server has no limits of its own (a request's size and time, idle connections,
// the number of connections: QHttpServerConfiguration came with 6.9). The limits here work
// under it, on the connections of a TCP server of our own, and rely on how 6.4 reads them:
// - the server connects a socket's readyRead to its parser when it takes the connection, after
//   incomingConnection below has connected the watch's, so the watch counts the bytes first;
// - that connection has the server as its context, so the watch can take a socket away from
//   the parser by disconnecting readyRead from the server;
// - the parser reads within a read transaction, which the watch commits before it answers.
// From 6.5 a QHttpServerStream reads each connection instead and handleRequest changed: the
// limits would be lost without a word, so the build stops on any other version.
static_assert(QTHTTPSERVER_VERSION >= 0x060400 && QTHTTPSERVER_VERSION < 0x060500,
              "MetricsEndpoint.cpp holds Qt 6.4's HTTP server to its limits by how 6.4 reads "
              "connections; check each point of the note above against this Qt version");

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The serving thread's niceness: the lowest share of the processor against the program's other
// threads.
constexpr int kNice = 19;

// How long a refused connection may still send before it is cut off: its bytes are read and
// dropped meanwhile, so that closing does not reset the connection before the reply is read.
constexpr int kDrainMs = 1000;

// After accept failed for want of descriptors, the time until it is tried again.
constexpr int kAcceptRetryMs = 1000;

// One connection's limits: its bytes are counted before the HTTP server reads them (this
// watch's slot is connected first), and a connection past a limit is taken from the HTTP
// server, answered when it still reads, and closed. It stays counted as open until its socket
// is gone, the time it is given to take the answer included.
class TConnectionWatch : public QObject {
  Q_OBJECT

 public:
  TConnectionWatch(QTcpSocket* socket, const TMetricsLimits& limits, QObject* http,
                   std::atomic<uint64_t>& refused)
      : QObject(socket), fSocket(socket), fHttp(http), fGuard(limits, NowMs()), fRefused(refused) {
    fTimer.setSingleShot(true);
    connect(&fTimer, &QTimer::timeout, this, [this] {
      if (fClosing)
        Cut();
      else
        Act(fGuard.Check(NowMs()));
    });
    connect(socket, &QIODevice::readyRead, this, [this] {
      if (fClosing)
        fSocket->skip(fSocket->bytesAvailable());
      else
        Act(fGuard.Received(fSocket->bytesAvailable(), fSocket->bytesToWrite(), NowMs()));
    });
    connect(socket, &QIODevice::bytesWritten, this, [this] { EndWriting(); });
    Arm();
  }
  void Answered() {
    if (fClosing) return;
    fGuard.Answered(NowMs());
    Arm();
  }
  void SetCrowded(bool crowded) {
    fGuard.SetCrowded(crowded);
    if (!fClosing) Arm();
  }
  // Closes the connection for v (anything but Serve).
  void Act(TConnectionVerdict v) {
    if (v == TConnectionVerdict::Serve) {
      Arm();
      return;
    }
    if (fClosing) return;
    fClosing = true;
    // Qt 6.4: the parser's readyRead connection has the server as its context.
    QObject::disconnect(fSocket, &QIODevice::readyRead, fHttp, nullptr);
    if (v != TConnectionVerdict::Idle) ++fRefused;
    const std::string reply = ConnectionRefusal(v);
    if (reply.empty()) {
      // Not reading, or idle with answers it never took: nothing to wait for.
      if (v == TConnectionVerdict::NotReading || fSocket->bytesToWrite() > 0) {
        Cut();
      } else {
        fTimer.stop();
        fSocket->disconnectFromHost();
      }
    } else {
      // Qt 6.4: the parser reads in a transaction; what it read stays read.
      if (fSocket->isTransactionStarted()) fSocket->commitTransaction();
      fSocket->skip(fSocket->bytesAvailable());
      fSocket->write(reply.data(), static_cast<qint64>(reply.size()));
      fSocket->flush();
      EndWriting();
      fTimer.start(kDrainMs);
    }
  }

 private:
  void Arm() {
    fTimer.start(static_cast<int>(std::max<int64_t>(0, fGuard.NextCheckMs() - NowMs())));
  }
  // Once the reply is out, the end of the stream; the client closes its side when it has read.
  void EndWriting() {
    if (fClosing && !fWriteEnded && fSocket->bytesToWrite() == 0 && fSocket->isValid()) {
      fWriteEnded = true;
      ::shutdown(static_cast<int>(fSocket->socketDescriptor()), SHUT_WR);
    }
  }
  void Cut() {
    fTimer.stop();
    fSocket->abort();
    fSocket->deleteLater();
  }

  QTcpSocket* fSocket;
  QObject* fHttp;
  TConnectionGuard fGuard;
  std::atomic<uint64_t>& fRefused;
  QTimer fTimer;
  bool fClosing = false;
  bool fWriteEnded = false;
};

// Hands each connection to the HTTP server with its watch. At MaxConnections it stops
// accepting: the system's queue of the listening socket holds the next ones, without a
// descriptor of this process, until a connection goes.
class TGuardedTcpServer : public QTcpServer {
 public:
  TGuardedTcpServer(const TMetricsLimits& limits, QObject* http, std::atomic<uint64_t>& refused)
      : fLimits(limits), fHttp(http), fRefused(refused) {
    // Qt stops accepting for good when accept fails for want of descriptors (taken by the rest
    // of the program, say): try again later.
    connect(this, &QTcpServer::acceptError, this, [this] {
      QTimer::singleShot(kAcceptRetryMs, this, [this] {
        if (!Full()) resumeAccepting();
      });
    });
  }

  // Hands the connections to http. Its taking one (nextPendingConnection) accepts again, so at
  // the limit accepting pauses after that.
  void Serve(QAbstractHttpServer* http) {
    http->bind(this);
    connect(this, &QTcpServer::newConnection, this, [this] {
      if (Full()) pauseAccepting();
    });
  }

 protected:
  void incomingConnection(qintptr descriptor) override {
    QTcpSocket* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
      delete socket;
      return;
    }
    if (Full()) {
      // Accepted in the same round as the one that reached the limit (QTcpServer accepts until
      // the queue is empty): answered and closed at once, so that it costs no descriptor.
      const std::string reply = ConnectionRefusal(TConnectionVerdict::TooMany);
      socket->write(reply.data(), static_cast<qint64>(reply.size()));
      socket->flush();
      delete socket;
      ++fRefused;
      return;
    }
    auto* watch = new TConnectionWatch(socket, fLimits, fHttp, fRefused);
    fWatches.push_back(watch);
    connect(socket, &QObject::destroyed, this, [this, watch] { Closed(watch); });
    if (Full()) Crowd(true);
    addPendingConnection(socket);
  }

 private:
  bool Full() const { return static_cast<int>(fWatches.size()) >= fLimits.MaxConnections; }
  void Closed(TConnectionWatch* watch) {
    const bool wasFull = Full();
    fWatches.erase(std::find(fWatches.begin(), fWatches.end(), watch));
    if (wasFull) {
      Crowd(false);
      resumeAccepting();
    }
  }
  void Crowd(bool crowded) {
    for (TConnectionWatch* w : fWatches) w->SetCrowded(crowded);
  }

  TMetricsLimits fLimits;
  QObject* fHttp;
  std::atomic<uint64_t>& fRefused;
  std::vector<TConnectionWatch*> fWatches;  // one per open connection
};

TListenFailure FailureOf(QAbstractSocket::SocketError e) {
  switch (e) {
    case QAbstractSocket::AddressInUseError:
      return TListenFailure::AddressInUse;
    case QAbstractSocket::SocketAccessError:
      return TListenFailure::AccessDenied;
    case QAbstractSocket::SocketAddressNotAvailableError:
      return TListenFailure::AddressNotAvailable;
    default:
      return TListenFailure::Other;
  }
}

}  // namespace

class TMetricsEndpoint::TServer : public QAbstractHttpServer {
 public:
  TServer(TMetricsEndpoint& owner, QObject* parent) : QAbstractHttpServer(parent), fOwner(owner) {}

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    if (const int64_t wait = fNextAnswerMs - NowMs(); wait > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    fNextAnswerMs = NowMs() + fOwner.fLimits.MinAnswerIntervalMs;
    if (auto* watch = socket->findChild<TConnectionWatch*>(QString(), Qt::FindDirectChildrenOnly))
      watch->Answered();
    ++fOwner.fAnswered;
    using Status = QHttpServerResponder::StatusCode;
    const QByteArray plain("text/plain; charset=utf-8");
    QHttpServerResponder responder = makeResponder(request, socket);
    switch (RouteMetricsRequest(request.method() == QHttpServerRequest::Method::Get,
                                request.url().path().toStdString())) {
      case TMetricsRoute::Metrics: {
        std::string text = MetricsExposition(fOwner.Snapshot());
        if (const std::optional<TProcessMetrics> p = ReadProcessMetrics())
          text += ProcessMetricsExposition(*p);
        responder.write(QByteArray::fromStdString(text), QByteArray(kMetricsContentType));
        break;
      }
      case TMetricsRoute::Index:
        responder.write(QByteArray(kMetricsIndexText), plain);
        break;
      case TMetricsRoute::NotFound:
        responder.write(QByteArray("Not found: the metrics are at /metrics\n"), plain,
                        Status::NotFound);
        break;
      case TMetricsRoute::MethodNotAllowed:
        responder.write(QByteArray("Only GET is served.\n"),
                        {{"Content-Type", plain}, {"Allow", "GET"}}, Status::MethodNotAllowed);
        break;
    }
    return true;
  }
  void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

 private:
  TMetricsEndpoint& fOwner;
  int64_t fNextAnswerMs = 0;
};

TMetricsEndpoint::TMetricsEndpoint(const TMetricsLimits& limits) : fLimits(limits) {}

TMetricsEndpoint::~TMetricsEndpoint() {
  if (!fThread) return;
  // The servers and their connections go on their own thread.
  QMetaObject::invokeMethod(
      fContext, [this] { qDeleteAll(fContext->children()); }, Qt::BlockingQueuedConnection);
  fThread->quit();
  fThread->wait();
  delete fContext;
}

bool TMetricsEndpoint::Start(const TMetricsAddress& address, std::string& failure) {
  if (fThread) return false;
  fThread = std::make_unique<QThread>();
  fThread->setObjectName(QStringLiteral("metrics"));
  fContext = new QObject;
  fContext->moveToThread(fThread.get());
  // Made on the calling thread: Qt's HTTP server sets up TLS when it is made, and the TLS
  // library keeps per-thread state that the serving thread would leave behind when it ends.
  auto* http = new TServer(*this, nullptr);
  http->moveToThread(fThread.get());
  fThread->start();
  bool listening = false;
  QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
  QString errorText;
  quint16 port = 0;
  QMetaObject::invokeMethod(
      fContext,
      [&] {
        // The cycles come first: this thread gets only what they leave of the processor.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kNice);
        http->setParent(fContext);
        auto* tcp = new TGuardedTcpServer(fLimits, http, fRefused);
        // "::" alone would be IPv6 only; Any listens on both families.
        const QHostAddress host = address.Host == "::"
                                      ? QHostAddress(QHostAddress::Any)
                                      : QHostAddress(QString::fromStdString(address.Host));
        if (tcp->listen(host, address.Port)) {
          tcp->Serve(http);
          port = tcp->serverPort();
          listening = true;
        } else {
          error = tcp->serverError();
          errorText = tcp->errorString();
          delete tcp;
          delete http;
        }
      },
      Qt::BlockingQueuedConnection);
  if (!listening) {
    fThread->quit();
    fThread->wait();
    delete fContext;
    fContext = nullptr;
    fThread.reset();
    failure = MetricsListenFailureText(address, FailureOf(error), errorText.toStdString());
    return false;
  }
  fBound = address;
  fBound.Port = port;
  return true;
}

void TMetricsEndpoint::Publish(const TMetricsSnapshot& snapshot) {
  const std::lock_guard lock(fMutex);
  fSnapshot = snapshot;
}

TMetricsSnapshot TMetricsEndpoint::Snapshot() const {
  const std::lock_guard lock(fMutex);
  return fSnapshot;
}

#include "MetricsEndpoint.moc"
