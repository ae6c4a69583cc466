/*
 * Builds the isotherm window's two pages and keeps them in step with the summaries it reads. Each
 * summary is kept as a TSource: the live one in fLive and the earlier ones in fAdded. Refresh
 * concatenates their runs and notes into fIsotherms, live first. ShowIsotherms then rebuilds one
 * series per run, and ShowThermodynamics refits and refills the table and the six plot vectors.
 * Calculate changes only the δ values and reruns the fit. The exports write whatever fIsotherms
 * and fResult hold at that moment.
 */
#include "app/IsothermWindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/GraphDesign.h"
#include "app/MessageBox.h"
#include "platform/FormatSettings.h"

namespace {

// Colours and symbols of the isotherms, in turn.
constexpr TRtColor kColors[] = {0xFF0000FF, 0xFFFF0000, 0xFF00A000, 0xFF000000,
                                0xFFC000C0, 0xFF00A0C0, 0xFFC08000, 0xFF808080};
constexpr TRtPointSymbol kSymbols[] = {TRtPointSymbol::Square, TRtPointSymbol::Circle,
                                       TRtPointSymbol::Diamond, TRtPointSymbol::Delta,
                                       TRtPointSymbol::Nabla};

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Puts a newline only between lines, so there is no trailing newline, and an empty list gives an
// empty string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

QPushButton* Button(const char* caption, const char* name) {
  auto* b = new QPushButton(QString::fromUtf8(caption));
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

// Text can be selected and copied with the mouse but not edited; long notes wrap instead of
// widening the window.
QLabel* NotesLabel(const char* name) {
  auto* l = new QLabel;
  l->setObjectName(QString::fromLatin1(name));
  l->setWordWrap(true);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

// A segment of an error-bar series joins the two points of one bar only.
void OnlyWithinPairs(TRtSeries* s) {
  // Error-bar points come in pairs at indices 2k and 2k+1, and PointIndex holds the indices
  // actually plotted. A segment is drawn only when it starts at an even index and the next plotted
  // point is index + 1. For example, with plotted indices 0,1,2,3,4,6,7: the segment from 1 is odd
  // and hidden, so neighbouring bars never join; the one from 4 is hidden because 5 is missing;
  // the one from 6 is drawn.
  s->OnGetPen = [](TRtSeries* series, TRtPenEventArgs& a) {
    const std::vector<int>& plotted = series->PointIndex();
    const auto end = plotted.begin() + series->PointCount();
    const auto next = std::upper_bound(plotted.begin(), end, a.Index);
    a.Visible = a.Index % 2 == 0 && next != end && *next == a.Index + 1;
  };
}

// Non-finite values, such as an undefined standard error, show a dash instead of a number in the
// table.
std::string Shown(double v, const char* picture) {
  return std::isfinite(v) ? FormatFloat(picture, v) : std::string("\u2013");
}

}  // namespace

// The six thermodynamics vectors must exist before BuildThermodynamicsPage, which binds series to
// them. The final Refresh shows the empty state, including the note that no isotherm can be fitted
// yet.
TFormIsotherms::TFormIsotherms(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FormIsotherms"));
  setWindowFlag(Qt::Window);
  setWindowTitle(QStringLiteral("Isotherms"));
  QFont base(QStringLiteral("DejaVu Sans"));
  base.setPointSize(8);
  setFont(base);
  resize(1000, 700);
  // Parented to the window, so Qt deletes them with it.
  fDelta = new TRtDoubleVector(this);
  fEnthalpy = new TRtDoubleVector(this);
  fEntropy = new TRtDoubleVector(this);
  fBarDelta = new TRtDoubleVector(this);
  fEnthalpyBars = new TRtDoubleVector(this);
  fEntropyBars = new TRtDoubleVector(this);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(4, 4, 4, 4);
  PageControlIsotherms = new QTabWidget;
  PageControlIsotherms->setObjectName(QStringLiteral("PageControlIsotherms"));
  auto* isotherms = new QWidget;
  isotherms->setObjectName(QStringLiteral("TabSheetIsotherms"));
  auto* thermo = new QWidget;
  thermo->setObjectName(QStringLiteral("TabSheetThermodynamics"));
  PageControlIsotherms->addTab(isotherms, QStringLiteral("Isotherms"));
  PageControlIsotherms->addTab(thermo, QStringLiteral("Enthalpy and entropy"));
  v->addWidget(PageControlIsotherms);
  BuildIsothermPage(isotherms);
  BuildThermodynamicsPage(thermo);
  Refresh();
}

// Only axes and the legend are made here; ShowIsotherms creates a series per isotherm on each
// refresh.
void TFormIsotherms::BuildIsothermPage(QWidget* page) {
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(4, 4, 4, 4);
  auto* bar = new QHBoxLayout;
  ButtonAddSummary = Button("Add summary...", "ButtonAddSummary");
  ButtonExportIsothermCsv = Button("Export CSV...", "ButtonExportIsothermCsv");
  bar->addWidget(ButtonAddSummary);
  bar->addStretch(1);
  bar->addWidget(ButtonExportIsothermCsv);
  v->addLayout(bar);

  RtGraph2DIsotherms = new TRtGraph2D;
  RtGraph2DIsotherms->setMinimumSize(300, 200);
  XAxisLog10PO2 = MakeAxis(this, "XAxisLog10PO2", RtGraph2DIsotherms, TRtAxisPosition::Bottom,
                           "log\\-10\\- pO\\-2\\- (pO\\-2\\- in bar)");
  YAxisDelta = MakeAxis(this, "YAxisDelta", RtGraph2DIsotherms, TRtAxisPosition::Left, "δ");
  YAxisSampleOxygen = MakeAxis(this, "YAxisSampleOxygen", RtGraph2DIsotherms,
                               TRtAxisPosition::Right, "Sample oxygen, summed over the run (µmol)");
  RtGraph2DIsotherms->SetPrimaryXAxis(XAxisLog10PO2);
  RtGraph2DIsotherms->SetPrimaryYAxis(YAxisDelta);
  // No undo stack is passed, so zooming on this graph cannot be undone.
  SetUpGraph(RtGraph2DIsotherms, "RtGraph2DIsotherms", TRtSmoothingMode::AntiAlias, nullptr);
  LegendIsotherms = MakeLegend(this, "LegendIsotherms", RtGraph2DIsotherms, 90);
  // At the lower left, where isotherms leave room: δ falls as pO2 rises.
  connect(XAxisLog10PO2, &TRtAxis::OnCalculated, LegendIsotherms, [this] {
    // Puts the legend 12 pixels above the X axis. For example, an axis top of 500 and a legend
    // height of 80 give 408. The legend is moved only when that value changes and stays on screen,
    // so a non-positive result leaves it where it is.
    const int top = XAxisLog10PO2->Top() - LegendIsotherms->Height() - 12;
    if (top > 0 && top != LegendIsotherms->Top()) LegendIsotherms->SetTop(top);
  });
  v->addWidget(RtGraph2DIsotherms, 1);
  LabelIsothermNotes = NotesLabel("LabelIsothermNotes");
  v->addWidget(LabelIsothermNotes);

  connect(ButtonAddSummary, &QPushButton::clicked, this, &TFormIsotherms::ButtonAddSummaryClick);
  connect(ButtonExportIsothermCsv, &QPushButton::clicked, this,
          &TFormIsotherms::ButtonExportIsothermCsvClick);
}

void TFormIsotherms::BuildThermodynamicsPage(QWidget* page) {
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(4, 4, 4, 4);
  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(QStringLiteral("δ values:")));
  EditDeltas = new QLineEdit;
  EditDeltas->setObjectName(QStringLiteral("EditDeltas"));
  EditDeltas->setPlaceholderText(QStringLiteral("a grid across the measured range"));
  EditDeltas->setToolTip(QStringLiteral("δ values separated by blanks or \";\""));
  bar->addWidget(EditDeltas, 1);
  ButtonCalculate = Button("Calculate", "ButtonCalculate");
  ButtonExportThermodynamicsCsv = Button("Export CSV...", "ButtonExportThermodynamicsCsv");
  bar->addWidget(ButtonCalculate);
  bar->addStretch(1);
  bar->addWidget(ButtonExportThermodynamicsCsv);
  v->addLayout(bar);

  auto* split = new QSplitter(Qt::Horizontal);
  // The six columns must match, in order, the six cells that ShowThermodynamics writes per row.
  TableThermodynamics = new QTableWidget(0, 6);
  TableThermodynamics->setObjectName(QStringLiteral("TableThermodynamics"));
  TableThermodynamics->setHorizontalHeaderLabels(
      {QStringLiteral("δ"), QStringLiteral("Isotherms"), QStringLiteral("Δh_O\n(kJ/mol)"),
       QStringLiteral("±\n(kJ/mol)"), QStringLiteral("Δs_O\n(J/(mol·K))"),
       QStringLiteral("±\n(J/(mol·K))")});
  TableThermodynamics->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TableThermodynamics->verticalHeader()->hide();
  TableThermodynamics->verticalHeader()->setDefaultSectionSize(20);
  TableThermodynamics->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  split->addWidget(TableThermodynamics);

  RtGraph2DThermodynamics = new TRtGraph2D;
  RtGraph2DThermodynamics->setMinimumSize(300, 200);
  XAxisDelta = MakeAxis(this, "XAxisDelta", RtGraph2DThermodynamics, TRtAxisPosition::Bottom, "δ");
  YAxisEnthalpy = MakeAxis(this, "YAxisEnthalpy", RtGraph2DThermodynamics, TRtAxisPosition::Left,
                           "Δh\\-O\\- (kJ/mol)");
  YAxisEntropy = MakeAxis(this, "YAxisEntropy", RtGraph2DThermodynamics, TRtAxisPosition::Right,
                          "Δs\\-O\\- (J/(mol·K))");
  RtGraph2DThermodynamics->SetPrimaryXAxis(XAxisDelta);
  RtGraph2DThermodynamics->SetPrimaryYAxis(YAxisEnthalpy);
  SetUpGraph(RtGraph2DThermodynamics, "RtGraph2DThermodynamics", TRtSmoothingMode::AntiAlias,
             nullptr);
  RtPointSeriesEnthalpy = Make<TRtPointSeries>(this, "RtPointSeriesEnthalpy");
  Bind(RtPointSeriesEnthalpy, "Δh\\-O\\- (kJ/mol)", fDelta, fEnthalpy, XAxisDelta, YAxisEnthalpy, 0,
       0xFF0000FF, 2);
  // Enthalpy keeps the default blue symbols on layer 0; entropy, on layer 1, has its symbols
  // recoloured red below to match its line.
  Symbols(RtPointSeriesEnthalpy, TRtPointSymbol::Square, 8);
  RtPointSeriesEntropy = Make<TRtPointSeries>(this, "RtPointSeriesEntropy");
  Bind(RtPointSeriesEntropy, "Δs\\-O\\- (J/(mol·K))", fDelta, fEntropy, XAxisDelta, YAxisEntropy, 1,
       0xFFFF0000, 2);
  TRtPointSymbolSettings* circles = Symbols(RtPointSeriesEntropy, TRtPointSymbol::Circle, 8);
  circles->SetBorderColor(0xFFFF0000);
  circles->SetFillColor(0xFFFF0000);
  // The error bars, in the colour of their values, out of the legend.
  const auto bars = [this](const char* name, TRtDoubleVector* y, TRtAxis* axis, TRtColor color) {
    auto* s = Make<TRtLineSeries>(this, name);
    Bind(s, "", fBarDelta, y, XAxisDelta, axis, 2, color, 1);
    s->SetIncludeInLegend(false);
    OnlyWithinPairs(s);
  };
  bars("RtLineSeriesEnthalpyErrors", fEnthalpyBars, YAxisEnthalpy, 0xFF0000FF);
  bars("RtLineSeriesEntropyErrors", fEntropyBars, YAxisEntropy, 0xFFFF0000);
  LegendThermodynamics = MakeLegend(this, "LegendThermodynamics", RtGraph2DThermodynamics, 90);
  split->addWidget(RtGraph2DThermodynamics);
  // On resizing, the table keeps its width and the plot takes the extra room.
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  v->addWidget(split, 1);
  LabelThermodynamicsNotes = NotesLabel("LabelThermodynamicsNotes");
  v->addWidget(LabelThermodynamicsNotes);

  connect(ButtonCalculate, &QPushButton::clicked, this, [this] { Calculate(); });
  // Return in the edit does the same as the button; the result is ignored because a failure is
  // already reported through Note.
  connect(EditDeltas, &QLineEdit::returnPressed, this, [this] { Calculate(); });
  connect(ButtonExportThermodynamicsCsv, &QPushButton::clicked, this,
          &TFormIsotherms::ButtonExportThermodynamicsCsvClick);
}

// On failure, source is left untouched. Only the file name, not its folder, goes with the table
// into IsothermRuns.
bool TFormIsotherms::ReadSource(const std::string& path, TSource& source, std::string& error) {
  const TSummaryRead r = ReadSummaryFile(path);
  if (!r.Ok) {
    error = r.Error;
    return false;
  }
  source.Path = path;
  source.Notes = r.Notes;
  source.Runs = IsothermRuns(r.Table, QFileInfo(Q(path)).fileName().toStdString(), source.Notes);
  return true;
}

// A read failure is reported and the sources already held are kept unchanged.
bool TFormIsotherms::AddSummary(const std::string& path) {
  TSource s;
  std::string error;
  if (!ReadSource(path, s, error)) {
    Note(error);
    return false;
  }
  // The same file again replaces the earlier reading.
  const auto same =
      std::find_if(fAdded.begin(), fAdded.end(), [&](const TSource& a) { return a.Path == path; });
  // Paths are matched as exact strings, so the same file reached by a different path string is
  // added again. Replacing in place keeps its position, and with it its colour and legend order.
  if (same != fAdded.end())
    *same = std::move(s);
  else
    fAdded.push_back(std::move(s));
  Refresh();
  return true;
}

void TFormIsotherms::SetLiveSummary(const std::string& path) {
  // The program before stays in view, as if added.
  const auto same = [&](const TSource& a) { return a.Path == fLive.Path; };
  // The previous live summary moves to the front of fAdded only if it had a path, differs from the
  // new one, had runs, and is not already among the added ones. Setting the same path again just
  // re-reads it.
  if (!fLive.Path.empty() && fLive.Path != path && !fLive.Runs.empty() &&
      std::none_of(fAdded.begin(), fAdded.end(), same))
    fAdded.insert(fAdded.begin(), std::move(fLive));
  // Reset after the move, since a moved-from fLive must not be reused as is.
  fLive = TSource();
  fLive.Path = path;
  LiveStepEnded();
}

void TFormIsotherms::LiveStepEnded() {
  // With no live summary there is nothing to read and no refresh.
  if (fLive.Path.empty()) return;
  TSource s;
  std::string error;
  if (ReadSource(fLive.Path, s, error)) {
    fLive = std::move(s);
  } else {
    // Before the first step has ended the file does not exist yet.
    fLive.Runs.clear();
    fLive.Notes.clear();
    // The error is shown only for a file that exists but cannot be read.
    if (QFileInfo::exists(Q(fLive.Path))) fLive.Notes.push_back(error);
  }
  Refresh();
}

// The order here, live then added, sets each run's index, and with it its colour, symbol, layer
// and legend position.
void TFormIsotherms::Refresh() {
  fIsotherms.clear();
  std::vector<std::string> notes;
  const auto take = [&](const TSource& s) {
    fIsotherms.insert(fIsotherms.end(), s.Runs.begin(), s.Runs.end());
    notes.insert(notes.end(), s.Notes.begin(), s.Notes.end());
  };
  take(fLive);
  for (const TSource& s : fAdded) take(s);
  LabelIsothermNotes->setText(Q(Joined(notes)));
  LabelIsothermNotes->setVisible(!notes.empty());
  ButtonExportIsothermCsv->setEnabled(!fIsotherms.empty());
  ShowIsotherms();
  ShowThermodynamics();
}

void TFormIsotherms::ShowIsotherms() {
  RtGraph2DIsotherms->BeginUpdate();
  // The previous series and their vectors are deleted before the new ones are built, so each
  // refresh starts from nothing.
  for (TRtPointSeries* s : IsothermSeries) delete s;
  for (TRtDoubleVector* v : fIsothermVectors) delete v;
  IsothermSeries.clear();
  fIsothermVectors.clear();
  bool delta = false, oxygen = false;
  for (size_t i = 0; i < fIsotherms.size(); ++i) {
    const TIsothermRun& run = fIsotherms[i];
    auto* x = new TRtDoubleVector(this);
    auto* y = new TRtDoubleVector(this);
    for (const TIsothermStep& s : run.Steps) {
      x->Add(s.Log10PO2);
      y->Add(run.HasDelta ? s.Delta : s.SampleOxygenUmol);
    }
    // Kept so the next ShowIsotherms can delete them.
    fIsothermVectors.insert(fIsothermVectors.end(), {x, y});
    (run.HasDelta ? delta : oxygen) = true;
    auto* series = new TRtPointSeries(this);
    series->setObjectName(Q("RtPointSeriesIsotherm" + std::to_string(i + 1)));
    // Eight colours and five symbols cycle independently, so a colour-symbol pair repeats only
    // after 40 isotherms.
    const TRtColor color = kColors[i % std::size(kColors)];
    Bind(series, IsothermCaption(run).c_str(), x, y, XAxisLog10PO2,
         run.HasDelta ? YAxisDelta : YAxisSampleOxygen, int(i), color, 2);
    TRtPointSymbolSettings* p = Symbols(series, kSymbols[i % std::size(kSymbols)], 8);
    p->SetBorderColor(color);
    p->SetFillColor(color);
    IsothermSeries.push_back(series);
  }
  // δ at the left unless only summed oxygen is shown.
  YAxisDelta->SetVisible(delta || !oxygen);
  YAxisSampleOxygen->SetVisible(oxygen);
  RtGraph2DIsotherms->EndUpdate();
}

// A parse failure keeps the previous δ values. Only the fit is redone; the isotherm graph is
// untouched.
bool TFormIsotherms::Calculate() {
  std::vector<double> deltas;
  std::string error;
  if (!ParseDeltas(EditDeltas->text().toStdString(), deltas, error)) {
    Note(error);
    return false;
  }
  fDeltas = std::move(deltas);
  ShowThermodynamics();
  return true;
}

void TFormIsotherms::ShowThermodynamics() {
  std::vector<std::string> notes;
  // The isotherms are refitted from fIsotherms on every call, so the fit always follows the
  // current sources.
  const std::vector<TIsotherm> isotherms = FitIsotherms(fIsotherms, notes);
  fResult = OxygenThermodynamics(isotherms, fDeltas);
  notes.insert(notes.end(), fResult.Notes.begin(), fResult.Notes.end());
  // When no isotherm could be fitted, this single message replaces every other note.
  if (isotherms.empty())
    notes = {"No isotherm with δ to fit; add summaries of a sample with a mass."};
  LabelThermodynamicsNotes->setText(Q(Joined(notes)));
  LabelThermodynamicsNotes->setVisible(!notes.empty());
  ButtonExportThermodynamicsCsv->setEnabled(!fResult.Rows.empty());

  // The row count is set first; setItem then replaces the items of reused rows.
  TableThermodynamics->setRowCount(int(fResult.Rows.size()));
  RtGraph2DThermodynamics->BeginUpdate();
  for (TRtDoubleVector* vec : {fDelta, fEnthalpy, fEntropy, fBarDelta, fEnthalpyBars, fEntropyBars})
    vec->Clear(false);
  for (size_t i = 0; i < fResult.Rows.size(); ++i) {
    const TOxygenThermodynamics& r = fResult.Rows[i];
    // Column order as in the header: δ, the number of isotherms (temperatures) used, then Δh, its
    // error, Δs and its error.
    const std::string cells[] = {FloatToStr(r.Delta),         std::to_string(r.Temperatures),
                                 Shown(r.DhKJPerMol, "0.00"), Shown(r.DhSe, "0.00"),
                                 Shown(r.DsJPerMolK, "0.00"), Shown(r.DsSe, "0.00")};
    for (int c = 0; c < 6; ++c) {
      auto* item = new QTableWidgetItem(Q(cells[c]));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      TableThermodynamics->setItem(int(i), c, item);
    }
    fDelta->Add(r.Delta);
    fEnthalpy->Add(r.DhKJPerMol);
    fEntropy->Add(r.DsJPerMolK);
    // Undefined errors give bars of no length.
    const double dh = std::isfinite(r.DhSe) ? r.DhSe : 0;
    const double ds = std::isfinite(r.DsSe) ? r.DsSe : 0;
    // Two bar points per row. For example, Δh 250.0 with a standard error of 3.5 gives 246.5 and
    // 253.5 at the same δ. They land at indices 2i and 2i+1, which OnlyWithinPairs joins.
    for (double sign : {-1.0, 1.0}) {
      fBarDelta->Add(r.Delta);
      fEnthalpyBars->Add(r.DhKJPerMol + sign * dh);
      fEntropyBars->Add(r.DsJPerMolK + sign * ds);
    }
  }
  RtGraph2DThermodynamics->EndUpdate();
  // The table's columns shown whole beside the plot.
  TableThermodynamics->setMinimumWidth(
      TableThermodynamics->horizontalHeader()->length() +
      TableThermodynamics->verticalScrollBar()->sizeHint().width() +
      2 * TableThermodynamics->frameWidth());
}

// Writes the isotherms as shown; nothing is re-read first.
TSaveResult TFormIsotherms::ExportIsothermCsv(const std::string& path) const {
  return WriteTextFile(path, IsothermCsv(fIsotherms));
}

TSaveResult TFormIsotherms::ExportThermodynamicsCsv(const std::string& path) const {
  return WriteTextFile(path, ThermodynamicsCsv(fResult));
}

void TFormIsotherms::ButtonAddSummaryClick() {
  // The dialog opens in the live summary's folder when there is one.
  const std::string folder =
      fLive.Path.empty() ? std::string() : QFileInfo(Q(fLive.Path)).absolutePath().toStdString();
  const QStringList paths =
      QFileDialog::getOpenFileNames(this, QStringLiteral("Add summary"), Q(folder),
                                    QStringLiteral("Program summaries (*.txt);;All files (*)"));
  // Each file is added on its own, with its own refresh, and each unreadable one gives its own
  // message.
  for (const QString& p : paths) AddSummary(p.toStdString());
}

void TFormIsotherms::AskAndExport(TExport exporter) {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV"), QString(),
                                                    QStringLiteral("CSV files (*.csv)"));
  // A cancelled dialog returns an empty path and nothing is written.
  if (path.isEmpty()) return;
  const TSaveResult r = (this->*exporter)(path.toStdString());
  if (!r.ok) Note("Export failed.\r\n\r\n" + r.message);
}

void TFormIsotherms::ButtonExportIsothermCsvClick() {
  AskAndExport(&TFormIsotherms::ExportIsothermCsv);
}

void TFormIsotherms::ButtonExportThermodynamicsCsvClick() {
  AskAndExport(&TFormIsotherms::ExportThermodynamicsCsv);
}

void TFormIsotherms::Note(const std::string& text) {
  // OnNote, when set, takes the message in place of the message box.
  if (OnNote)
    OnNote(text);
  else
    ShowMessage(text);
}

void TFormIsotherms::PrepareForPicture() {
  // Activating the layout first gives the graphs their real sizes.
  layout()->activate();
  // A first paint measures the legends, which the second places.
  for (int round = 0; round < 2; ++round) {
    for (TRtGraph2D* g : {RtGraph2DIsotherms, RtGraph2DThermodynamics}) {
      g->Calculate();
      g->PollingStep();
      g->Calculate();
    }
    if (round == 0) grab();
  }
}
