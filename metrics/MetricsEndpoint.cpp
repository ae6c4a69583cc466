#include "metrics/MetricsEndpoint.h"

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

// One connection's limits: its bytes are counted before the HTTP server reads them (this
// watch's slot is connected first), and a connection past a limit is taken from the HTTP
// server, answered when it still reads, and closed.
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
  // Closes the connection for v (anything but Serve).
  void Act(TConnectionVerdict v) {
    if (v == TConnectionVerdict::Serve) {
      Arm();
      return;
    }
    if (fClosing) return;
    fClosing = true;
    if (fHttp) QObject::disconnect(fSocket, &QIODevice::readyRead, fHttp, nullptr);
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

// Hands each connection to the HTTP server with its watch, or turns it away when too many are
// open.
class TGuardedTcpServer : public QTcpServer {
 public:
  TGuardedTcpServer(const TMetricsLimits& limits, QObject* http, std::atomic<uint64_t>& refused)
      : fLimits(limits), fHttp(http), fRefused(refused) {}

 protected:
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
      delete socket;
      return;
    }
    if (fOpen >= fLimits.MaxConnections) {
      connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
      (new TConnectionWatch(socket, fLimits, nullptr, fRefused))->Act(TConnectionVerdict::TooMany);
      return;
    }
    ++fOpen;
    connect(socket, &QObject::destroyed, this, [this] { --fOpen; });
    new TConnectionWatch(socket, fLimits, fHttp, fRefused);
    addPendingConnection(socket);
  }

 private:
  TMetricsLimits fLimits;
  QObject* fHttp;
  std::atomic<uint64_t>& fRefused;
  int fOpen = 0;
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
      case TMetricsRoute::Metrics:
        responder.write(QByteArray::fromStdString(MetricsExposition(fOwner.Snapshot())),
                        QByteArray(kMetricsContentType));
        break;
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
        if (tcp->listen(QHostAddress(QString::fromStdString(address.Host)), address.Port)) {
          http->bind(tcp);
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
