// The review window in the program: read off the main thread (a gate of the test holds the
// reading), the same bindings as the main window's graphs, runs kept apart, the rate over the
// zoomed range, several windows beside a main window whose run stays untouched and goes on while a
// window whose threads are held is closed, drops and messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

#include "app/MessageBox.h"
#include "app/ReviewWindow.h"
#include "app/frmZenkar2.h"
#include "chart/axes/RtAxis.h"
#include "chart/graph/RtGraph2D.h"
#include "chart/series/RtFunctionSeries.h"
#include "tests/app/review/RunFiles.h"
#include "tests/app/window/WindowFixture.h"
#include "tests/support/ScopedFormatSettings.h"
#include "tests/support/WaitUntil.h"

namespace {

using reviewtest::MadeRun;
using testsupport::WaitUntil;

// Holds the thread that reads or writes a file whose path holds the armed text, until released
// (at most 20 s: then it counts as timed out).
class TGate {
 public:
  void Arm(const std::string& part) {
    const std::lock_guard<std::mutex> l(m_);
    part_ = part;
    timedOut_ = false;
  }
  void Release() {
    const std::lock_guard<std::mutex> l(m_);
    part_.clear();
    cv_.notify_all();
  }
  bool Waiting() {
    const std::lock_guard<std::mutex> l(m_);
    return waiting_;
  }
  bool TimedOut() {
    const std::lock_guard<std::mutex> l(m_);
    return timedOut_;
  }
  void Pass(const std::string& path) {
    std::unique_lock<std::mutex> l(m_);
    if (part_.empty() || path.find(part_) == std::string::npos) return;
    waiting_ = true;
    timedOut_ = !cv_.wait_for(l, std::chrono::seconds(20), [this] { return part_.empty(); });
    waiting_ = false;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::string part_;
  bool waiting_ = false;
  bool timedOut_ = false;
};

// For the program's life: a held thread may outlive its test.
TGate& Gate() {
  static TGate* gate = new TGate;
  return *gate;
}

void InstallGate() {
  TDataFileHooks hooks;
  hooks.BeforeRead = [](const std::string& file) { Gate().Pass(file); };
  hooks.WriteError = [](const std::string& path) {
    Gate().Pass(path);
    return 0;
  };
  SetDataFileHooks(hooks);
}

class ReviewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wintest::App();
    ASSERT_TRUE(dir_.isValid());
    SetMessageBoxHandler([this](const std::string& t) { messages_.push_back(t); });
    InstallGate();
  }
  void TearDown() override { SetMessageBoxHandler({}); }
  std::string Base() const { return dir_.path().toStdString(); }
  // The main window without instruments, as --open starts it.
  std::unique_ptr<TFormZenkar2> MainWindow() {
    TStartOptions o;
    o.BaseDir = Base();
    o.ProgramName = "zenkar-pro";
    o.Headless = true;
    o.NoInstruments = true;
    return std::make_unique<TFormZenkar2>(o);
  }
  static bool Load(TFormReview& w) {
    w.Open();
    return WaitUntil([&] { return !w.Reading(); }, 60000) && w.IsLoaded();
  }

  ScopedFormatSettings settings_{TFormatSettings::FromLocale("C")};
  QTemporaryDir dir_;
  std::vector<std::string> messages_;
};

// The reading thread is held: the window stays responsive with its progress bar, then shows the
// rows.
TEST_F(ReviewWindowTest, ReadsOffTheMainThread) {
  const MadeRun run(3, EncodeDateTime(2024, 5, 17, 9, 0, 0), [](int) { return 1.0; });
  const std::string file = reviewtest::SaveAllOf(run, Base(), EncodeDateTime(2024, 5, 17, 10));
  Gate().Arm(file);
  TFormReview w({file});
  w.show();
  w.Open();
  EXPECT_TRUE(w.Reading());
  EXPECT_TRUE(w.ProgressBarReading->isVisible());
  ASSERT_TRUE(WaitUntil([] { return Gate().Waiting(); }, 60000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.Reading());
  Gate().Release();
  ASSERT_TRUE(WaitUntil([&] { return w.IsLoaded(); }, 60000)) << w.Error();
  EXPECT_FALSE(w.ProgressBarReading->isVisible());
  EXPECT_EQ(w.Rows(), 3);
  EXPECT_EQ(w.windowTitle().toStdString(), "2024-05-17_10_00.txt: 3 rows");
  // The export, off the main thread as well.
  w.StartExport(Base() + "/out.csv");
  ASSERT_TRUE(WaitUntil([&] { return !w.Exporting(); }, 60000));
  std::ifstream csv(Base() + "/out.csv", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(csv)), std::istreambuf_iterator<char>());
  const std::string last =
      "\r\n3,2024-05-17T09:00:02.000,2,0.025002,0.025,-0.302,0.000133333333333333,,"
      "2024-05-17T09:00:00\r\n";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// Two runs in one folder, an hour apart: each run's curve is drawn, and no line crosses the hour
// between them.
TEST_F(ReviewWindowTest, NoLineJoinsTwoRuns) {
  for (const int hour : {9, 10}) {
    const MadeRun run(300, EncodeDateTime(2024, 5, 17, hour, 0, 0),
                      [hour](int) { return hour == 9 ? 1.0 : -1.0; });
    int saved = 0;
    ASSERT_TRUE(
        Autosave(Base(), run.Columns(), saved, EncodeDateTime(2024, 5, 17, hour, 10), {}).ok);
  }
  TFormReview w({Base() + "/Userdata/Autosave"});
  w.show();
  ASSERT_TRUE(Load(w)) << w.Error();
  EXPECT_EQ(w.Runs().Count(), 2u);
  w.CheckBoxTargetSetpoint->setChecked(false);
  w.PrepareForPicture();
  const QImage img = w.RtGraph2DPumpCurrent->grab().toImage();
  const TRtAxis* x = w.Graphs.XAxisPumpTime;
  const QRectF area = w.RtGraph2DPumpCurrent->DrawingArea();
  // Pixels the blue line covers, wholly or in part (the grid is grey).
  const auto blueIn = [&](TDateTime t) {
    const int col = int(x->NumberToWorld(t));
    int n = 0;
    for (int y = int(area.top()); y < int(area.bottom()); ++y) {
      const QRgb c = img.pixel(col, y);
      n += qBlue(c) >= 200 && qRed(c) == qGreen(c) && qRed(c) < 160;
    }
    return n;
  };
  EXPECT_GT(blueIn(EncodeDateTime(2024, 5, 17, 9, 2, 30)), 0);
  EXPECT_GT(blueIn(EncodeDateTime(2024, 5, 17, 10, 2, 30)), 0);
  EXPECT_EQ(blueIn(EncodeDateTime(2024, 5, 17, 9, 30)), 0);
}

TEST_F(ReviewWindowTest, TitleNamesTheFilesAndRows) {
  EXPECT_EQ(ReviewTitle({"/d/a.txt"}, {}, 0), "Reading a.txt");
  EXPECT_EQ(ReviewTitle({"/d/a.txt"}, {"/d/a.txt"}, 1), "a.txt: 1 row");
  EXPECT_EQ(ReviewTitle({"/d/Autosave/"}, {"/d/Autosave/x.txt"}, 5), "Autosave (1 file): 5 rows");
  EXPECT_EQ(ReviewTitle({"/d/a.txt", "/e/b.txt"}, {"/d/a.txt", "/e/b.txt"}, 9),
            "a.txt, b.txt: 9 rows");
  EXPECT_EQ(ReviewTitle({"/d", "/e/c.txt"}, {"/d/a.txt", "/d/b.txt", "/e/c.txt"}, 9),
            "a.txt \u2026 c.txt (3 files): 9 rows");
}

// 1 mA/min for ten minutes, then 3 mA/min: the rate follows the range the pump graph shows, in
// either time mode; a switch of the mode moves every curve (the main window's bindings) to the
// other X data and shows all rows again.
TEST_F(ReviewWindowTest, RateCoversTheZoomedRange) {
  const MadeRun run(1200, EncodeDateTime(2024, 5, 17, 9, 0, 0),
                    [](int i) { return i < 600 ? 1.0 : 3.0; });
  TFormReview w({reviewtest::SaveAllOf(run, Base(), EncodeDateTime(2024, 5, 17, 9, 30))});
  w.show();
  ASSERT_TRUE(Load(w)) << w.Error();
  struct Zoom {
    bool seconds;
    double from, to;  // parts of the data area's width
    const char* rate;
  };
  const TGraphObjects& g = w.Graphs;
  w.CheckBoxCellTemperatureShow->setChecked(true);
  EXPECT_TRUE(g.YAxisTemperature->Visible());
  for (const Zoom z : {Zoom{false, 0.6, 1.0, "3"}, Zoom{true, 0.05, 0.45, "1"}}) {
    w.RadioButtonTimeAxisSeconds->setChecked(z.seconds);
    for (TRtSeries* s : {static_cast<TRtSeries*>(g.RtPointSeriesPumpCurrent),
                         static_cast<TRtSeries*>(g.RtLinearRegression1),
                         static_cast<TRtSeries*>(g.RtPointSeriesTemperature)})
      EXPECT_EQ(s->XData(), z.seconds ? w.Vectors.Seconds : w.Vectors.Time);
    w.PrepareForPicture();
    TRtGraph2D* pump = w.RtGraph2DPumpCurrent;
    EXPECT_GT(w.Rate(), 1.5) << z.seconds;
    EXPECT_LT(w.Rate(), 2.5) << z.seconds;
    const QRectF area = pump->DrawingArea();
    pump->ZoomTo(QPoint(int(area.left() + area.width() * z.from), int(area.top())),
                 QPoint(int(area.left() + area.width() * z.to), int(area.bottom())));
    pump->Calculate();
    w.UpdateRate();
    EXPECT_NEAR(w.Rate(), std::atof(z.rate), 1e-6) << z.seconds;
    EXPECT_EQ(g.RtLinearRegression1->Caption().toStdString(),
              std::string("Rate of change over the shown range: ") + z.rate + " mA/min");
  }
}

// Two review windows opened while cycles run: the cycles go on, the main window's vectors hold
// only its own rows, its bindings and timer stay; both reviews close with it.
class ReviewBesideRun : public wintest::WindowTest {};

TEST_F(ReviewBesideRun, SeveralWindowsLeaveTheLiveRunAlone) {
  const MadeRun a(100, EncodeDateTime(2024, 5, 17, 9, 0, 0), [](int) { return 1.0; });
  const MadeRun b(200, EncodeDateTime(2024, 5, 18, 9, 0, 0), [](int) { return 2.0; });
  const std::string fileA =
      reviewtest::SaveAllOf(a, Base() + "/a", EncodeDateTime(2024, 5, 17, 10));
  const std::string fileB =
      reviewtest::SaveAllOf(b, Base() + "/b", EncodeDateTime(2024, 5, 18, 10));
  StartBench();
  WriteBypassSettings();
  OpenWindow();
  ASSERT_TRUE(RunCycles(1));
  TFormReview* ra = form_->OpenReview({fileA});
  TFormReview* rb = form_->OpenReview({fileB});
  ASSERT_TRUE(RunCycles(2));
  ASSERT_TRUE(WaitUntil([&] { return ra->IsLoaded() && rb->IsLoaded(); }, 60000));
  EXPECT_EQ(ra->Rows(), 100);
  EXPECT_EQ(rb->Rows(), 200);
  EXPECT_TRUE(form_->Timer1->isActive());
  form_->ButtonStopClick();
  ASSERT_TRUE(WaitUntil([&] { return !ThreadData.ThreadRunning; }, 30000));
  const int rows = form_->PresentedCycles();
  EXPECT_GE(rows, 3);
  for (const TRtDoubleVector* v :
       {form_->RtDoubleVectorTime, form_->RtDoubleVectorPumpCurrent, form_->RtDoubleVectorSetpoint})
    EXPECT_EQ(v->GetCount(), rows);
  EXPECT_EQ(form_->Graphs.RtPointSeriesPumpCurrent->XData(), form_->RtDoubleVectorTime);
  EXPECT_EQ(form_->Graphs.RtPointSeriesPumpCurrent->YData(), form_->RtDoubleVectorPumpCurrent);
  EXPECT_NE(ra->Graphs.RtUndoStack1, rb->Graphs.RtUndoStack1);
  const QPointer<TFormReview> pa(ra), pb(rb);
  form_->close();
  ASSERT_TRUE(WaitUntil([&] { return pa.isNull() && pb.isNull(); }, 10000));
}

// A review window closed while its reading, or its export, is held: the window goes at once
// and the run goes on; the export still ends with the whole file.
TEST_F(ReviewBesideRun, ClosingAReviewNeverWaitsForItsThreads) {
  InstallGate();
  const MadeRun a(100, EncodeDateTime(2024, 5, 17, 9, 0, 0), [](int) { return 1.0; });
  const std::string file = reviewtest::SaveAllOf(a, Base() + "/a", EncodeDateTime(2024, 5, 17, 10));
  StartBench();
  WriteBypassSettings();
  OpenWindow();
  ASSERT_TRUE(RunCycles(1));

  Gate().Arm(file);
  QPointer<TFormReview> reading = form_->OpenReview({file});
  ASSERT_TRUE(WaitUntil([] { return Gate().Waiting(); }, 60000));
  reading->close();
  ASSERT_TRUE(WaitUntil([&] { return reading.isNull(); }, 60000));
  ASSERT_TRUE(RunCycles(2));
  EXPECT_TRUE(Gate().Waiting());
  EXPECT_FALSE(Gate().TimedOut());
  Gate().Release();

  const std::string out = Base() + "/a.csv";
  QPointer<TFormReview> exporting = form_->OpenReview({file});
  ASSERT_TRUE(WaitUntil([&] { return exporting->IsLoaded(); }, 60000));
  Gate().Arm(out);
  exporting->StartExport(out);
  ASSERT_TRUE(WaitUntil([] { return Gate().Waiting(); }, 60000));
  exporting->close();
  ASSERT_TRUE(WaitUntil([&] { return exporting.isNull(); }, 60000));
  ASSERT_TRUE(RunCycles(1));
  EXPECT_FALSE(Gate().TimedOut());
  Gate().Release();
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::ifstream csv(out, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(csv)),
                               std::istreambuf_iterator<char>());
        return std::count(text.begin(), text.end(), '\n') == 101;
      },
      60000));
  EXPECT_TRUE(form_->Timer1->isActive());
}

// A dropped file opens a review; a path that cannot be read, or lines that cannot, are told
// once in a message box.
TEST_F(ReviewWindowTest, DropsAndMessages) {
  const MadeRun run(10, EncodeDateTime(2024, 5, 17, 9, 0, 0), [](int) { return 1.0; });
  const std::string file = reviewtest::SaveAllOf(run, Base(), EncodeDateTime(2024, 5, 17, 10));
  {
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << "junk\r\n12;x\r\njunk\r\n";
  }
  auto main = MainWindow();
  main->show();
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(main.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(main.get(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  TFormReview* review = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* r = qobject_cast<TFormReview*>(w); r && r->isVisible()) review = r;
  ASSERT_NE(review, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return review->IsLoaded(); }, 60000));
  EXPECT_EQ(review->Rows(), 10);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Left out 3 lines that could not be read; the first is line 12 of " +
                              file + ": 8 fields expected, 1 found.");

  const std::string missing = Base() + "/gone.txt";
  QPointer<TFormReview> bad = main->OpenReview({missing});
  ASSERT_TRUE(WaitUntil([&] { return bad.isNull(); }, 60000));
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1], "Cannot read " + missing + ": No such file or directory");
}

}  // namespace
