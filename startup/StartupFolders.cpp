/*
 * Decides where the settings file and the data go, then creates and checks the data folders.
 * CurrentFolderEnvironment gathers the process's facts (environment variables, password entry,
 * working folder, whether the program folder is writable and has an installed layout).
 * ResolveStartupFolders decides from those alone, so it can be driven with made-up environments.
 * PrepareDataFolders then makes each folder of DataFolders with MakeFolders and checks write
 * access. StartupFoldersLogLine and FolderProblemText only word the results.
 */
#include "startup/StartupFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "datafiles/DataFiles.h"

namespace {

namespace fs = std::filesystem;

// A folder variable as the base directory rules take it: absolute, or not set at all.
std::string Absolute(const std::string& value) {
  // "" and "relative/dir" both give empty, so callers test a single condition.
  return !value.empty() && value[0] == '/' ? value : std::string();
}

std::string Join(const std::string& dir, const std::string& name) {
  // Normalizing removes doubled or dot parts: "/home/a/" and ".config" give "/home/a/.config".
  return (fs::path(dir) / name).lexically_normal().string();
}

// The reason given when a file stands where a folder is to be made.
constexpr const char* kFileInTheWay = "a file of that name is in the way";

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

bool IsSystemProgramDir(const std::string& dir) {
  // A trailing "." normalizes to a trailing slash ("/usr/bin/." gives "/usr/bin/"), which is why
  // both spellings are compared.
  const std::string d = fs::path(dir).lexically_normal().string();
  for (const char* s : {"/usr/bin", "/usr/local/bin", "/bin", "/usr/sbin", "/sbin"})
    if (d == s || d == std::string(s) + "/") return true;
  return false;
}

std::string InstalledShareDir(const std::string& programDir) {
  fs::path dir = fs::path(programDir).lexically_normal();
  // "/opt/z/bin/" normalizes with an empty filename; its parent "/opt/z/bin" is the folder meant,
  // giving "/opt/z/share/zenkar-pro".
  if (!dir.has_filename()) dir = dir.parent_path();  // a trailing "/"
  if (dir.filename() != "bin") return std::string();
  return (dir.parent_path() / "share" / kUserFolderName).string();
}

TStartupFolders ResolveStartupFolders(const TFolderEnvironment& env) {
  TStartupFolders f;
  if (!env.BaseDirOption.empty()) {
    f.Placement = TFolderPlacement::BaseDir;
    std::string dir = env.BaseDirOption;
    const std::string home = Absolute(env.Home);
    // "~" and "~/x" expand only when the home folder is absolute; "~user" is left as it stands.
    if (!home.empty() && dir == "~") dir = home;
    if (!home.empty() && dir.rfind("~/", 0) == 0) dir = Join(home, dir.substr(2));
    // dir is non-empty here because the option was; a relative folder stays relative when the
    // working folder is unknown.
    if (dir[0] != '/' && !Absolute(env.WorkingDir).empty()) dir = Join(env.WorkingDir, dir);
    f.SettingsDir = f.DataDir = dir;
    return f;
  }
  f.SettingsDir = f.DataDir = env.ProgramDir;
  const bool installed = env.InstalledLayout || IsSystemProgramDir(env.ProgramDir);
  // Nothing could be kept next to a program whose folder cannot be written.
  if (!installed && env.ProgramDirWritable) return f;
  const std::string home = Absolute(env.Home);
  std::string config = Absolute(env.XdgConfigHome);
  std::string data = Absolute(env.XdgDataHome);
  if (config.empty() && !home.empty()) config = Join(home, ".config");
  if (data.empty() && !home.empty()) data = Join(home, ".local/share");
  // Without a usable config or data folder, even an installed program keeps ProgramDir placement.
  if (config.empty() || data.empty()) return f;
  f.Placement = TFolderPlacement::UserFolders;
  f.SettingsDir = Join(config, kUserFolderName);
  f.DataDir = Join(data, kUserFolderName);
  f.Installed = installed;
  return f;
}

std::string StartupFoldersLogLine(const TStartupFolders& folders, const std::string& settingsFile) {
  const char* why = "";
  switch (folders.Placement) {
    case TFolderPlacement::BaseDir:
      why = "the folder given by --base-dir";
      break;
    case TFolderPlacement::ProgramDir:
      why = "next to the program";
      break;
    case TFolderPlacement::UserFolders:
      why = folders.Installed ? "the user's folders, the program is installed"
                              : "the user's folders, the program's folder cannot be written";
      break;
  }
  return "Data files go to " + Join(folders.DataDir, "Userdata") + ", settings are read from " +
         settingsFile + " (" + why + ")";
}

std::vector<std::string> DataFolders(const std::string& dataDir) {
  return {dataDir, UserdataFolder(dataDir), AutosaveFolder(dataDir), LogsFolder(dataDir)};
}

std::string FolderProblemText(const TFolderProblem& problem) {
  return "Data cannot be saved: the folder " + problem.Folder +
         (problem.Exists ? " cannot be written (" : " cannot be made (") + problem.Reason +
         "). The run goes on; the rows stay in memory until an autosave succeeds.";
}

TFolderEnvironment CurrentFolderEnvironment(const std::string& baseDirOption,
                                            const std::string& programDir) {
  TFolderEnvironment env;
  env.BaseDirOption = baseDirOption;
  env.ProgramDir = programDir;
  // access() asks for the real user, as the program will write with it; a read-only mount
  // fails here for root as well.
  env.ProgramDirWritable = ::access(programDir.c_str(), W_OK) == 0;
  const std::string share = InstalledShareDir(programDir);
  struct stat st {};
  env.InstalledLayout = !share.empty() && ::stat(share.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  env.XdgConfigHome = Env("XDG_CONFIG_HOME");
  env.XdgDataHome = Env("XDG_DATA_HOME");
  env.Home = Env("HOME");
  // An unset HOME falls back to the password entry's home.
  if (env.Home.empty()) env.Home = CurrentUserEntry().Home;
  std::error_code ec;
  // A failing current_path gives an empty string through ec, which Absolute later treats as unset.
  env.WorkingDir = fs::current_path(ec).string();
  return env;
}

TUserEntry CurrentUserEntry() {
  TUserEntry user;
  passwd pw{};
  passwd* found = nullptr;
  char buffer[4096];
  // An entry longer than the buffer, or no entry, leaves both fields empty.
  if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) != 0 || !found) return user;
  if (found->pw_name) user.Name = found->pw_name;
  if (found->pw_dir) user.Home = found->pw_dir;
  return user;
}

bool MakeFolders(const std::string& path, mode_t mode, TFolderProblem* problem) {
  const auto fail = [problem](const std::string& folder, const std::string& reason) {
    if (problem) *problem = TFolderProblem{folder, reason, false};
    return false;
  };
  // An empty path fails with the ENOENT text, naming the empty folder.
  if (path.empty()) return fail(path, std::strerror(ENOENT));
  std::string normal = fs::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  // Outermost first, so that a file in the way is named where it stands.
  for (size_t pos = 0;;) {
    // The search starts past pos, so an absolute path's first prefix is "/a", not "": for "/a/b"
    // the prefixes are "/a", then "/a/b" once find returns npos.
    const size_t next = normal.find('/', pos + 1);
    const std::string sofar = normal.substr(0, next);
    // An existing folder gives EEXIST; stat follows links, so a link to a folder is accepted,
    // while a file there is reported as in the way.
    if (!sofar.empty() && sofar != "/" && ::mkdir(sofar.c_str(), mode) != 0) {
      const int err = errno;
      struct stat st {};
      if (err != EEXIST) return fail(sofar, std::strerror(err));
      if (::stat(sofar.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(sofar, kFileInTheWay);
    }
    if (next == std::string::npos) return true;
    pos = next;
  }
}

bool MakeUserFolders(const std::string& path) {
  return MakeFolders(path, 0700);
}

std::optional<TFolderProblem> PrepareDataFolders(const TStartupFolders& folders) {
  // Only the outer data folder is private in the user's folders; MakeFolders gives the same mode
  // to missing parents too, so a missing ~/.local/share is made 0700.
  const mode_t outer = folders.Placement == TFolderPlacement::UserFolders ? 0700 : 0777;
  TFolderProblem problem;
  for (const std::string& dir : DataFolders(folders.DataDir)) {
    if (!MakeFolders(dir, dir == folders.DataDir ? outer : 0777, &problem)) return problem;
    // The real user's rights, as the program writes with them.
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
      return TFolderProblem{dir, std::strerror(errno), true};
  }
  return std::nullopt;
}
