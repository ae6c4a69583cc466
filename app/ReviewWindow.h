// A window of its own for a finished run: data files read off the main thread into vectors of
// its own, the main window's two graphs built by the same binding code (no line joins two runs),
// a bar with the time axis, the extra curves, the rate of change over the range shown, and the
// export for analysis. It never touches the live run, and never waits for its threads: closed,
// it leaves them to end on their own.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/GraphBindings.h"
#include "datafiles/DataReader.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTimer;
class TRtDoubleVector;
class TRtGraph2D;

// The window's title: the files (one by name, a folder by its name, several as first … last)
// and the number of rows: "2024-05-17_14.txt … 2024-05-24_13.txt (168 files): 350000 rows".
std::string ReviewTitle(const std::vector<std::string>& paths,
                        const std::vector<std::string>& files, int64_t rows);

class TFormReview : public QWidget {
  Q_OBJECT

 public:
  explicit TFormReview(std::vector<std::string> paths, QWidget* parent = nullptr);
  // Asks a reading that still runs to stop, without waiting for it or for an export.
  ~TFormReview() override;

  // Starts reading the paths on a thread of its own.
  void Open();
  bool Reading() const { return fReading && !fDone; }
  bool IsLoaded() const { return fLoaded; }
  const std::string& Error() const { return fError; }
  int Rows() const;
  const std::vector<std::string>& Files() const { return fFiles; }
  const TRowNumbers& RowNumbers() const { return fRowNumbers; }
  const TRunSpans& Runs() const { return fRuns; }
  const TSkippedLines& Skipped() const { return fSkipped; }

  // The bar's choices applied to the graphs.
  void ApplyChoices();
  // The rate of change over the pump graph's time range now shown; recalculated only when the
  // range, the X data or force asks for it.
  void UpdateRate(bool force = false);
  double Rate() const { return fRate; }
  // The graphs laid out with the data as read, for a picture without waiting on their timers.
  void PrepareForPicture();

  TSaveResult ExportCsv(const std::string& path) const;
  // The export of a copy of the rows on a thread of its own, the button off until it is done; a
  // failure is told in a message box.
  void StartExport(const std::string& path);
  bool Exporting() const { return fExporting; }
  void ButtonExportCsvClick();

  // Notes for the operator (lines left out); a message box unless set.
  std::function<void(const std::string&)> OnNote;

  TGraphObjects Graphs;
  TRtGraph2D* RtGraph2DPumpCurrent = nullptr;
  TRtGraph2D* RtGraph2DSensorVoltage = nullptr;
  QRadioButton* RadioButtonTimeAxisTime = nullptr;
  QRadioButton* RadioButtonTimeAxisSeconds = nullptr;
  QCheckBox* CheckBoxPumpVoltageShow = nullptr;
  QCheckBox* CheckBoxCellTemperatureShow = nullptr;
  QCheckBox* CheckBoxTargetSetpoint = nullptr;
  QCheckBox* CheckBoxRateOfChange = nullptr;
  QLabel* LabelRate = nullptr;
  QPushButton* ButtonExportCsv = nullptr;
  QProgressBar* ProgressBarReading = nullptr;
  QSplitter* PanelGraph = nullptr;

  // The seven data vectors of the files read (RtDoubleVectorTime ...).
  TGraphVectors Vectors;

 Q_SIGNALS:
  // Reading has ended: ok, or failed with Error().
  void Loaded(bool ok);
  void Exported(bool ok);

 private:
  struct TLink;

  void BuildWindow();
  void ShowProgress();
  void Finish(std::shared_ptr<TDataRead> read);
  void ExportEnded(const TSaveResult& r);
  // A line of a graph ends with its run.
  void KeepRunsApart();
  void Note(const std::string& text);

  std::vector<std::string> fPaths;
  std::vector<std::string> fFiles;
  TRowNumbers fRowNumbers;
  TRunSpans fRuns;
  TSkippedLines fSkipped;
  std::string fError;
  bool fLoaded = false;
  bool fReading = false;
  bool fDone = false;
  bool fExporting = false;
  std::shared_ptr<TReadProgress> fProgress;
  // Shared with the threads, which hand their results over through it.
  std::shared_ptr<TLink> fLink;
  QTimer* fTimer = nullptr;
  double fRate = 0;
  double fRateStart = 0, fRateStop = 0;
  const TRtDoubleVector* fRateX = nullptr;
};
