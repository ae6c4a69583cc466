/*
 * Runs the window-based command-line modes and the CSV export without a user: each reads its
 * files, writes one file, reports problems to standard error and returns the exit code. The review
 * screenshot waits in the application's event loop for the window's Loaded signal and quits it
 * from there; the isotherm screenshot loads its summaries synchronously and needs no event loop.
 */
#include "app/ReviewCommands.h"

#include <QApplication>
#include <QPixmap>
#include <QTabWidget>

#include <iostream>

#include "app/ControlPresets.h"
#include "app/IsothermWindow.h"
#include "app/ReviewWindow.h"
#include "datafiles/DataReader.h"

namespace {

void Say(const std::string& text) {
  std::cerr << "zenkar-pro: " << text << "\n" << std::flush;
}

}  // namespace

int ExportCsvCommand(const std::vector<std::string>& paths, const std::string& out) {
  TDataRead read = ReadDataFiles(paths);
  if (!read.Ok) {
    Say(read.Error);
    return 1;
  }
  // Lines left out of the read are reported but do not make the export fail.
  if (read.Skipped.Count > 0) Say(SkippedLinesText(read.Skipped));
  const TSaveResult r = ExportCsv(out, read.Rows, read.Runs, read.Files);
  if (!r.ok) {
    Say("could not write " + out + ": " + r.message);
    return 1;
  }
  return 0;
}

int ReviewScreenshotCommand(const std::vector<std::string>& paths, const std::string& out,
                            const std::vector<std::string>& settings) {
  TFormReview w(paths);
  w.OnNote = Say;
  std::string error;
  // A setting that cannot be applied is reported and the rest still go ahead.
  for (const std::string& setting : settings)
    if (!ApplyControlSetting(w, setting, error)) Say("--set " + setting + ": " + error);
  // Stays 1 unless the picture is saved; the handler below writes it through the reference before
  // the loop ends.
  int rc = 1;
  QObject::connect(&w, &TFormReview::Loaded, &w, [&](bool ok) {
    if (!ok) {
      Say(w.Error());
    } else {
      w.PrepareForPicture();
      if (w.grab().save(QString::fromStdString(out)))
        rc = 0;
      else
        Say("could not save the screenshot " + out);
    }
    // Ends the exec below on success and failure alike.
    QCoreApplication::quit();
  });
  w.show();
  w.Open();
  QApplication::exec();
  return rc;
}

bool AreProgramSummaries(const std::vector<std::string>& paths) {
  for (const std::string& p : paths)
    if (!ReadSummaryFile(p).Ok) return false;
  // An empty list is not taken as summaries.
  return !paths.empty();
}

int IsothermScreenshotCommand(const std::vector<std::string>& paths, const std::string& out,
                              const std::string& page) {
  TFormIsotherms w;
  w.OnNote = Say;
  for (const std::string& p : paths)
    if (!w.AddSummary(p)) return 1;
  QTabWidget* tabs = w.PageControlIsotherms;
  if (!page.empty()) {
    // Searches from the last tab down for an exact caption match, so a duplicated caption picks
    // the later tab.
    int i = tabs->count() - 1;
    while (i >= 0 && tabs->tabText(i).toStdString() != page) --i;
    if (i < 0) {
      Say("--page: no page named " + page);
      return 1;
    }
    tabs->setCurrentIndex(i);
  }
  w.show();
  w.PrepareForPicture();
  if (!w.grab().save(QString::fromStdString(out))) {
    Say("could not save the screenshot " + out);
    return 1;
  }
  return 0;
}
