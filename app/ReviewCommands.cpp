#include "app/ReviewCommands.h"

#include <QApplication>
#include <QPixmap>

#include <iostream>

#include "app/ControlPresets.h"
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
  for (const std::string& setting : settings)
    if (!ApplyControlSetting(w, setting, error)) Say("--set " + setting + ": " + error);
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
    QCoreApplication::quit();
  });
  w.show();
  w.Open();
  QApplication::exec();
  return rc;
}
