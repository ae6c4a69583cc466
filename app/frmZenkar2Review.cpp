// The main window's way to finished runs: "Open data..." on the "Save" page and data files
// dropped onto the window open review windows of their own.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

#include "app/LogView.h"
#include "app/MessageBox.h"
#include "app/ReviewWindow.h"
#include "app/frmZenkar2.h"
#include "common/_Common2.h"
#include "datafiles/DataFiles.h"

namespace {

// Collects the local-file paths among the dragged or dropped URLs, in their order. Non-local URLs
// are skipped, and null data or data without URLs gives an empty list.
std::vector<std::string> LocalFiles(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (mime == nullptr || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  return paths;
}

}  // namespace

// With Folder true, the chosen directory becomes the only path; with false, the chosen files do.
// Either dialog starts in the Userdata folder, and cancelling leaves the list empty, so no window
// opens.
void TFormZenkar2::ButtonOpenDataClick(bool Folder) {
  const QString start = QString::fromStdString(UserdataFolder(fBaseDir));
  std::vector<std::string> paths;
  if (Folder) {
    const QString dir = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Open the data files of a folder"), start);
    if (!dir.isEmpty()) paths.push_back(dir.toStdString());
  } else {
    for (const QString& f :
         QFileDialog::getOpenFileNames(this, QStringLiteral("Open data files"), start,
                                       QStringLiteral("Data files (*.txt);;All files (*)")))
      paths.push_back(f.toStdString());
  }
  if (!paths.empty()) OpenReview(paths);
}

// Each call opens a new, separate review window; null entries are dropped from fReviewWindows
// before the new one is added.
TFormReview* TFormZenkar2::OpenReview(const std::vector<std::string>& paths) {
  auto* w = new TFormReview(paths);
  w->setAttribute(Qt::WA_DeleteOnClose);
  fReviewWindows.erase(std::remove(fReviewWindows.begin(), fReviewWindows.end(), nullptr),
                       fReviewWindows.end());
  fReviewWindows.emplace_back(w);
  // Connected before Open so the outcome is caught. On failure the error is shown and the window
  // closed, which deletes it because of WA_DeleteOnClose.
  connect(w, &TFormReview::Loaded, this, [this, w](bool ok) {
    if (ok) {
      Log("Opened for review: " + w->windowTitle().toStdString());
      MemoLog->FlushFinished();  // a whole line: out to the log file and the headless output
    } else {
      ShowMessage(w->Error());
      w->close();
    }
  });
  w->show();
  w->Open();
  return w;
}

// Accepting only when at least one local file is present lets other drags show as refused.
void TFormZenkar2::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void TFormZenkar2::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = LocalFiles(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  OpenReview(paths);
}
