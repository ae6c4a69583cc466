/*
 * Tests the run journal, which keeps each data row on disk until an autosave has taken it, and the
 * recovery that, after a kill, reads the journal's last autosave marker to decide which rows still
 * belong in a recovered file. The Rows helper builds seven parallel columns of made-up rows and
 * renders each one as a data-file line. The JournalFiles fixture gives each test its own temporary
 * folder and drives BeginAutosave, the autosave and EndAutosave in that order, or stops before
 * EndAutosave to stand for a kill. The pure functions that parse markers, parse journals and judge
 * how an autosave ended are tested on hand-built bytes first. The later tests cover kills at each
 * point of an autosave, torn writes, a full disk and journals of runs that are still alive.
 */
#include "datafiles/Journal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ScopedFormatSettings.h"

namespace {

namespace fs = std::filesystem;

// Seven parallel columns of one run, listed in the order Columns hands them to the data-file
// writer.
struct Rows {
  TRtDoubleVector time, seconds, sensor, setpoint, pumpV, pumpI, temperature;
  TDataColumns Columns() const {
    return {&time, &seconds, &sensor, &setpoint, &pumpV, &pumpI, &temperature};
  }
  // The row count is the length of the time column, and Add keeps all seven columns the same
  // length.
  int Count() const { return time.Count(); }
  void Add(int n) {
    for (int k = 0; k < n; ++k) {
      // The index of the new row, counted from 0. Its time is 14:00 on the fixed date plus i
      // seconds (i/86400 of a day), and its sensor value grows by 1e-6 per row, so no two lines
      // are alike.
      const double i = Count();
      time.Add(EncodeDateTime(2024, 5, 17, 14) + i / 86400.0);
      seconds.Add(i);
      sensor.Add(0.002 + i * 1e-6);
      setpoint.Add(0.002);
      pumpV.Add(0.4);
      pumpI.Add(0.003);
      // Every row's temperature is stored as 0 and flagged through AddOutlier, with the position
      // taken from Add's result minus one.
      temperature.AddOutlier(temperature.Add(0) - 1);
    }
  }
  // The bytes the data-file writer produces for row i, so that tests can compare journal and file
  // contents byte for byte.
  std::string Line(int i) const { return DataFileLine(Columns(), i); }
  // Empties every column, so the kill-point loop can start each point from a run with no rows.
  void Clear() {
    for (TRtDoubleVector* v : {&time, &seconds, &sensor, &setpoint, &pumpV, &pumpI, &temperature})
      v->Clear(true);
  }
};

// Reads the whole file in binary so that CR LF line ends survive. A file that does not exist
// yields an empty string, which RowNumbers turns into no rows.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The row numbers of the data lines of a file, in order.
std::vector<int> RowNumbers(const std::string& bytes) {
  std::vector<int> out;
  // Each data line begins with a 20-character right-aligned row-number field, and stoi skips its
  // leading blanks. ParseJournal has already dropped markers, foreign lines and cut lines, so only
  // whole data rows are counted.
  for (const std::string& l : ParseJournal(bytes).Lines) out.push_back(std::stoi(l.substr(0, 20)));
  return out;
}

// Each test gets a fresh folder under /tmp. TearDown clears the data-file hooks so that a
// disk-full hook cannot carry over into the next test.
class JournalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place and returns null on failure.
    char tmpl[] = "/tmp/zk_journal_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    SetDataFileHooks({});
    fs::remove_all(dir_);
  }
  // Stores every message in log_ so that tests can compare the exact text that was reported.
  TJournalLog Logger() {
    return [this](const std::string& l) { log_.push_back(l); };
  }
  std::unique_ptr<TRunJournal> NewJournal() {
    // Every journal gets the same start time, 14:35:07, which gives its name 2024-05-17_14_35_07.
    // A second journal started in the same second still gets a path of its own.
    return std::make_unique<TRunJournal>(dir_, EncodeDateTime(2024, 5, 17, 14, 35, 7), Logger());
  }
  // Now0 is fixed at 14:40, so every autosave in a test goes to the same file.
  std::string AutosaveFile() const { return AutosavePath(dir_, Now0()); }
  static TDateTime Now0() { return EncodeDateTime(2024, 5, 17, 14, 40); }
  // An autosave as the window runs it, with the journal around it; kill: stop before the end.
  bool Autosave(TRunJournal& j, bool kill = false) {
    // The marker goes into the journal before the autosave writes anything. EndAutosave then
    // reports the outcome and the row count.
    j.BeginAutosave(rows_.Columns(), start_, AutosaveFile());
    const bool ok = ::Autosave(dir_, rows_.Columns(), start_, Now0(), {}).ok;
    // With kill set, the journal keeps its marker and its rows, just as a process that died before
    // the end step would leave it.
    if (!kill) j.EndAutosave(ok, rows_.Count());
    return ok;
  }
  // Concatenates the row numbers of the autosave file and then those of the recovered file, so
  // that any lost or doubled row shows up when the result is compared with OneTo.
  std::vector<int> Recover() {
    RecoverJournals(dir_, Logger());
    std::vector<int> all = RowNumbers(Slurp(AutosaveFile()));
    // The recovered file takes the journal's name with a .txt ending.
    const std::string recovered = RecoveredFolder(dir_) + "/2024-05-17_14_35_07.txt";
    for (int r : RowNumbers(Slurp(recovered))) all.push_back(r);
    return all;
  }
  // Row numbers in the written lines start at 1, so after n rows the expected list is 1 to n.
  static std::vector<int> OneTo(int n) {
    std::vector<int> v;
    for (int i = 1; i <= n; ++i) v.push_back(i);
    return v;
  }

  ScopedFormatSettings settings_;
  std::string dir_;
  Rows rows_;
  int start_ = 0;
  std::vector<std::string> log_;
};

TEST(JournalParts, MarkerAndJournalReadBack) {
  // The fields in marker order are: file name, the creates flag, offset, byte count, hash and end
  // row. The flag is written as 1 or 0, the hash as 16 lowercase hex digits without a prefix, and
  // the line ends in CR LF.
  TAutosaveIntent in{"2024-05-17_14.txt", true, 0, 1234, 0xfedcba9876543210ull, 57};
  const std::string marker = JournalMarkerLine(in);
  EXPECT_EQ(marker, "#autosave 2024-05-17_14.txt 1 0 1234 fedcba9876543210 57\r\n");
  // ParseJournalMarker takes the line without its CR LF.
  const auto back = ParseJournalMarker(marker.substr(0, marker.size() - 2));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->File, in.File);
  EXPECT_EQ(back->Hash, in.Hash);
  EXPECT_EQ(back->EndRow, 57);
  // A file name containing a parent-directory step is refused, and so is a marker with five fields
  // instead of six.
  EXPECT_FALSE(ParseJournalMarker("#autosave ../x.txt 0 1 2 3 4"));
  EXPECT_FALSE(ParseJournalMarker("#autosave x.txt 0 1 2 3"));

  Rows r;
  r.Add(4);
  // A stale marker, rows, the last marker, a row, a foreign line and a line cut by the kill.
  const std::string bytes = JournalMarkerLine({"a.txt", false, 9, 1, 2, 0}) + r.Line(0) +
                            r.Line(1) + marker + r.Line(2) + "garbage\r\n" +
                            r.Line(3).substr(0, 50);
  // The stale marker, the garbage line and the cut last line are dropped. Data lines on both sides
  // of the last marker are kept, and LinesBeforeMarker counts those in front of it, here 2.
  const TJournalContent j = ParseJournal(bytes);
  EXPECT_EQ(j.Lines, (std::vector<std::string>{r.Line(0), r.Line(1), r.Line(2)}));
  ASSERT_TRUE(j.Marker);
  EXPECT_EQ(j.Marker->File, "2024-05-17_14.txt");
  EXPECT_EQ(j.LinesBeforeMarker, 2u);
  // For Complete, the rows before the marker are already in the file, so only row 2 after the
  // marker is left to recover. For Partial, all three kept rows are recovered.
  EXPECT_EQ(RowsToRecover(j, TAutosaveOutcome::Complete), std::vector<std::string>{r.Line(2)});
  EXPECT_EQ(RowsToRecover(j, TAutosaveOutcome::Partial).size(), 3u);
  // This marker creates its file at offset 0, so the bytes the autosave should have written are
  // the header followed by the two lines in front of the marker.
  EXPECT_EQ(ExpectedAutosaveBytes(j), DataFileHeader() + r.Line(0) + r.Line(1));
}

TEST(JournalParts, HowAnAutosaveEnded) {
  // The intent says that 10 bytes go at offset 100 with the hash of those bytes. The arguments
  // after it are whether the file exists, the file's size, the bytes found from the offset on, and
  // the bytes the journal says should be there.
  const std::string bytes = "0123456789";
  const TAutosaveIntent in{"f.txt", false, 100, 10, JournalHash(bytes), 3};
  using O = TAutosaveOutcome;
  // 110 is 100 + 10 and the bytes match, so the save is complete. A larger size also counts,
  // because rows may have been appended later.
  EXPECT_EQ(JudgeAutosave(in, true, 110, bytes, bytes), O::Complete);
  EXPECT_EQ(JudgeAutosave(in, true, 130, bytes, bytes), O::Complete);  // appended after
  // The bytes found are a matching beginning of what was meant, or nothing at all at size 100, so
  // the save is partial and every row in the journal is recovered.
  EXPECT_EQ(JudgeAutosave(in, true, 104, "0123", bytes), O::Partial);
  EXPECT_EQ(JudgeAutosave(in, true, 100, "", bytes), O::Partial);
  EXPECT_EQ(JudgeAutosave(in, true, 104, "0X23", bytes), O::Unknown);        // not this save's
  EXPECT_EQ(JudgeAutosave(in, true, 110, "01234X6789", bytes), O::Unknown);  // torn, full length
  // The journal holds only four bytes, so it cannot vouch for the file.
  EXPECT_EQ(JudgeAutosave(in, true, 104, "0123", "0123"), O::Unknown);       // journal lacks rows
  // A size below the offset means the file shrank since the marker was written.
  EXPECT_EQ(JudgeAutosave(in, true, 90, "", bytes), O::Unknown);             // shorter than before
  EXPECT_EQ(JudgeAutosave(in, false, 0, "", bytes), O::Unknown);             // gone
  // For an intent that creates the file, a missing file means the save never began, so the outcome
  // is partial, not unknown.
  TAutosaveIntent creates = in;
  creates.Creates = true;
  creates.Offset = 0;
  EXPECT_EQ(JudgeAutosave(creates, false, 0, "", bytes), O::Partial);  // never created
}

// A kill at each point of the autosave sequence: the autosave file and the recovered file
// together hold every row once.
TEST_F(JournalFiles, KillAtEachPointOfAnAutosaveLosesAndDuplicatesNothing) {
  // The point at which the run is killed, from before a second autosave starts to after it has
  // fully ended.
  enum Point { BetweenAutosaves, BeforeWriting, HalfWritten, SavedNotEmptied, Emptied };
  for (Point p : {BetweenAutosaves, BeforeWriting, HalfWritten, SavedNotEmptied, Emptied}) {
    SCOPED_TRACE(p);
    // Each point starts again from an empty folder, no rows, an empty log and a fresh journal.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    rows_.Clear();
    start_ = 0;
    log_.clear();
    auto j = NewJournal();
    rows_.Add(3);
    // Keep writes the rows that are new since the last call into the journal.
    j->Keep(rows_.Columns());
    // The journal is emptied after this save, so rows 1 to 3 live only in the file and rows 4 to 7
    // only in the journal.
    ASSERT_TRUE(Autosave(*j));  // the file exists with rows 1-3
    for (int k = 0; k < 4; ++k) {
      rows_.Add(1);
      j->Keep(rows_.Columns());
    }
    const std::string before = Slurp(AutosaveFile());
    if (p == BeforeWriting || p == HalfWritten) {
      // BeginAutosave on its own leaves a marker with nothing written to the file.
      j->BeginAutosave(rows_.Columns(), start_, AutosaveFile());
      // Appends row 4 whole and the first 30 bytes of row 5, as a save killed part-way through
      // would.
      if (p == HalfWritten)
        std::ofstream(AutosaveFile(), std::ios::binary | std::ios::app)
            << rows_.Line(3) << rows_.Line(4).substr(0, 30);
    } else if (p == SavedNotEmptied || p == Emptied) {
      // SavedNotEmptied writes the file but skips EndAutosave, while Emptied runs both steps.
      ASSERT_TRUE(Autosave(*j, p == SavedNotEmptied));
    }
    j.reset();  // the kill: the descriptor and its lock go
    // At every kill point, the autosave file and the recovered file together give rows 1 to 7,
    // each once.
    EXPECT_EQ(Recover(), OneTo(7));
    // Recovery deletes the journal whatever it found in it.
    EXPECT_FALSE(fs::exists(AutosaveFolder(dir_) + "/2024-05-17_14_35_07.journal"));
    // Once the save has written rows 4 to 7, nothing is left to recover and nothing is logged.
    // Otherwise those four rows are recovered and one line names the recovered file by its
    // relative path.
    const bool rowsLeft = p != SavedNotEmptied && p != Emptied;
    EXPECT_EQ(log_, rowsLeft ? std::vector<std::string>{RecoveredLogLine(
                                   4, "Userdata/Recovered/2024-05-17_14_35_07.txt")}
                             : std::vector<std::string>{});
    if (rowsLeft) {
      const std::string recovered = Slurp(RecoveredFolder(dir_) + "/2024-05-17_14_35_07.txt");
      EXPECT_EQ(recovered,
                DataFileHeader() + rows_.Line(3) + rows_.Line(4) + rows_.Line(5) + rows_.Line(6));
      EXPECT_EQ(Slurp(AutosaveFile()), before);  // the half-written rows were cut back
    }
  }
}

// An autosave of the full length whose bytes differ (a torn or garbled write) is not taken as
// complete: the journal's rows before its marker are recovered, the file is left as it is.
TEST_F(JournalFiles, AnAutosaveOfTheRightLengthWithOtherBytesIsNotTrusted) {
  auto j = NewJournal();
  rows_.Add(3);
  j->Keep(rows_.Columns());
  ASSERT_TRUE(Autosave(*j));
  for (int k = 0; k < 4; ++k) {
    rows_.Add(1);
    j->Keep(rows_.Columns());
  }
  // The second save writes rows 1 to 7, and the kill leaves its marker in the journal.
  ASSERT_TRUE(Autosave(*j, true));  // written, killed before the journal was emptied
  std::string file = Slurp(AutosaveFile());
  // Flipping one bit 40 bytes from the end changes the bytes but not the length.
  file[file.size() - 40] ^= 1;
  std::ofstream(AutosaveFile(), std::ios::binary | std::ios::trunc) << file;
  j.reset();
  // The outcome is judged unknown, so rows 4 to 7 from the journal are recovered even though the
  // file already holds them.
  RecoverJournals(dir_, Logger());
  EXPECT_EQ(log_, std::vector<std::string>{
                      RecoveredLogLine(4, "Userdata/Recovered/2024-05-17_14_35_07.txt")});
  EXPECT_EQ(Slurp(RecoveredFolder(dir_) + "/2024-05-17_14_35_07.txt"),
            DataFileHeader() + rows_.Line(3) + rows_.Line(4) + rows_.Line(5) + rows_.Line(6));
  EXPECT_EQ(Slurp(AutosaveFile()), file);
}

TEST_F(JournalFiles, FullDiskIsReportedOnceAndTheJournalCatchesUp) {
  auto j = NewJournal();
  bool full = false;
  // Only the first hook is set. It returns ENOSPC while full is true and 0 otherwise, which makes
  // journal writes fail as on a full disk.
  SetDataFileHooks({[&](const std::string&) { return full ? ENOSPC : 0; }, {}, {}, {}});
  rows_.Add(1);
  j->Keep(rows_.Columns());
  full = true;
  for (int k = 0; k < 3; ++k) {
    rows_.Add(1);
    j->Keep(rows_.Columns());
  }
  // The three rows added while the disk was full were not written, so the journal still counts one
  // row.
  EXPECT_EQ(j->JournaledRows(), 1);
  full = false;
  rows_.Add(1);
  j->Keep(rows_.Columns());
  // The first Keep after space returns writes all four waiting rows at once.
  EXPECT_EQ(j->JournaledRows(), 5);
  // Three failed writes give a single message, and catching up gives a second one.
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_EQ(log_[0],
            "Journal not written: Disk full (2024-05-17_14_35_07.journal); the rows stay in "
            "memory until the next autosave.");
  EXPECT_EQ(log_[1], "Journal written again, no row missing: 2024-05-17_14_35_07.journal");
  EXPECT_EQ(RowNumbers(Slurp(j->Path())), OneTo(5));

  // A failed autosave takes its marker back; the journal keeps every row.
  full = true;
  // The autosave fails, and the marker it had added is removed again.
  EXPECT_FALSE(Autosave(*j));
  full = false;
  EXPECT_EQ(Slurp(j->Path()).find("#autosave"), std::string::npos);
  EXPECT_EQ(RowNumbers(Slurp(j->Path())), OneTo(5));
  // A successful autosave leaves the journal empty but keeps the file in place until Remove.
  EXPECT_TRUE(Autosave(*j));
  EXPECT_EQ(Slurp(j->Path()), "");
  j->Remove();
  EXPECT_FALSE(fs::exists(j->Path()));
}

TEST_F(JournalFiles, AJournalOfARunThatIsAliveIsLeftAlone) {
  auto j = NewJournal();
  rows_.Add(2);
  j->Keep(rows_.Columns());
  // The journal is still held by a live run, so recovery skips it and returns 0 recovered rows.
  EXPECT_EQ(RecoverJournals(dir_, Logger()), 0u);
  EXPECT_TRUE(fs::exists(j->Path()));
  // A second run that started in the same second gets a journal of its own.
  auto second = NewJournal();
  second->Keep(rows_.Columns());
  EXPECT_NE(second->Path(), j->Path());
  j.reset();
  second.reset();
  // Once both runs are gone, each journal's two rows are recovered, giving 4, with one log line
  // per journal.
  EXPECT_EQ(RecoverJournals(dir_, Logger()), 4u);
  EXPECT_EQ(log_.size(), 2u);
}

}  // namespace
