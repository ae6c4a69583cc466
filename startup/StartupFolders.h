// Where the program keeps its files: the settings file, "Dll" and "Userdata".
//
// An installed program is known by its layout: its folder is "<prefix>/bin" beside
// "<prefix>/share/zenkar-pro" (as the install rules and the package make it), or a system program
// folder. It uses the user's folders of the XDG base directory rules, whatever the prefix and
// whoever runs it: the settings in $XDG_CONFIG_HOME/zenkar-pro, "Dll" and "Userdata" in
// $XDG_DATA_HOME/zenkar-pro. A program from its build tree or a copied folder keeps everything
// next to the executable, unless that folder cannot be written at all. --base-dir overrides both.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// What the decision depends on, gathered by the caller.
struct TFolderEnvironment {
  std::string BaseDirOption;  // --base-dir; empty: not given
  std::string ProgramDir;     // the executable's folder
  bool ProgramDirWritable = true;
  bool InstalledLayout = false;  // InstalledShareDir(ProgramDir) is a folder
  // The environment as it stands; empty: unset.
  std::string XdgConfigHome;
  std::string XdgDataHome;
  std::string Home;
  std::string WorkingDir;  // the current folder, against which a relative --base-dir counts
};

enum class TFolderPlacement {
  BaseDir,      // --base-dir
  ProgramDir,   // next to the executable
  UserFolders,  // the user's XDG folders
};

struct TStartupFolders {
  TFolderPlacement Placement = TFolderPlacement::ProgramDir;
  std::string SettingsDir;  // the settings file is read here
  std::string DataDir;      // "Dll" and "Userdata" go here
  // UserFolders: the program is installed (false: only its folder cannot be written).
  bool Installed = false;
};

// The subfolder of the XDG folders.
inline constexpr const char* kUserFolderName = "zenkar-pro";

// Program folders of the system, where the program counts as installed even for a user who
// may write there.
bool IsSystemProgramDir(const std::string& dir);

// The folder an installed program's files are in: "<prefix>/share/zenkar-pro" for a program
// folder "<prefix>/bin"; empty for any other folder.
std::string InstalledShareDir(const std::string& programDir);

// The decision, from the environment alone. Relative or empty XDG variables count as unset (the
// base directory rules ignore them) and give $HOME/.config and $HOME/.local/share. Without a
// home folder either, the files stay next to the executable. --base-dir is made absolute: a
// leading "~/" (or "~" alone) stands for the home folder, as a shell would have expanded it, and
// a relative folder counts from the working folder.
TStartupFolders ResolveStartupFolders(const TFolderEnvironment& env);

// The one start-up log line: where the data and the settings file are.
std::string StartupFoldersLogLine(const TStartupFolders& folders, const std::string& settingsFile);

// The folders a run writes, outermost first: the data folder, "Userdata", "Userdata/Autosave",
// "Userdata/Logs".
std::vector<std::string> DataFolders(const std::string& dataDir);

// A folder the run cannot make or write, with the system's reason.
struct TFolderProblem {
  std::string Folder;
  std::string Reason;   // e.g. "Permission denied"
  bool Exists = false;  // there, but cannot be written
};

// What the operator is told at start-up, once.
std::string FolderProblemText(const TFolderProblem& problem);

// ---- Driving the decision (not pure)

// The environment of this process: $XDG_CONFIG_HOME, $XDG_DATA_HOME, $HOME (or the password
// entry's home), the working folder, and whether programDir may be written.
TFolderEnvironment CurrentFolderEnvironment(const std::string& baseDirOption,
                                            const std::string& programDir);

// The login name and home folder of the real user, from the password entry; empty when the
// user has none.
struct TUserEntry {
  std::string Name;
  std::string Home;
};
TUserEntry CurrentUserEntry();

// Creates path and its missing parents, each new folder with mode (less the umask). True when
// path is a folder afterwards; otherwise problem (when given) names the first folder that could
// not be made and why.
bool MakeFolders(const std::string& path, mode_t mode, TFolderProblem* problem = nullptr);

// MakeFolders with mode 0700, as the base directory rules ask of the user's folders.
bool MakeUserFolders(const std::string& path);

// Makes the data folder (with its parents) and the folders of DataFolders, and checks that each
// may be written. The first folder that fails, or nothing.
std::optional<TFolderProblem> PrepareDataFolders(const TStartupFolders& folders);
