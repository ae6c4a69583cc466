// A closing save that fails in the window: the operator tries again, saves the rows to a folder
// of their choice, or closes without them, and the exit code says which.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/MessageBox.h"
#include "tests/app/journal/RowsOnDisk.h"
#include "tests/app/window/WindowFixture.h"

namespace {

namespace fs = std::filesystem;

// Each test starts with three rows put straight into the vectors and a regular file named Userdata
// where the data folder goes, so the closing save cannot make Userdata/Autosave.
class ClosingSave : public wintest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // No cycle runs: the rows are put into the vectors as presented cycles leave them.
    WriteSettings("[Zenkar settings]\r\nBypass autoscan=yes\r\nComPort=COM254\r\n");
    OpenWindow();
    for (int i = 1; i <= 3; ++i) {
      form_->RtDoubleVectorTime->Add(Now());
      form_->RtDoubleVectorSeconds->Add(i);
      form_->RtDoubleVectorSensorVoltage->Add(i * 0.001);
      for (TRtDoubleVector* v : {form_->RtDoubleVectorPumpVoltage, form_->RtDoubleVectorPumpCurrent,
                                 form_->RtDoubleVectorTemperature, form_->RtDoubleVectorSetpoint})
        v->Add(0);
    }
    fs::remove_all(Base() + "/Userdata");
    std::ofstream(Base() + "/Userdata") << "a file where the folder belongs";
  }
  void TearDown() override {
    SetFolderChooser({});
    WindowTest::TearDown();
  }
  // Passes only if the folder holds exactly one data file, with rows numbered 1 to 3 and sensor
  // voltages 0.001, 0.002 and 0.003.
  void ExpectRows(const QString& folder) {
    const auto files = journaltest::RowsIn(folder);
    ASSERT_EQ(files.size(), 1u) << folder.toStdString();
    const auto& rows = files.begin()->second;
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(rows[size_t(i)].Number, i + 1);
      EXPECT_DOUBLE_EQ(rows[size_t(i)].SensorVoltage, (i + 1) * 0.001);
    }
  }
};

// Every question is answered with button 0, Try again; deleting the file at the second question
// lets the retry succeed, so exactly two questions come and the exit code is 0.
TEST_F(ClosingSave, TryAgainSavesOnceTheFolderIsBack) {
  std::vector<std::vector<std::string>> buttons;
  SetQuestionHandler([&](const std::string& text, const std::vector<std::string>& b) {
    questions_.push_back(text);
    buttons.push_back(b);
    if (questions_.size() == 2) fs::remove(Base() + "/Userdata");  // mended meanwhile
    return 0;
  });
  form_->close();
  ASSERT_EQ(questions_.size(), 2u);
  EXPECT_EQ(questions_[0].rfind("The closing save failed: Path not found (", 0), 0u)
      << questions_[0];
  EXPECT_NE(questions_[0].find(" in " + Base() +
                               "/Userdata/Autosave.\n\n3 rows of this run are "
                               "not in a data file."),
            std::string::npos)
      << questions_[0];
  EXPECT_EQ(buttons[0], (std::vector<std::string>{"Try again", "Save to a folder...",
                                                  "Close anyway (3 rows lost)"}));
  EXPECT_EQ(form_->CloseExitCode(), 0);
  ExpectRows(QString::fromStdString(Base() + "/Userdata/Autosave"));
  // After the save no .journal file is left in the Autosave folder.
  EXPECT_TRUE(QDir(QString::fromStdString(Base() + "/Userdata/Autosave"))
                  .entryList({"*.journal"}, QDir::Files)
                  .isEmpty());
}

// Button 1 is chosen both times; the chooser returns an empty path the first time, which counts as
// cancelling and brings the question back, and then returns the chosen folder.
TEST_F(ClosingSave, TheRowsGoToAFolderTheOperatorChooses) {
  answers_ = {1, 1};
  const std::string chosen = Base() + "/chosen";
  fs::create_directory(chosen);
  int asked = 0;
  SetFolderChooser([&](const std::string&) { return ++asked == 1 ? std::string() : chosen; });
  form_->close();
  EXPECT_EQ(asked, 2);  // cancelled once: the question came again
  EXPECT_EQ(questions_.size(), 2u);
  // Exit code 3 marks rows saved to a chosen folder; the log names the failure and the file, whose
  // name starts zenkar-pro_unsaved_, exactly once.
  EXPECT_EQ(form_->CloseExitCode(), 3);
  ExpectRows(QString::fromStdString(chosen));
  int told = 0;
  for (const std::string& l : LogLines())
    told += l.rfind("The closing save failed (Path not found (", 0) == 0 &&
            l.find("); 3 rows written to " + chosen + "/zenkar-pro_unsaved_") != std::string::npos;
  EXPECT_EQ(told, 1);
}

// Button 2 ends at once: one question, exit code 4, one log line counting the lost rows, and the
// file blocking the folder is left as it is.
TEST_F(ClosingSave, CloseAnywayEndsWithoutTheRowsAndSaysSo) {
  answers_ = {2};
  form_->close();
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_EQ(form_->CloseExitCode(), 4);
  EXPECT_EQ(CountLines("Closed without saving: 3 rows lost."), 1);
  EXPECT_TRUE(fs::is_regular_file(Base() + "/Userdata"));
}

}  // namespace
