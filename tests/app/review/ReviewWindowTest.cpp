// The review window in the program: read off the main thread (a pipe that the test fills holds
// the reading), the same bindings as the main window's graphs, the rate over the zoomed range,
// several windows beside a main window whose run stays untouched, drops and messages.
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

#include <cstdlib>
#include <fstream>
#include <memory>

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

class ReviewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wintest::App();
    ASSERT_TRUE(dir_.isValid());
    SetMessageBoxHandler([this](const std::string& t) { messages_.push_back(t); });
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

// The reading thread blocks on a pipe until the test writes to it: the window stays responsive
// with its progress bar, then shows the rows.
TEST_F(ReviewWindowTest, ReadsOffTheMainThread) {
  const std::string fifo = Base() + "/pipe.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TFormReview w({fifo});
  w.show();
  w.Open();
  EXPECT_TRUE(w.Reading());
  EXPECT_TRUE(w.ProgressBarReading->isVisible());
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.Reading());
  const MadeRun run(3, EncodeDateTime(2024, 5, 17, 9, 0, 0), [](int) { return 1.0; });
  std::string bytes = DataFileHeader();
  for (int i = 0; i < 3; ++i) bytes += DataFileLine(run.Columns(), i);
  const int fd = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  ::close(fd);
  ASSERT_TRUE(WaitUntil([&] { return w.IsLoaded(); }, 60000)) << w.Error();
  EXPECT_FALSE(w.ProgressBarReading->isVisible());
  EXPECT_EQ(w.Rows(), 3);
  EXPECT_EQ(w.windowTitle().toStdString(), "pipe.txt: 3 rows");
  // The export, off the main thread as well.
  w.StartExport(Base() + "/out.csv");
  ASSERT_TRUE(WaitUntil([&] { return !w.Exporting(); }, 60000));
  std::ifstream csv(Base() + "/out.csv", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(csv)), std::istreambuf_iterator<char>());
  const std::string last =
      "\r\n3,2024-05-17T09:00:02.000,2,0.025002,0.025,-0.302,0.000133333333333333,\r\n";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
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
