// A window of the program summaries' isotherms: δ (or the sample's oxygen summed over the run)
// against log10 pO2, a series per isotherm with its temperature in the legend, the running
// program's summary re-read as its steps end, earlier summaries laid over it; and on a second
// page the oxygen's partial molar enthalpy and entropy fitted across the isotherms' temperatures
// at the δ values asked for, as a table and a plot with their standard errors. Both export CSV.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "datafiles/DataFiles.h"
#include "program/SummaryTable.h"
#include "program/Thermodynamics.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TRtAxis;
class TRtDoubleVector;
class TRtGraph2D;
class TRtLegend;
class TRtPointSeries;

class TFormIsotherms : public QWidget {
  Q_OBJECT

 public:
  explicit TFormIsotherms(QWidget* parent = nullptr);

  // An earlier summary laid over the others; false with a message box when it cannot be read.
  bool AddSummary(const std::string& path);
  // The running program's summary: read now and again by LiveStepEnded (empty: none). The
  // isotherms of the one before stay in view.
  void SetLiveSummary(const std::string& path);
  const std::string& LiveSummary() const { return fLive.Path; }
  // A step of the running program has ended: its summary is read again.
  void LiveStepEnded();

  // The isotherms shown, in the legend's order, and the fit across them.
  const std::vector<TIsothermRun>& Isotherms() const { return fIsotherms; }
  const TThermodynamicsResult& Thermodynamics() const { return fResult; }
  // The "δ values" edit applied: the fit again at its values (empty: the default grid); false
  // with a message box when the text holds something that is no number.
  bool Calculate();

  TSaveResult ExportIsothermCsv(const std::string& path) const;
  TSaveResult ExportThermodynamicsCsv(const std::string& path) const;
  void ButtonAddSummaryClick();
  void ButtonExportIsothermCsvClick();
  void ButtonExportThermodynamicsCsvClick();
  // The graphs laid out with their data, for a picture without waiting on their timers.
  void PrepareForPicture();

  // Message boxes (unreadable summaries, failed exports); a message box unless set.
  std::function<void(const std::string&)> OnNote;

  QTabWidget* PageControlIsotherms = nullptr;
  QPushButton* ButtonAddSummary = nullptr;
  QPushButton* ButtonExportIsothermCsv = nullptr;
  QLabel* LabelIsothermNotes = nullptr;
  TRtGraph2D* RtGraph2DIsotherms = nullptr;
  TRtAxis* XAxisLog10PO2 = nullptr;
  TRtAxis* YAxisDelta = nullptr;
  TRtAxis* YAxisSampleOxygen = nullptr;
  TRtLegend* LegendIsotherms = nullptr;
  std::vector<TRtPointSeries*> IsothermSeries;

  QLineEdit* EditDeltas = nullptr;
  QPushButton* ButtonCalculate = nullptr;
  QPushButton* ButtonExportThermodynamicsCsv = nullptr;
  QTableWidget* TableThermodynamics = nullptr;
  QLabel* LabelThermodynamicsNotes = nullptr;
  TRtGraph2D* RtGraph2DThermodynamics = nullptr;
  TRtAxis* XAxisDelta = nullptr;
  TRtAxis* YAxisEnthalpy = nullptr;
  TRtAxis* YAxisEntropy = nullptr;
  TRtPointSeries* RtPointSeriesEnthalpy = nullptr;
  TRtPointSeries* RtPointSeriesEntropy = nullptr;
  TRtLegend* LegendThermodynamics = nullptr;

 private:
  struct TSource {
    std::string Path;
    std::vector<TIsothermRun> Runs;
    std::vector<std::string> Notes;
  };

  using TExport = TSaveResult (TFormIsotherms::*)(const std::string&) const;

  void BuildIsothermPage(QWidget* page);
  // Asks for the CSV file's name and writes it; a failure is told in a message box.
  void AskAndExport(TExport exporter);
  void BuildThermodynamicsPage(QWidget* page);
  // Reads a summary into source; false with the reason in error.
  static bool ReadSource(const std::string& path, TSource& source, std::string& error);
  // Series, notes and the fit from the sources.
  void Refresh();
  void ShowIsotherms();
  void ShowThermodynamics();
  void Note(const std::string& text);

  TSource fLive;
  std::vector<TSource> fAdded;
  std::vector<TIsothermRun> fIsotherms;
  std::vector<double> fDeltas;  // asked for; empty: the default grid
  TThermodynamicsResult fResult;
  // The isotherm series' data, owned by this window and replaced with them.
  std::vector<TRtDoubleVector*> fIsothermVectors;
  TRtDoubleVector *fDelta, *fEnthalpy, *fEntropy;
  // Error bars: a pair of points (value - se, value + se) at each δ, joined only within a pair.
  TRtDoubleVector *fBarDelta, *fEnthalpyBars, *fEntropyBars;
};
