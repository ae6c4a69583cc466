// Where the settings file, "Dll" and "Userdata" go: next to the program, in the user's folders
// of an installed program, or in --base-dir.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "startup/StartupFolders.h"

namespace {

namespace fs = std::filesystem;

// Baseline for most cases: a program folder that is neither writable nor a system folder, a home
// folder, and no XDG variables or base directory. Each test changes only the fields it is about;
// fields not set here keep the defaults of TFolderEnvironment.
TFolderEnvironment Installed() {
  TFolderEnvironment env;
  env.ProgramDir = "/opt/zenkar/bin";
  env.ProgramDirWritable = false;
  env.Home = "/home/ana";
  return env;
}

// Checks placement and both folders for one resolution, using EXPECT so that every mismatch in a
// case is reported, not just the first.
void ExpectFolders(const TStartupFolders& f, TFolderPlacement placement, const char* settings,
                   const char* data) {
  EXPECT_EQ(f.Placement, placement);
  EXPECT_EQ(f.SettingsDir, settings);
  EXPECT_EQ(f.DataDir, data);
}

// The XDG variables are set on purpose: a writable folder outside the system folders wins over
// them, so both results are the program folder itself.
TEST(StartupFolders, AWritableProgramFolderKeepsEverythingNextToTheProgram) {
  TFolderEnvironment env = Installed();
  env.ProgramDir = "/home/ana/zenkar/build/app";
  env.ProgramDirWritable = true;
  env.XdgConfigHome = "/home/ana/cfg";
  env.XdgDataHome = "/home/ana/data";
  ExpectFolders(ResolveStartupFolders(env), TFolderPlacement::ProgramDir,
                "/home/ana/zenkar/build/app", "/home/ana/zenkar/build/app");
}

TEST(StartupFolders, AnInstalledProgramUsesTheUsersFolders) {
  TFolderEnvironment env = Installed();
  env.XdgConfigHome = "/home/ana/cfg";
  // The trailing slash is expected to be dropped, so "/srv/data/" gives "/srv/data/zenkar-pro"
  // with no double slash.
  env.XdgDataHome = "/srv/data/";
  ExpectFolders(ResolveStartupFolders(env), TFolderPlacement::UserFolders,
                "/home/ana/cfg/zenkar-pro", "/srv/data/zenkar-pro");

  // Unset, empty and relative variables give the defaults under the home folder.
  for (const char* unset : {"", "cfg", "./data"}) {
    // Only an absolute path counts. Empty, "cfg" and "./data" all fall back to "<Home>/.config"
    // and "<Home>/.local/share".
    env.XdgConfigHome = unset;
    env.XdgDataHome = unset;
    ExpectFolders(ResolveStartupFolders(env), TFolderPlacement::UserFolders,
                  "/home/ana/.config/zenkar-pro", "/home/ana/.local/share/zenkar-pro");
  }
  // Each variable on its own.
  env.XdgConfigHome = "/c";
  ExpectFolders(ResolveStartupFolders(env), TFolderPlacement::UserFolders, "/c/zenkar-pro",
                "/home/ana/.local/share/zenkar-pro");
  // With only the data variable set, the settings folder falls back to its own default, so the two
  // variables are resolved independently.
  env.XdgConfigHome.clear();
  env.XdgDataHome = "/d";
  ExpectFolders(ResolveStartupFolders(env), TFolderPlacement::UserFolders,
                "/home/ana/.config/zenkar-pro", "/d/zenkar-pro");
}

// The program folder is writable here and still gives UserFolders, because the system folders are
// matched first; "/usr/bin/" with a slash matches too.
TEST(StartupFolders, SystemProgramFoldersCountAsInstalledEvenWhenWritable) {
  // Root may write /usr/bin; its files go to its own folders all the same.
  TFolderEnvironment env = Installed();
  env.ProgramDirWritable = true;
  env.Home = "/root";
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin", "/usr/bin/"}) {
    env.ProgramDir = dir;
    ExpectFolders(ResolveStartupFolders(env), TFolderPlacement::UserFolders,
                  "/root/.config/zenkar-pro", "/root/.local/share/zenkar-pro");
  }
  // Near misses: a subfolder of a system folder, its parent, or another "bin". None is a system
  // folder, so with the folder writable the files stay next to the program.
  for (const char* dir : {"/usr/bin/zenkar", "/usr", "/usr/lib/bin", "/opt/bin"}) {
    EXPECT_FALSE(IsSystemProgramDir(dir)) << dir;
    env.ProgramDir = dir;
    EXPECT_EQ(ResolveStartupFolders(env).Placement, TFolderPlacement::ProgramDir) << dir;
  }
}

// Each pair is a program folder and the share folder expected for it; an empty result means there
// is no installed layout.
TEST(StartupFolders, AnInstalledLayoutIsABinFolderBesideShareZenkarPro) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin", "/usr/share/zenkar-pro"},
      {"/home/ana/.local/bin/", "/home/ana/.local/share/zenkar-pro"},
      {"/opt/zk/bin", "/opt/zk/share/zenkar-pro"},
      {"/home/ana/zenkar/build/app", ""},
      {"/opt/bin/zk", ""},
      {"/opt/binx", ""},
  };
  // Only a last component of exactly "bin" counts, and a trailing slash is ignored. "/opt/zk/bin"
  // gives "/opt/zk/share/zenkar-pro"; "/opt/binx" and "/opt/bin/zk" give "".
  for (const auto& [dir, share] : cases) EXPECT_EQ(InstalledShareDir(dir), share) << dir;
}

TEST(StartupFolders, TheLayoutDecidesNotWhetherTheFolderMayBeWritten) {
  // An install into a prefix its user may write.
  TFolderEnvironment env = Installed();
  env.ProgramDir = "/home/ana/.local/bin";
  env.ProgramDirWritable = true;
  env.InstalledLayout = true;
  // The installed layout alone sends the files to the user's folders even though the folder is
  // writable, and Installed is set.
  TStartupFolders f = ResolveStartupFolders(env);
  ExpectFolders(f, TFolderPlacement::UserFolders, "/home/ana/.config/zenkar-pro",
                "/home/ana/.local/share/zenkar-pro");
  EXPECT_TRUE(f.Installed);
  // The same folder without the layout: a copied program.
  env.InstalledLayout = false;
  // Same writable folder without the layout: treated as a copied program, so the files stay next
  // to it.
  EXPECT_EQ(ResolveStartupFolders(env).Placement, TFolderPlacement::ProgramDir);
  // Nothing could be kept next to a program in a folder that cannot be written.
  env.ProgramDirWritable = false;
  // Not writable and no layout gives the user's folders, but Installed stays false, so the log
  // line gives the other reason.
  f = ResolveStartupFolders(env);
  EXPECT_EQ(f.Placement, TFolderPlacement::UserFolders);
  EXPECT_FALSE(f.Installed);
  EXPECT_EQ(StartupFoldersLogLine(f, "/home/ana/.config/zenkar-pro/zenkar-pro.ini"),
            "Data files go to /home/ana/.local/share/zenkar-pro/Userdata, settings are read from "
            "/home/ana/.config/zenkar-pro/zenkar-pro.ini (the user's folders, the program's "
            "folder cannot be written)");
}

TEST(StartupFolders, TheFoldersARunWritesAndWhatIsSaidWhenOneFails) {
  // The folders come parent first, in the order they must be made: the data folder, then Userdata,
  // then its two subfolders.
  EXPECT_EQ(DataFolders("/lab/cell2"),
            (std::vector<std::string>{"/lab/cell2", "/lab/cell2/Userdata",
                                      "/lab/cell2/Userdata/Autosave", "/lab/cell2/Userdata/Logs"}));
  // Exists picks the wording: false gives "cannot be made", true gives "cannot be written". The
  // rest of the message is the same.
  EXPECT_EQ(FolderProblemText({"/lab/cell2", "Permission denied", false}),
            "Data cannot be saved: the folder /lab/cell2 cannot be made (Permission denied). The "
            "run goes on; the rows stay in memory until an autosave succeeds.");
  EXPECT_EQ(FolderProblemText({"/lab/cell2/Userdata", "Read-only file system", true}),
            "Data cannot be saved: the folder /lab/cell2/Userdata cannot be written (Read-only "
            "file system). The run goes on; the rows stay in memory until an autosave succeeds.");
}

// Base directory against an installed folder, then against a writable one: it wins in both, and
// settings and data share that one folder.
TEST(StartupFolders, BaseDirOverridesBoth) {
  TFolderEnvironment env = Installed();
  env.BaseDirOption = "/lab/cell2";
  env.XdgConfigHome = "/home/ana/cfg";
  ExpectFolders(ResolveStartupFolders(env), TFolderPlacement::BaseDir, "/lab/cell2", "/lab/cell2");
  env.ProgramDirWritable = true;
  ExpectFolders(ResolveStartupFolders(env), TFolderPlacement::BaseDir, "/lab/cell2", "/lab/cell2");
}

// Made absolute as a shell would: the home folder for a leading "~/", the working folder for a
// relative one ("~ana/x" is not expanded: it names a folder "~ana").
TEST(StartupFolders, BaseDirIsMadeAbsolute) {
  TFolderEnvironment env = Installed();
  env.WorkingDir = "/work";
  // Home comes from Installed(), so "~" alone becomes the home folder itself, and relative options
  // are placed under WorkingDir "/work".
  const std::pair<const char*, const char*> cases[] = {
      {"~/runs/sample-42", "/home/ana/runs/sample-42"},
      {"~", "/home/ana"},
      {"runs/a", "/work/runs/a"},
      {"~ana/x", "/work/~ana/x"},
      {"/lab/cell2", "/lab/cell2"},
  };
  for (const auto& [option, dir] : cases) {
    env.BaseDirOption = option;
    ExpectFolders(ResolveStartupFolders(env), TFolderPlacement::BaseDir, dir, dir);
  }
}

// With no home the default user folders cannot be built, so even a folder that cannot be written
// is kept as the program folder.
TEST(StartupFolders, WithoutAnyHomeTheFilesStayNextToTheProgram) {
  TFolderEnvironment env = Installed();
  env.Home.clear();
  ExpectFolders(ResolveStartupFolders(env), TFolderPlacement::ProgramDir, "/opt/zenkar/bin",
                "/opt/zenkar/bin");
  // A relative home is rejected in the same way as an empty one.
  env.Home = "relative/home";  // not a home folder either
  EXPECT_EQ(ResolveStartupFolders(env).Placement, TFolderPlacement::ProgramDir);
  // Both variables set: no home needed.
  env.XdgConfigHome = "/c";
  env.XdgDataHome = "/d";
  ExpectFolders(ResolveStartupFolders(env), TFolderPlacement::UserFolders, "/c/zenkar-pro",
                "/d/zenkar-pro");
}

TEST(StartupFolders, TheLogLineNamesTheDataFolderAndTheSettingsFile) {
  // Built by hand so that only the text is tested. The reason in parentheses follows from
  // Placement, and for UserFolders also from Installed.
  TStartupFolders f;
  f.Placement = TFolderPlacement::UserFolders;
  f.Installed = true;
  f.SettingsDir = "/home/ana/.config/zenkar-pro";
  f.DataDir = "/home/ana/.local/share/zenkar-pro";
  EXPECT_EQ(StartupFoldersLogLine(f, "/home/ana/.config/zenkar-pro/cell2.ini"),
            "Data files go to /home/ana/.local/share/zenkar-pro/Userdata, settings are read from "
            "/home/ana/.config/zenkar-pro/cell2.ini (the user's folders, the program is "
            "installed)");
  f.Placement = TFolderPlacement::ProgramDir;
  f.SettingsDir = f.DataDir = "/lab/zenkar";
  EXPECT_EQ(StartupFoldersLogLine(f, "/lab/zenkar/zenkar-pro.ini"),
            "Data files go to /lab/zenkar/Userdata, settings are read from "
            "/lab/zenkar/zenkar-pro.ini (next to the program)");
  // DataDir is left from the previous case. The settings path is printed as given, even when
  // relative, as "x.ini" shows.
  f.Placement = TFolderPlacement::BaseDir;
  EXPECT_EQ(StartupFoldersLogLine(f, "x.ini"),
            "Data files go to /lab/zenkar/Userdata, settings are read from x.ini (the folder "
            "given by --base-dir)");
}

// Each test gets a fresh folder under /tmp, which TearDown removes along with everything in it.
class UserFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/zk_folders_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

// Every missing level, not just the last, must be made with mode 0700. A trailing slash is
// accepted.
TEST_F(UserFolders, MissingFoldersAreMadeForTheUserAlone) {
  const std::string target = dir_ + "/.local/share/zenkar-pro";
  ASSERT_TRUE(MakeUserFolders(target + "/"));
  for (const std::string& d : {dir_ + "/.local", dir_ + "/.local/share", target}) {
    struct stat st {};
    ASSERT_EQ(::stat(d.c_str(), &st), 0) << d;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << d;
  }
  // A folder that already exists counts as success.
  EXPECT_TRUE(MakeUserFolders(target));  // there already
  // A file in the way: no folder.
  { std::ofstream(dir_ + "/file") << "x"; }
  // A regular file, at the target or on the path to it, gives false, as does an empty path.
  EXPECT_FALSE(MakeUserFolders(dir_ + "/file"));
  EXPECT_FALSE(MakeUserFolders(dir_ + "/file/sub"));
  EXPECT_FALSE(MakeUserFolders(""));
}

TEST_F(UserFolders, ANewDataFolderIsMadeWithItsParents) {
  // umask can only be read by setting it, so it is set and restored at once. Base-directory
  // folders are then expected to get 0777 & ~mask; a mask of 022 gives 0755.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  TStartupFolders f;
  f.Placement = TFolderPlacement::BaseDir;
  f.DataDir = dir_ + "/runs/sample-42";
  // An empty optional means every folder from DataFolders was made or already there.
  EXPECT_FALSE(PrepareDataFolders(f).has_value());
  for (const std::string& d : DataFolders(f.DataDir)) {
    struct stat st {};
    ASSERT_EQ(::stat(d.c_str(), &st), 0) << d;
    EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask) << d;
  }
  EXPECT_FALSE(PrepareDataFolders(f).has_value());  // there already
  // The user's folder is the user's alone.
  f.Placement = TFolderPlacement::UserFolders;
  f.DataDir = dir_ + "/share/zenkar-pro";
  EXPECT_FALSE(PrepareDataFolders(f).has_value());
  struct stat st {};
  ASSERT_EQ(::stat(f.DataDir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(UserFolders, AFileInTheWayIsNamedWhereItStands) {
  // Each entry puts a file where one of the data folders should be: the data folder's parent,
  // Userdata, Autosave or Logs.
  for (const char* rel : {"a", "b/Userdata", "c/Userdata/Autosave", "d/Userdata/Logs"}) {
    const std::string file = dir_ + "/" + rel;
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file) << "x";
    TStartupFolders f;
    f.Placement = TFolderPlacement::BaseDir;
    // For "a" the data folder is "<dir>/a/run", so the file "a" blocks its parent. For the others
    // it is "<dir>/b", "<dir>/c" and so on, so the file blocks a folder inside it.
    f.DataDir = dir_ + "/" + std::string(rel).substr(0, 1) + (rel[1] ? "" : "/run");
    const std::optional<TFolderProblem> p = PrepareDataFolders(f);
    ASSERT_TRUE(p.has_value()) << rel;
    EXPECT_EQ(p->Folder, file);
    EXPECT_EQ(p->Reason, "a file of that name is in the way");
    // Exists is false because the blocking name is a file, not a folder.
    EXPECT_FALSE(p->Exists);
  }
}

TEST_F(UserFolders, AFolderThatCannotBeWrittenIsNamed) {
  // Root can write to a folder even with mode 0500, so no problem would be reported.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any folder";
  TStartupFolders f;
  f.Placement = TFolderPlacement::BaseDir;
  f.DataDir = dir_;
  fs::create_directories(dir_ + "/Userdata");
  // Mode 0500 leaves Userdata readable but not writable.
  ASSERT_EQ(::chmod((dir_ + "/Userdata").c_str(), 0500), 0);
  const std::optional<TFolderProblem> p = PrepareDataFolders(f);
  ::chmod((dir_ + "/Userdata").c_str(), 0700);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->Folder, dir_ + "/Userdata");
  EXPECT_EQ(p->Reason, "Permission denied");
  EXPECT_TRUE(p->Exists);
}

// The layout is looked up on disk: "share/zenkar-pro" must exist beside a folder named "bin". A
// copied bin folder has no share folder, and "prefix" is not a bin folder.
TEST_F(UserFolders, TheInstalledLayoutIsLookedUpBesideTheProgram) {
  fs::create_directories(dir_ + "/prefix/bin");
  fs::create_directories(dir_ + "/prefix/share/zenkar-pro");
  fs::create_directories(dir_ + "/copy/bin");
  EXPECT_TRUE(CurrentFolderEnvironment("", dir_ + "/prefix/bin").InstalledLayout);
  EXPECT_FALSE(CurrentFolderEnvironment("", dir_ + "/copy/bin").InstalledLayout);
  EXPECT_FALSE(CurrentFolderEnvironment("", dir_ + "/prefix").InstalledLayout);
}

// Reads the real process environment; HOME is saved first so it can be put back at the end.
TEST(StartupFolders, TheProcessEnvironmentIsReadAsItStands) {
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "/x/home", 1);
  // A folder that does not exist cannot be written, while /tmp can.
  const TFolderEnvironment env = CurrentFolderEnvironment("", "/nonexistent/bin");
  EXPECT_EQ(env.XdgConfigHome, "/x/config");
  EXPECT_EQ(env.XdgDataHome, "");
  EXPECT_EQ(env.Home, "/x/home");
  EXPECT_EQ(env.ProgramDir, "/nonexistent/bin");
  EXPECT_FALSE(env.ProgramDirWritable);
  EXPECT_TRUE(CurrentFolderEnvironment("", "/tmp").ProgramDirWritable);
  // Without $HOME the password entry's home.
  ::unsetenv("HOME");
  // With HOME unset, Home is expected to come from the password entry of the current user, which
  // must not be empty.
  EXPECT_EQ(CurrentFolderEnvironment("", "/tmp").Home, CurrentUserEntry().Home);
  EXPECT_FALSE(CurrentUserEntry().Home.empty());
  ::unsetenv("XDG_CONFIG_HOME");
  // HOME is set again only if it had a value. XDG_CONFIG_HOME is left unset.
  if (!savedHome.empty()) ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
