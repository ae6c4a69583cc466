/*
 * Reads data files on a detached thread into the window's graph vectors and hands the result back
 * through a shared link that the destructor empties, so results arriving after the window is gone
 * are dropped. Finish fills the vectors, keeps the runs' lines apart and turns on export; a 250 ms
 * timer moves the progress bar while reading and recalculates the rate whenever the shown range
 * changes. The CSV export writes a copy of the rows on another thread and reports back through the
 * same link.
 */
#include "app/ReviewWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <malloc.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

#include "app/MessageBox.h"
#include "chart/axes/RtAxis.h"
#include "chart/data/RtVectors.h"
#include "chart/graph/RtGraph2D.h"
#include "chart/series/RtFunctionSeries.h"
#include "graphplan/GraphPlan.h"

namespace {

// Trailing slashes go first so a folder path gives its own name: "/data/run/" gives "run", while
// "/" stays as it is.
std::string NameOf(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The rate's label follows the "Rate of change" check box; the legend gives both.
constexpr const char* kRateLabel = "over the shown range: ";
constexpr const char* kRateCaption = "Rate of change over the shown range: ";

}  // namespace

// What the window's threads hand their results to: the window while it exists.
struct TFormReview::TLink {
  // Held both while posting and while the destructor clears Window, so a post cannot see the
  // window just as it is being destroyed.
  std::mutex Lock;
  TFormReview* Window = nullptr;

  // Runs f with the window on its thread, unless the window is gone by then (its destructor
  // drops what is posted to it).
  void Post(std::function<void(TFormReview*)> f) {
    const std::lock_guard<std::mutex> hold(Lock);
    if (Window)
      QMetaObject::invokeMethod(
          Window, [w = Window, f = std::move(f)] { f(w); }, Qt::QueuedConnection);
  }
};

std::string ReviewTitle(const std::vector<std::string>& paths,
                        const std::vector<std::string>& files, int64_t rows) {
  std::string label;
  const size_t n = files.size();
  // Before reading nothing is known but the paths: "Reading a.txt, b.txt".
  if (n == 0) {
    for (const std::string& p : paths) label += (label.empty() ? "" : ", ") + NameOf(p);
    return "Reading " + label;
  }
  // One path that stands for other files, such as a folder, is named with its file count: "run (3
  // files)"; a single path that is its own file is just named.
  if (paths.size() == 1 && !(n == 1 && files[0] == paths[0]))
    label = NameOf(paths[0]) + " (" + std::to_string(n) + (n == 1 ? " file)" : " files)");
  else if (n == 1)
    label = NameOf(files[0]);
  else if (n == 2)
    label = NameOf(files[0]) + ", " + NameOf(files[1]);
  else
    label = NameOf(files.front()) + " \u2026 " + NameOf(files.back()) + " (" + std::to_string(n) +
            " files)";
  return label + ": " + std::to_string(rows) + (rows == 1 ? " row" : " rows");
}

TFormReview::TFormReview(std::vector<std::string> paths, QWidget* parent)
    : QWidget(parent),
      fPaths(std::move(paths)),
      fProgress(std::make_shared<TReadProgress>()),
      fLink(std::make_shared<TLink>()) {
  fLink->Window = this;
  setObjectName(QStringLiteral("FormReview"));
  setWindowFlag(Qt::Window);
  // Files are empty here, so the title is the "Reading ..." form until Finish sets the real one.
  setWindowTitle(QString::fromStdString(ReviewTitle(fPaths, {}, 0)));
  QFont base(QStringLiteral("DejaVu Sans"));
  base.setPointSize(8);
  setFont(base);
  resize(1200, 800);

  Vectors = MakeGraphVectors(this);
  BuildWindow();

  // The regression covers the range shown, set by UpdateRate.
  Graphs.RtLinearRegression1->SetAutoStop(false);
  ApplyChoices();

  fTimer = new QTimer(this);
  fTimer->setInterval(250);
  // UpdateRate returns at once until loading ends and whenever the range is unchanged, so polling
  // every tick stays cheap.
  connect(fTimer, &QTimer::timeout, this, [this] {
    if (Reading()) ShowProgress();
    UpdateRate();
  });
  fTimer->start();
}

TFormReview::~TFormReview() {
  // Only asks the reading to stop; the threads hold their own copies of the progress and link
  // pointers, so these outlive the window.
  fProgress->Cancel = true;
  const std::lock_guard<std::mutex> hold(fLink->Lock);
  fLink->Window = nullptr;
}

void TFormReview::BuildWindow() {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(4, 4, 4, 4);
  v->setSpacing(4);
  auto* bar = new QHBoxLayout;
  bar->setSpacing(8);
  auto check = [](const char* name, const char* caption, bool on) {
    auto* c = new QCheckBox(QString::fromUtf8(caption));
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(on);
    return c;
  };
  bar->addWidget(new QLabel(QStringLiteral("Time axis:")));
  RadioButtonTimeAxisTime = new QRadioButton(QStringLiteral("Time (Date and time)"));
  RadioButtonTimeAxisSeconds = new QRadioButton(QStringLiteral("Elapsed time (Seconds)"));
  RadioButtonTimeAxisTime->setObjectName(QStringLiteral("RadioButtonTimeAxisTime"));
  RadioButtonTimeAxisSeconds->setObjectName(QStringLiteral("RadioButtonTimeAxisSeconds"));
  RadioButtonTimeAxisTime->setChecked(true);
  bar->addWidget(RadioButtonTimeAxisTime);
  bar->addWidget(RadioButtonTimeAxisSeconds);
  bar->addSpacing(8);
  CheckBoxPumpVoltageShow = check("CheckBoxPumpVoltageShow", "Pump voltage", false);
  CheckBoxCellTemperatureShow = check("CheckBoxCellTemperatureShow", "Cell temperature", false);
  CheckBoxTargetSetpoint = check("CheckBoxTargetSetpoint", "Target setpoint", true);
  CheckBoxRateOfChange = check("CheckBoxRateOfChange", "Rate of change", false);
  for (QCheckBox* c : {CheckBoxPumpVoltageShow, CheckBoxCellTemperatureShow, CheckBoxTargetSetpoint,
                       CheckBoxRateOfChange})
    bar->addWidget(c);
  LabelRate = new QLabel(QString::fromLatin1(kRateLabel));
  LabelRate->setObjectName(QStringLiteral("LabelRate"));
  bar->addWidget(LabelRate);
  bar->addStretch(1);
  ProgressBarReading = new QProgressBar;
  // Per-mille steps, matching the Done * 1000 / Total of ShowProgress.
  ProgressBarReading->setRange(0, 1000);
  ProgressBarReading->setMaximumWidth(240);
  ProgressBarReading->hide();
  bar->addWidget(ProgressBarReading);
  ButtonExportCsv = new QPushButton(QStringLiteral("Export CSV..."));
  ButtonExportCsv->setObjectName(QStringLiteral("ButtonExportCsv"));
  // Enabled only by Finish, once there are rows to export.
  ButtonExportCsv->setEnabled(false);
  bar->addWidget(ButtonExportCsv);
  v->addLayout(bar);

  PanelGraph = new QSplitter(Qt::Vertical);
  PanelGraph->setObjectName(QStringLiteral("PanelGraph"));
  PanelGraph->setChildrenCollapsible(false);
  RtGraph2DPumpCurrent = new TRtGraph2D(PanelGraph);
  RtGraph2DSensorVoltage = new TRtGraph2D(PanelGraph);
  for (TRtGraph2D* g : {RtGraph2DPumpCurrent, RtGraph2DSensorVoltage}) g->setMinimumSize(200, 120);
  v->addWidget(PanelGraph, 1);
  // Needs the two graph widgets and the vectors made above.
  Graphs = BuildGraphObjects(this, RtGraph2DPumpCurrent, RtGraph2DSensorVoltage, Vectors);

  for (QRadioButton* r : {RadioButtonTimeAxisTime, RadioButtonTimeAxisSeconds})
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      // Switching axes toggles both buttons, one off and one on; reacting only to the one turned
      // on applies the choices once.
      if (on) ApplyChoices();
    });
  for (QCheckBox* c : {CheckBoxPumpVoltageShow, CheckBoxCellTemperatureShow, CheckBoxTargetSetpoint,
                       CheckBoxRateOfChange})
    connect(c, &QCheckBox::toggled, this, [this] { ApplyChoices(); });
  connect(ButtonExportCsv, &QPushButton::clicked, this, &TFormReview::ButtonExportCsvClick);
}

int TFormReview::Rows() const {
  return Vectors.Time->GetCount();
}

void TFormReview::Open() {
  // A second Open while the first read runs or after it has ended is ignored.
  if (fReading) return;
  fReading = true;
  ProgressBarReading->setValue(0);
  ProgressBarReading->show();
  // The thread captures the link, paths and progress by value and never this, so it may outlive
  // the window.
  std::thread([link = fLink, paths = fPaths, progress = fProgress] {
    auto read = std::make_shared<TDataRead>();
    try {
      *read = ReadDataFiles(paths, progress.get());
    } catch (const std::exception& e) {
      *read = TDataRead();
      // Any exception becomes a failed read naming the first path, so Finish still runs and Loaded
      // still fires.
      read->Error = "Cannot read " + (paths.empty() ? std::string() : paths.front()) + ": " +
                    (dynamic_cast<const std::bad_alloc*>(&e) ? "not enough memory" : e.what());
    }
    link->Post([read](TFormReview* w) { w->Finish(read); });
  }).detach();
}

void TFormReview::ShowProgress() {
  const int64_t total = fProgress->Total;
  // Done 250 of Total 1000 shows 250, a quarter of the bar; with Total still 0 the bar stays
  // empty.
  ProgressBarReading->setValue(total > 0 ? int(fProgress->Done * 1000 / total) : 0);
}

void TFormReview::Finish(std::shared_ptr<TDataRead> read) {
  // Set first so Reading() turns false whatever the outcome.
  fDone = true;
  ProgressBarReading->hide();
  // A cancelled read ends quietly, without Loaded.
  if (read->Cancelled) return;
  if (!read->Ok) {
    fError = read->Error;
    setWindowTitle(QString::fromStdString(fError));
    Q_EMIT Loaded(false);
    return;
  }
  fFiles = std::move(read->Files);
  fSkipped = read->Skipped;
  for (TRtGraph2D* g : {RtGraph2DPumpCurrent, RtGraph2DSensorVoltage}) g->BeginUpdate();
  MoveRowsInto(read->Rows, Vectors);
  fRuns = std::move(read->Runs);
  // Must come after fRuns is set, since the pen handler looks runs up in it.
  KeepRunsApart();
  for (TRtGraph2D* g : {RtGraph2DPumpCurrent, RtGraph2DSensorVoltage}) g->EndUpdate();
  fRowNumbers.Assign(read->Rows.Row);
  // The read is dropped before malloc_trim so its blocks are already free when the heap is
  // trimmed.
  read.reset();
  // The reading's freed blocks back to the system: a window may stay open for days.
  malloc_trim(0);
  setWindowTitle(QString::fromStdString(ReviewTitle(fPaths, fFiles, Rows())));
  // Set before ApplyChoices so its forced UpdateRate actually calculates.
  fLoaded = true;
  ButtonExportCsv->setEnabled(true);
  ApplyChoices();
  if (fSkipped.Count > 0) Note(SkippedLinesText(fSkipped));
  Q_EMIT Loaded(true);
}

void TFormReview::Note(const std::string& text) {
  if (OnNote)
    OnNote(text);
  else
    ShowMessage(text);
}

void TFormReview::ApplyChoices() {
  const TGraphObjects& g = Graphs;
  const TGraphVectors& v = Vectors;
  const TTimeAxisChoice axis{RadioButtonTimeAxisSeconds->isChecked(), false, 1};
  const int rows = Rows();
  // An empty window gives a history from 0 to 0.
  const double first = rows > 0 ? Vectors.Time->GetValue(0) : 0.0;
  const THistory history{rows, first, rows > 0 ? Vectors.Time->GetValue(rows - 1) : 0.0};
  RtGraph2DPumpCurrent->BeginUpdate();
  RtGraph2DSensorVoltage->BeginUpdate();
  bool xChanged = false;
  ApplyPumpTimeAxis(g, v, axis, history, xChanged);
  ApplySensorTimeAxis(g, v, axis, history);
  ApplyExtraData(g, v, CheckBoxPumpVoltageShow->isChecked(),
                 CheckBoxCellTemperatureShow->isChecked(), CheckBoxTargetSetpoint->isChecked());
  g.RtLinearRegression1->SetVisible(CheckBoxRateOfChange->isChecked());
  RtGraph2DPumpCurrent->EndUpdate();
  RtGraph2DSensorVoltage->EndUpdate();
  // Forced, since axis or visibility changes may leave the range numbers unchanged while the X
  // data differs.
  UpdateRate(true);
}

void TFormReview::UpdateRate(bool force) {
  if (!fLoaded) return;
  const TRtAxis* x = Graphs.XAxisPumpTime;
  TRtLinearRegression* r = Graphs.RtLinearRegression1;
  const bool seconds = RadioButtonTimeAxisSeconds->isChecked();
  const TRtDoubleVector* xData = seconds ? Vectors.Seconds : Vectors.Time;
  const double start = x->Start(), stop = x->Stop();
  // Both range ends and the X vector must match the last calculation to skip it.
  if (!force && start == fRateStart && stop == fRateStop && xData == fRateX) return;
  fRateStart = start;
  fRateStop = stop;
  fRateX = xData;
  r->SetCalculationStart(start);
  r->SetCalculationStop(stop);
  bool ok = true;
  try {
    r->Calculate();
  } catch (...) {
    ok = false;  // fewer than two points, or all at one time
  }
  // A failed fit leaves Rate() at 0 and shows "too few points" instead of a number.
  fRate = ok ? RateMilliAmpsPerMinute(seconds, r->Slope()) : 0;
  const std::string rate = ok ? RateText(fRate) : std::string("too few points");
  LabelRate->setText(QString::fromStdString(kRateLabel + rate));
  r->SetCaption(QString::fromStdString(kRateCaption + rate));
}

void TFormReview::PrepareForPicture() {
  // What the graphs' polling timers and the next paints would do: lay out, take the series'
  // new ranges, lay out with them.
  const auto settle = [this] {
    for (TRtGraph2D* g : {RtGraph2DPumpCurrent, RtGraph2DSensorVoltage}) {
      g->Calculate();
      g->PollingStep();
      g->Calculate();
    }
  };
  // The rate is set from the range the first settle gives, and its new caption is laid out by the
  // second.
  settle();
  UpdateRate(true);
  settle();
  layout()->activate();
}

void TFormReview::KeepRunsApart() {
  TRtPenEventHandler pen;
  // With one run or none the pen handler stays empty and no segment is hidden.
  if (fRuns.Count() > 1)
    pen = [this](TRtSeries* s, TRtPenEventArgs& a) {
      // The segment from a plotted point to the next one.
      const std::vector<int>& plotted = s->PointIndex();
      const auto end = plotted.begin() + s->PointCount();
      // upper_bound takes the plotted indices as ascending; with plotted {0, 5, 9} and point 5,
      // the segment to 9 is shown only when rows 5 and 9 are in one run, and the last point's pen
      // is left as it is.
      const auto next = std::upper_bound(plotted.begin(), end, a.Index);
      if (next != end) a.Visible = fRuns.RunOf(size_t(a.Index)) == fRuns.RunOf(size_t(*next));
    };
  const TGraphObjects& g = Graphs;
  for (TRtSeries* s : std::initializer_list<TRtSeries*>{
           g.RtPointSeriesPumpCurrent, g.RtPointSeriesSensorVoltage, g.RtPointSeriesPumpVoltage,
           g.RtPointSeriesTemperature, g.RtLineSeriesTargetSetpoint})
    s->OnGetPen = pen;
}

TSaveResult TFormReview::ExportCsv(const std::string& path) const {
  // Runs on the calling thread, writing the rows as the graph vectors now hold them.
  return ::ExportCsv(path, RowsOf(Vectors, fRowNumbers), fRuns, fFiles);
}

void TFormReview::ButtonExportCsvClick() {
  QString suggestion;
  if (!fFiles.empty()) {
    const QFileInfo first(QString::fromStdString(fFiles.front()));
    // The first file's folder and name with ".csv": "/data/run.txt" suggests "/data/run.csv".
    suggestion =
        first.absolutePath() + QLatin1Char('/') + first.completeBaseName() + QStringLiteral(".csv");
  }
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV"), suggestion,
                                                    QStringLiteral("CSV files (*.csv)"));
  // An empty path means the dialog was cancelled.
  if (!path.isEmpty()) StartExport(path.toStdString());
}

void TFormReview::StartExport(const std::string& path) {
  // Only one export at a time, and only once rows are loaded.
  if (Exporting() || !fLoaded) return;
  // A copy of its own: the export goes on when the window is closed.
  std::shared_ptr<const TDataRows> rows;
  try {
    // The copy is made on this thread, while the vectors cannot change underneath it.
    rows = std::make_shared<const TDataRows>(RowsOf(Vectors, fRowNumbers));
  } catch (const std::bad_alloc&) {
    ShowMessage("Export failed.\r\n\r\nNot enough memory");
    return;
  }
  fExporting = true;
  ButtonExportCsv->setEnabled(false);
  ButtonExportCsv->setText(QStringLiteral("Exporting..."));
  // Runs and files are captured by value and the rows by shared pointer, so the thread needs
  // nothing from the window.
  std::thread([link = fLink, path, rows, runs = fRuns, files = fFiles] {
    TSaveResult r;
    try {
      r = ::ExportCsv(path, *rows, runs, files);
    } catch (const std::exception& e) {
      r.message = dynamic_cast<const std::bad_alloc*>(&e) ? "Not enough memory" : e.what();
    }
    link->Post([r](TFormReview* w) { w->ExportEnded(r); });
  }).detach();
}

void TFormReview::ExportEnded(const TSaveResult& r) {
  fExporting = false;
  ButtonExportCsv->setText(QStringLiteral("Export CSV..."));
  ButtonExportCsv->setEnabled(true);
  // Exported is emitted on failure too, after the message box.
  if (!r.ok) ShowMessage("Export failed.\r\n\r\n" + r.message);
  Q_EMIT Exported(r.ok);
}
