#include "datafiles/DataFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>

#include "platform/FileSystem.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Fields

// The process-wide settings with the separators already in the code page, since the fields go
// into the file as they are formatted.
TFormatSettings FileFormatSettings(const TFormatSettings& fs) {
  TFormatSettings out = fs;
  out.DecimalSeparator = Utf8ToCp1252(fs.DecimalSeparator);
  out.TimeSeparator = Utf8ToCp1252(fs.TimeSeparator);
  return out;
}

// The field right-aligned to width with blanks in front.
void AppendRight(std::string& out, std::string_view field, int width) {
  if (int(field.size()) < width) out.append(size_t(width) - field.size(), ' ');
  out += field;
}

// Reads one column, directly from the storage where the vector has the row.
class TColumnReader {
 public:
  explicit TColumnReader(const TRtCustomDoubleVector* v)
      : fVector(v), fRaw(v->RawData()), fCount(v->GetCount()) {}
  double Get(int i) const { return fRaw != nullptr && i < fCount ? fRaw[i] : fVector->GetValue(i); }

 private:
  const TRtCustomDoubleVector* fVector;
  const double* fRaw;
  int fCount;
};

struct TReaders {
  explicit TReaders(const TDataColumns& c)
      : Time(c.Time),
        Seconds(c.Seconds),
        SensorVoltage(c.SensorVoltage),
        Setpoint(c.Setpoint),
        PumpVoltage(c.PumpVoltage),
        PumpCurrent(c.PumpCurrent),
        Temperature(c.Temperature),
        TemperatureVector(c.Temperature) {}
  TColumnReader Time, Seconds, SensorVoltage, Setpoint, PumpVoltage, PumpCurrent, Temperature;
  const TRtCustomDoubleVector* TemperatureVector;
};

// One data line; field is scratch space kept by the caller between lines.
void AppendLine(std::string& out, const TReaders& r, int i, const TFormatSettings& fs,
                std::string& field) {
  AppendRight(out, std::to_string(static_cast<long long>(i) + 1), 20);
  out += ';';
  field.clear();
  AppendFloatToStr(field, r.Seconds.Get(i), fs);
  AppendRight(out, field, 20);
  out += ';';
  AppendRight(out, FormatDateTime(kDataFileDateTimePattern, r.Time.Get(i), fs), 23);
  out += ';';
  for (const TColumnReader* c : {&r.SensorVoltage, &r.Setpoint, &r.PumpVoltage, &r.PumpCurrent}) {
    field.clear();
    AppendFloatToStr(field, c->Get(i), fs);
    AppendRight(out, field, 20);
    out += ';';
  }
  const double temperature = r.Temperature.Get(i);
  if (!r.TemperatureVector->IsOutlier(i)) {
    field.clear();
    AppendFloatToStr(field, temperature, fs);
    AppendRight(out, field, 20);
  }
  out += "\r\n";
}

bool AllColumns(const TDataColumns& c) {
  return c.Time && c.Seconds && c.SensorVoltage && c.Setpoint && c.PumpVoltage && c.PumpCurrent &&
         c.Temperature;
}

// ---------------------------------------------------------------------------------------------
// Files

TDataFileHooks& Hooks() {
  static TDataFileHooks hooks;
  return hooks;
}

// A failed file operation: errno and the bare file name.
class TIoFailure : public std::runtime_error {
 public:
  TIoFailure(int err, const std::string& file) : std::runtime_error(IoErrorText(err, file)) {}
};

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void EnsureFolder(const std::string& path, const char* message, const TSaveLine& folderMessage) {
  if (!MakeFolder(path) && folderMessage) folderMessage(message);
}

// Between a file's name and the number of the process that writes it under a temporary name.
constexpr const char* kPartInfix = ".part-";

// The mode a new file gets when nothing says otherwise: 0666 less the process's umask, read
// without changing it (umask() would, for every thread at once).
mode_t DefaultFileMode() {
  static const mode_t mask = [] {
    mode_t m = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
      char line[256];
      while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "Umask:", 6) == 0) m = mode_t(std::strtoul(line + 6, nullptr, 8));
      std::fclose(f);
    }
    return m;
  }();
  return 0666 & ~mask;
}

// An open data file with an output buffer written in large blocks. A failure throws TIoFailure
// and leaves the file as it was before (cut back, or removed when this save created it). Files
// this writer creates for itself (temporary and private files) are made with O_EXCL, so that
// nothing planted at their name (a link, a file of another user) is followed or written.
class TDataFileWriter {
 public:
  static constexpr size_t kBlock = 1 << 20;

  ~TDataFileWriter() {
    if (fFd >= 0) Abandon();
  }

  // Appends to an existing file, or creates a new one.
  void OpenAppend(const std::string& path) {
    Open(path, path, O_WRONLY | O_APPEND, false);
    struct stat st {};
    if (::fstat(fFd, &st) == 0 && S_ISREG(st.st_mode)) {
      fRollbackSize = st.st_size;
      fCanRollback = true;
    }
  }
  void OpenNew(const std::string& path) { Open(path, path, O_WRONLY | O_CREAT | O_EXCL, true); }
  // Writes into a temporary file "<path>.part-<pid>" (another number after it when that name is
  // taken), readable by the owner alone while it is written, that replaces path at Finish with
  // the mode the file had, or the usual one for a new file.
  void OpenReplacing(const std::string& path) {
    const std::string part = path + kPartInfix + std::to_string(::getpid());
    for (int n = 1;; ++n) {
      const std::string name = n == 1 ? part : part + "-" + std::to_string(n);
      fFd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fFd >= 0) {
        Opened(name, path, true);
        struct stat st {};
        fFinalMode = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_mode & 07777
                                                                           : DefaultFileMode();
        return;
      }
      if (errno != EEXIST || n == 100) throw TIoFailure(errno, BaseName(path));
    }
  }
  // A new file in folder, readable by the owner alone (the usual mode when not ownerOnly),
  // named name(1), name(2) ... up to name(100), the first that names nothing yet, then a name
  // with random letters before its extension (owner alone). Returns its path.
  std::string OpenPrivate(const std::string& folder, const std::function<std::string(int n)>& name,
                          bool ownerOnly = true) {
    for (int n = 1; n <= 100; ++n) {
      const std::string path = folder + "/" + name(n);
      fFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   ownerOnly ? 0600 : 0666);
      if (fFd >= 0) {
        Opened(path, path, true);
        return path;
      }
      if (errno != EEXIST) throw TIoFailure(errno, name(1));
    }
    const std::string first = name(1);
    const size_t dot = first.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : first.substr(dot);
    std::string path = folder + "/" + first.substr(0, first.size() - ext.size()) + "_XXXXXX" + ext;
    fFd = ::mkostemps(path.data(), int(ext.size()), O_CLOEXEC);
    if (fFd < 0) throw TIoFailure(errno, first);
    Opened(path, path, true);
    return path;
  }

  std::string& Buffer() { return fBuffer; }
  void FlushIfFull() {
    if (fBuffer.size() >= kBlock) Flush();
  }

  // Writes what is buffered now.
  void FlushNow() { Flush(); }

  // Makes the file durable (data, and its name when this save created or replaces it).
  void Finish() {
    Flush();
    if (fOpenPath != fTargetPath && ::fchmod(fFd, fFinalMode) != 0) Fail(errno);
    if (::fdatasync(fFd) != 0 && errno != EINVAL) Fail(errno);
    const int fd = fFd;
    fFd = -1;
    if (::close(fd) != 0) Fail(errno);
    if (fOpenPath != fTargetPath && ::rename(fOpenPath.c_str(), fTargetPath.c_str()) != 0) {
      const int err = errno;
      ::unlink(fOpenPath.c_str());
      throw TIoFailure(err, BaseName(fTargetPath));
    }
    if (fCreated) {
      const size_t slash = fTargetPath.rfind('/');
      SyncFolder(slash == std::string::npos ? std::string(".") : fTargetPath.substr(0, slash));
    }
  }

 private:
  void Open(const std::string& openPath, const std::string& targetPath, int flags, bool created) {
    fFd = ::open(openPath.c_str(), flags | O_CLOEXEC, 0666);
    if (fFd < 0) throw TIoFailure(errno, BaseName(targetPath));
    Opened(openPath, targetPath, created);
  }
  void Opened(const std::string& openPath, const std::string& targetPath, bool created) {
    fOpenPath = openPath;
    fTargetPath = targetPath;
    fCreated = created;
    fBuffer.reserve(kBlock + 4096);
  }

  void Flush() {
    if (fBuffer.empty()) return;
    if (Hooks().WriteError)
      if (const int err = Hooks().WriteError(fTargetPath)) Fail(err);
    size_t done = 0;
    while (done < fBuffer.size()) {
      const ssize_t n = ::write(fFd, fBuffer.data() + done, fBuffer.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail(n < 0 ? errno : ENOSPC);
      done += size_t(n);
    }
    fBuffer.clear();
  }

  [[noreturn]] void Fail(int err) {
    Abandon();
    throw TIoFailure(err, BaseName(fTargetPath));
  }

  // Takes back what this save wrote.
  void Abandon() {
    if (fFd >= 0) {
      if (fCanRollback) (void)::ftruncate(fFd, fRollbackSize);
      ::close(fFd);
    } else if (fCanRollback) {
      (void)::truncate(fOpenPath.c_str(), fRollbackSize);
    }
    fFd = -1;
    if (fCreated) ::unlink(fOpenPath.c_str());
    fCreated = false;
    fCanRollback = false;
  }

  int fFd = -1;
  std::string fOpenPath;
  std::string fTargetPath;
  bool fCreated = false;
  bool fCanRollback = false;
  off_t fRollbackSize = 0;
  mode_t fFinalMode = 0600;
  std::string fBuffer;
};

// Percentage of the rows done, rounded half to even.
long long Percent(long long done, long long total) {
  const long long num = done * 100;
  long long q = num / total;
  const long long twice = 2 * (num % total);
  if (twice > total || (twice == total && (q & 1) != 0)) ++q;
  return q;
}

void Emit(const TSaveLine& log, const std::string& line) {
  if (log) log(line);
}

// Runs body (which writes the file of result.path), turning its errors into the result.
template <typename F>
TSaveResult Guarded(const std::string& path, F&& body) {
  TSaveResult result;
  result.path = path;
  try {
    body(result);
    result.ok = true;
  } catch (const TIoFailure& e) {
    result.errorClass = "EInOutError";
    result.message = e.what();
  } catch (const ERtRangeError& e) {
    result.errorClass = "ERtRangeError";
    result.message = e.what();
  } catch (const ERtError& e) {
    result.errorClass = "ERtError";
    result.message = e.what();
  } catch (const std::bad_alloc&) {
    result.errorClass = "EOutOfMemory";
    result.message = "Out of memory";
  } catch (const std::exception& e) {
    result.errorClass = "Exception";
    result.message = e.what();
  }
  if (!result.ok) result.rowsWritten = 0;
  return result;
}

// How WriteRows opens its file.
enum class TRowsFile {
  Append,   // appended to, or created with the header
  Replace,  // a new file with the header that replaces the one there when complete
  Private,  // a new file of the owner alone, named by the caller's names (SaveUnsavedRows)
};

TSaveResult WriteRows(const TDataColumns& columns, int firstRow, const std::string& path,
                      TRowsFile how, const TSaveLine& log,
                      const std::function<std::string(int n)>& privateName = {}) {
  return Guarded(path, [&](TSaveResult& result) {
    if (!AllColumns(columns)) throw std::invalid_argument("A data column is missing");
    const TReaders readers(columns);
    const TFormatSettings fs = FileFormatSettings(FormatSettings());
    std::string field;
    const int rows = columns.Time->GetCount();

    TDataFileWriter file;
    if (how == TRowsFile::Append && FileExists(path)) {
      file.OpenAppend(path);
    } else {
      if (how == TRowsFile::Append)
        file.OpenNew(path);
      else if (how == TRowsFile::Replace)
        file.OpenReplacing(path);
      else
        result.path = file.OpenPrivate(path, privateName);
      file.Buffer() += DataFileHeader();
    }
    const long long total = static_cast<long long>(rows) - firstRow;
    for (int i = std::max(firstRow, 0); i < rows; ++i) {
      AppendLine(file.Buffer(), readers, i, fs, field);
      file.FlushIfFull();
      if (i % 500 == 0)
        Emit(log, std::to_string(Percent(i - static_cast<long long>(firstRow), total)) + "%");
      ++result.rowsWritten;
      if (Hooks().AfterRow) {
        file.FlushNow();
        Hooks().AfterRow(i, firstRow, rows);
      }
    }
    file.Finish();
  });
}

// The number of the process that wrote a temporary file "<name>.part-<pid>[-<n>]"; 0 for
// another name.
pid_t PartFileWriter(const std::string& name) {
  const size_t at = name.rfind(kPartInfix);
  if (at == std::string::npos || at == 0) return 0;
  const std::string_view rest = std::string_view(name).substr(at + std::strlen(kPartInfix));
  long long pid = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (ec != std::errc() || pid <= 0 || pid > INT_MAX) return 0;
  std::string_view tail(end, size_t(rest.data() + rest.size() - end));
  if (!tail.empty()) {
    long long n = 0;
    if (tail.front() != '-') return 0;
    tail.remove_prefix(1);
    const auto [nend, nec] = std::from_chars(tail.data(), tail.data() + tail.size(), n);
    if (nec != std::errc() || nend != tail.data() + tail.size()) return 0;
  }
  return pid_t(pid);
}

// Whether the process pid may still be writing a temporary file of ours: it runs and is this
// program (the same program file, or a program of the same name), or it cannot be told.
bool MayBeOurs(pid_t pid) {
  if (pid == ::getpid()) return false;  // nothing of this process is written yet at its start
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  const std::string proc = "/proc/" + std::to_string(pid);
  struct stat theirs {
  }, ours{};
  if (::stat((proc + "/exe").c_str(), &theirs) != 0 || ::stat("/proc/self/exe", &ours) != 0)
    return true;
  if (theirs.st_dev == ours.st_dev && theirs.st_ino == ours.st_ino) return true;
  const auto comm = [](const std::string& path) {
    std::ifstream f(path);
    std::string name;
    std::getline(f, name);
    return name;
  };
  return comm(proc + "/comm") == comm("/proc/self/comm");
}

}  // namespace

std::string IoErrorText(int err, const std::string& file) {
  std::string text;
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      text = "Disk full";
      break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
      text = "File access denied";
      break;
    case ENOENT:
    case ENOTDIR:
      text = "Path not found";
      break;
    case EMFILE:
    case ENFILE:
      text = "Too many open files";
      break;
    default:
      text = std::string("I/O error: ") + std::strerror(err);
      break;
  }
  return text + " (" + file + ")";
}

void SetDataFileHooks(TDataFileHooks hooks) {
  Hooks() = std::move(hooks);
}

const TDataFileHooks& DataFileHooks() {
  return Hooks();
}

std::string DataFileHeader() {
  std::string out;
  const auto label = [&out](std::string_view text, int width) {
    if (int(text.size()) < width) out.append(size_t(width) - text.size(), ' ');
    out += text;
  };
  label(std::string(kDataFileFirstLabel) + ";", 21);
  label("SecondsElapsed;", 21);
  label("DateTime;", 24);
  label("SVoltage(V);", 21);
  label("SSetpoint(V);", 21);
  label("PVoltage(V);", 21);
  label("PCurrent(A);", 21);
  label(
      "Temperature(\xBA"
      "C);",
      21);
  out += "\r\n";
  return out;
}

std::string DataFileLine(const TDataColumns& columns, int i) {
  return DataFileLine(columns, i, FormatSettings());
}

std::string DataFileLine(const TDataColumns& columns, int i, const TFormatSettings& fs) {
  if (!AllColumns(columns)) throw std::invalid_argument("A data column is missing");
  std::string out;
  std::string field;
  AppendLine(out, TReaders(columns), i, FileFormatSettings(fs), field);
  return out;
}

std::string UserdataFolder(const std::string& baseDir) {
  return (baseDir.empty() ? std::string(".") : baseDir) + "/Userdata";
}

std::string AutosaveFolder(const std::string& baseDir) {
  return UserdataFolder(baseDir) + "/Autosave";
}

std::string LogsFolder(const std::string& baseDir) {
  return UserdataFolder(baseDir) + "/Logs";
}

std::string SaveAllFileName(TDateTime now) {
  return FormatDateTime("yyyy-mm-dd_hh_mm", now) + ".txt";
}

std::string AutosaveFileName(TDateTime now) {
  return FormatDateTime("yyyy-mm-dd_hh", now) + ".txt";
}

std::string UnsavedRowsFileName(TDateTime now, int n) {
  return "zenkar-pro_unsaved_" + FormatDateTime("yyyy-mm-dd_hh_nn_ss", now) +
         (n > 1 ? "_" + std::to_string(n) : std::string()) + ".txt";
}

std::string SaveAllPath(const std::string& baseDir, TDateTime now) {
  return UserdataFolder(baseDir) + "/" + SaveAllFileName(now);
}

std::string AutosavePath(const std::string& baseDir, TDateTime now) {
  return AutosaveFolder(baseDir) + "/" + AutosaveFileName(now);
}

TSaveResult SaveAll(const std::string& baseDir, const TDataColumns& columns, TDateTime now,
                    const TSaveLine& log, const TSaveLine& folderMessage) {
  EnsureFolder(UserdataFolder(baseDir), kNoUserdataFolderText, folderMessage);
  EnsureFolder(AutosaveFolder(baseDir), kNoAutosaveFolderText, folderMessage);
  Emit(log, "");
  Emit(log, kSavingAllText);
  TSaveResult r = WriteRows(columns, 0, SaveAllPath(baseDir, now), TRowsFile::Replace, log);
  if (r.ok) Emit(log, kSaveDoneText);
  return r;
}

TSaveResult Autosave(const std::string& baseDir, const TDataColumns& columns, int& AutosaveStartRow,
                     TDateTime now, const TSaveLine& log, const TSaveLine& folderMessage) {
  EnsureFolder(UserdataFolder(baseDir), kNoUserdataFolderText, folderMessage);
  EnsureFolder(AutosaveFolder(baseDir), kNoAutosaveFolderText, folderMessage);
  Emit(log, "");
  Emit(log, kAutosavingText);
  TSaveResult r =
      WriteRows(columns, AutosaveStartRow, AutosavePath(baseDir, now), TRowsFile::Append, log);
  if (r.ok) {
    Emit(log, kSaveDoneText);
    AutosaveStartRow = columns.Time->GetCount();
  }
  return r;
}

TSaveResult SaveUnsavedRows(const std::string& folder, const TDataColumns& columns, int firstRow,
                            TDateTime now) {
  TSaveResult r = WriteRows(columns, firstRow, folder, TRowsFile::Private, {},
                            [now](int n) { return UnsavedRowsFileName(now, n); });
  if (r.path == folder) r.path = folder + "/" + UnsavedRowsFileName(now);
  return r;
}

TSaveResult AppendLine(const std::string& path, const std::string& header,
                       const std::string& line) {
  TSaveResult result;
  result.path = path;
  try {
    TDataFileWriter file;
    if (FileExists(path)) {
      file.OpenAppend(path);
    } else {
      file.OpenNew(path);
      file.Buffer() += header;
    }
    file.Buffer() += line;
    file.Finish();
    result.ok = true;
    result.rowsWritten = 1;
  } catch (const TIoFailure& e) {
    result.errorClass = "EInOutError";
    result.message = e.what();
  }
  return result;
}

TSaveResult WriteNewFile(const std::string& folder, const std::function<std::string(int n)>& name,
                         const std::string& bytes, bool ownerOnly) {
  return Guarded(folder, [&](TSaveResult& result) {
    TDataFileWriter file;
    result.path = file.OpenPrivate(folder, name, ownerOnly);
    file.Buffer() += bytes;
    file.Finish();
  });
}

TSaveResult WriteReplacing(const std::string& path, const TNextBytes& next) {
  return Guarded(path, [&](TSaveResult&) {
    TDataFileWriter file;
    file.OpenReplacing(path);
    while (next(file.Buffer())) file.FlushNow();
    file.Finish();
  });
}

int RemoveStalePartFiles(const std::string& folder) {
  int removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const pid_t pid = PartFileWriter(name);
    std::error_code typeError;
    if (pid == 0 || !it->is_regular_file(typeError) || MayBeOurs(pid)) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  if (removed > 0) SyncFolder(folder);
  return removed;
}

std::string SaveFailureText(const TSaveResult& result, TDateTime now) {
  return "Manual or automatic save failed.\r\n\r\nTime: " + FormatDateTime("c", now) +
         "\r\n\r\nError class: " + result.errorClass + "\r\n\r\nMessage: " + result.message;
}
