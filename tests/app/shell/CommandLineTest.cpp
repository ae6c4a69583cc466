// The program's options as the toolkit leaves them: values, their errors, help and version.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/CommandLine.h"

namespace {

// Builds the one application object on the first call and returns it on every later call; the
// object is never deleted, so it lasts the whole test run.
QCoreApplication& App() {
  // Static because the application keeps referring to argc and argv, which must stay valid for as
  // long as it exists.
  static int argc = 1;
  static char name[] = "zenkar-pro";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

// A program path is put in front as argv[0], so the lists in the tests hold options only; the
// version handed over is the one the version test expects to see printed.
TCommandLineResult Parse(QStringList args) {
  App();
  args.prepend(QStringLiteral("/opt/lab/zenkar-pro"));
  return ParseCommandLine(args, QStringLiteral("0.1"));
}

TEST(CommandLine, TakesEveryOptionWithItsValue) {
  const TCommandLineResult r =
      Parse({"--base-dir", "/data/cell", "--simulate-bypass", "--sim-speed", "2.5", "--sim-volume",
             "3", "--headless", "--cycles", "7", "--screenshot", "/tmp/s.png"});
  ASSERT_EQ(r.Outcome, TCommandLineOutcome::Run) << r.Text;
  const TCommandLine& o = r.Options;
  EXPECT_EQ(o.BaseDir, "/data/cell");
  // Only --simulate-bypass was given, yet Simulate is set as well.
  EXPECT_TRUE(o.Simulate);
  EXPECT_TRUE(o.SimulateBypass);
  EXPECT_EQ(o.SimSpeed, 2.5);
  EXPECT_EQ(o.SimVolume, 3.0);
  EXPECT_TRUE(o.Headless);
  EXPECT_EQ(o.Cycles, 7);
  EXPECT_EQ(o.Screenshot, "/tmp/s.png");
  // With no options every value keeps its default: no simulation, speed and time scale 1, Cycles
  // 0, and empty Metrics and Program.
  const TCommandLineResult none = Parse({});
  ASSERT_EQ(none.Outcome, TCommandLineOutcome::Run);
  EXPECT_FALSE(none.Options.Simulate);
  EXPECT_EQ(none.Options.SimSpeed, 1.0);
  EXPECT_EQ(none.Options.SimTimeScale, 1.0);
  // --sim-time-scale is taken only together with --simulate or --simulate-bypass; given alone it
  // is an error, as the next test shows.
  EXPECT_EQ(Parse({"--simulate", "--sim-time-scale", "170"}).Options.SimTimeScale, 170.0);
  EXPECT_EQ(none.Options.Cycles, 0);
  EXPECT_EQ(none.Options.Metrics, "");
  EXPECT_EQ(Parse({"--metrics", ":9464"}).Options.Metrics, ":9464");
  EXPECT_FALSE(none.Options.SimSample);
  EXPECT_TRUE(none.Options.Program.empty());
  // Giving any sample parameter switches SimSample on without --sim-sample; parameters that are
  // not given stay at 0.
  const TCommandLine sample =
      Parse({"--sim-sample-tau", "30", "--sim-leak", "1e-7", "--program", "/lab/steps.txt"})
          .Options;
  EXPECT_TRUE(sample.SimSample);  // a sample's parameter puts the sample in
  EXPECT_EQ(sample.SimSampleTau, 30.0);
  EXPECT_EQ(sample.SimSampleCapacity, 0.0);  // the bench's default
  EXPECT_EQ(sample.SimLeak, 1e-7);
  EXPECT_EQ(sample.Program, "/lab/steps.txt");
  EXPECT_TRUE(Parse({"--sim-sample"}).Options.SimSample);
  const TCommandLine mass =
      Parse({"--sim-sample-mass", "1", "--sim-sample-molar-mass", "200"}).Options;
  EXPECT_TRUE(mass.SimSample);
  EXPECT_EQ(mass.SimSampleMass, 1.0);
  EXPECT_EQ(mass.SimSampleMolarMass, 200.0);
  // --calibrate is accepted only with both --headless and --program; without --headless it is an
  // error.
  EXPECT_TRUE(Parse({"--headless", "--program", "b.txt", "--calibrate"}).Options.Calibrate);
}

// Every error comes back as Outcome Error, with the problem on one line and a pointer to --help on
// the next.
TEST(CommandLine, ErrorsNameTheProblemAndPointToTheHelp) {
  struct Case {
    QStringList args;
    std::string message;
  };
  for (const Case& c : {
           // A word after one dash is read as a run of one-letter options, so '-platform' is
           // reported letter by letter; a word that is no option at all, such as 'stray', is
           // refused too.
           Case{{"--bogus"}, "zenkar-pro: Unknown option 'bogus'."},
           Case{{"-platform", "offscreen"}, "zenkar-pro: Unknown options: p, l, a, t, f, o, r, m."},
           Case{{"--base-dir"}, "zenkar-pro: Missing value after '--base-dir'."},
           Case{{"stray"}, "zenkar-pro: unexpected argument 'stray'."},
           Case{{"--sim-speed", "0"}, "zenkar-pro: --sim-speed needs a positive number, not '0'."},
           Case{{"--sim-volume", "x"},
                "zenkar-pro: --sim-volume needs a positive number, not 'x'."},
           Case{{"--sim-time-scale", "170"},
                "zenkar-pro: --sim-time-scale is for simulated runs only (with --simulate or "
                "--simulate-bypass)."},
           Case{{"--simulate", "--sim-time-scale", "-2"},
                "zenkar-pro: --sim-time-scale needs a positive number, not '-2'."},
           Case{{"--sim-sample-capacity", "-1"},
                "zenkar-pro: --sim-sample-capacity needs a positive number, not '-1'."},
           Case{{"--program", "b.txt", "--calibrate"},
                "zenkar-pro: --calibrate fits the cell to a blank program: it needs --headless "
                "and --program FILE."},
           Case{{"--sim-sample-molar-mass", "0"},
                "zenkar-pro: --sim-sample-molar-mass needs a positive number, not '0'."},
           Case{{"--cycles", "0"},
                "zenkar-pro: --cycles needs a whole number of 1 or more, not '0'."},
           Case{{"--metrics", "lab:9464"},
                "zenkar-pro: --metrics: 'lab:9464': the host must be an IP address of this "
                "computer (or localhost)."},
           Case{{"--export-csv", "o.csv"},
                "zenkar-pro: --export-csv needs the data files to export: --open PATH..."},
           Case{{"--open", "a.txt", "--simulate"},
                "zenkar-pro: --open reviews data files without instruments: it takes no "
                "--simulate, --simulate-bypass or --cycles."},
       }) {
    // The expected message is printed with a wrong outcome, so the failing case can be told apart.
    const TCommandLineResult r = Parse(c.args);
    EXPECT_EQ(r.Outcome, TCommandLineOutcome::Error) << c.message;
    EXPECT_EQ(r.Text, c.message + "\nTry 'zenkar-pro --help' for the options.\n");
  }
}

// A furnace parameter alone switches the furnace on, as a sample parameter does; when they are
// left out, ramp and start stay 0.
TEST(CommandLine, SimulatedFurnaceOptions) {
  EXPECT_FALSE(Parse({}).Options.SimFurnace);
  const TCommandLine plain = Parse({"--simulate", "--sim-furnace"}).Options;
  EXPECT_TRUE(plain.SimFurnace);
  EXPECT_EQ(plain.SimFurnaceRamp, 0.0);  // the bench's defaults
  EXPECT_EQ(plain.SimFurnaceStart, 0.0);
  const TCommandLine set = Parse({"--sim-furnace-ramp", "5", "--sim-furnace-start", "25"}).Options;
  EXPECT_TRUE(set.SimFurnace);  // a furnace parameter puts the furnace in
  EXPECT_EQ(set.SimFurnaceRamp, 5.0);
  EXPECT_EQ(set.SimFurnaceStart, 25.0);
  // A negative start is refused with the same wording as the other positive-number options.
  EXPECT_EQ(Parse({"--sim-furnace-start", "-20"}).Text,
            "zenkar-pro: --sim-furnace-start needs a positive number, not '-20'.\n"
            "Try 'zenkar-pro --help' for the options.\n");
}

// --open takes the paths after it as well; --export-csv is found before the toolkit starts.
TEST(CommandLine, OpenTakesSeveralPaths) {
  // --open keeps collecting paths after another option and its value: '/d/b.txt' comes after
  // '--export-csv /tmp/o.csv' and still lands in Open, in order.
  const TCommandLineResult r =
      Parse({"--open", "/d/a.txt", "/d/Autosave", "--export-csv", "/tmp/o.csv", "/d/b.txt"});
  ASSERT_EQ(r.Outcome, TCommandLineOutcome::Run) << r.Text;
  EXPECT_EQ(r.Options.Open, (std::vector<std::string>{"/d/a.txt", "/d/Autosave", "/d/b.txt"}));
  EXPECT_EQ(r.Options.ExportCsv, "/tmp/o.csv");
  // ExportRequested reads the raw argv: the bare option and the '--export-csv=' form both count, a
  // longer word that only starts with it does not, and nothing after '--' is looked at.
  char p[] = "zenkar-pro", e[] = "--export-csv", eq[] = "--export-csv=o.csv", d[] = "--",
       x[] = "--export-csvx";
  char* plain[] = {p, e};
  char* withValue[] = {p, eq};
  char* afterDash[] = {p, d, e};
  char* other[] = {p, x};
  EXPECT_TRUE(ExportRequested(2, plain));
  EXPECT_TRUE(ExportRequested(2, withValue));
  EXPECT_FALSE(ExportRequested(3, afterDash));
  EXPECT_FALSE(ExportRequested(2, other));
}

// --help wins even after an unknown option that would otherwise be an error; its text lists
// --cycles with its <N> placeholder.
TEST(CommandLine, HelpAndVersionWinOverEverythingElse) {
  TCommandLineResult r = Parse({"--bogus", "--help"});
  EXPECT_EQ(r.Outcome, TCommandLineOutcome::Help);
  EXPECT_NE(r.Text.find("--cycles <N>"), std::string::npos) << r.Text;
  // -v is the short form of the version request; the reply is the program name and the version
  // handed to ParseCommandLine.
  r = Parse({"-v"});
  EXPECT_EQ(r.Outcome, TCommandLineOutcome::Version);
  EXPECT_EQ(r.Text, "zenkar-pro 0.1\n");
}

// HeadlessRequested and InformationRequested scan the raw argv and stop at '--', so '--headless'
// and '--version' after it are ignored; -h counts as an information request, --headless does not.
TEST(CommandLine, RawLineIsSearchedOnlyUpToADoubleDash) {
  char p[] = "zenkar-pro", h[] = "--headless", d[] = "--", v[] = "--version", b[] = "-h";
  char* withHeadless[] = {p, h};
  char* afterDash[] = {p, d, h, v};
  char* shortHelp[] = {p, b};
  EXPECT_TRUE(HeadlessRequested(2, withHeadless));
  EXPECT_FALSE(HeadlessRequested(4, afterDash));
  EXPECT_FALSE(InformationRequested(4, afterDash));
  EXPECT_TRUE(InformationRequested(2, shortHelp));
  EXPECT_FALSE(InformationRequested(2, withHeadless));
}

// Without a window system the toolkit aborts, so the program checks for one first.
TEST(CommandLine, AWindowSystemIsNamedByTheEnvironmentOrTheToolkitsOptions) {
  // WindowSystemNamed takes argc and argv plus three environment values; null and empty values
  // both count as unset, and any non-empty one names a window system.
  char p[] = "zenkar-pro", sim[] = "--simulate", plat[] = "-platform", off[] = "offscreen",
       plat2[] = "--platform", disp[] = "-display", x[] = ":1", d[] = "--";
  char* plain[] = {p, sim};
  char* platform[] = {p, plat, off};
  char* platformLong[] = {p, plat2, off};
  char* display[] = {p, disp, x};
  char* afterDash[] = {p, d, plat, off};
  EXPECT_FALSE(WindowSystemNamed(2, plain, nullptr, nullptr, nullptr));
  EXPECT_FALSE(WindowSystemNamed(2, plain, "", "", ""));
  EXPECT_TRUE(WindowSystemNamed(2, plain, "offscreen", nullptr, nullptr));
  EXPECT_TRUE(WindowSystemNamed(2, plain, nullptr, ":0", nullptr));
  EXPECT_TRUE(WindowSystemNamed(2, plain, nullptr, nullptr, "wayland-0"));
  // With no environment values, a platform option with one or two dashes, or -display with its
  // value, in argv names one too, unless it comes after '--'.
  EXPECT_TRUE(WindowSystemNamed(3, platform, nullptr, nullptr, nullptr));
  EXPECT_TRUE(WindowSystemNamed(3, platformLong, nullptr, nullptr, nullptr));
  EXPECT_TRUE(WindowSystemNamed(3, display, nullptr, nullptr, nullptr));
  EXPECT_FALSE(WindowSystemNamed(4, afterDash, nullptr, nullptr, nullptr));
  // The message names the program passed in rather than a fixed name, and suggests both ways round
  // the missing display.
  EXPECT_EQ(NoDisplayMessage("cell2"),
            "cell2: no display to open the window on (DISPLAY is not set).\n"
            "Run it with --headless to run without a window, or name a platform for the toolkit, "
            "e.g. -platform offscreen.\n");
}

}  // namespace

namespace {

// The options of the picture script: left out of the help, --set and --screenshot-part
// repeatable, each part with the file it goes to.
TEST(CommandLine, PreparedViewsForPictures) {
  // --set and --screenshot-part may repeat and keep their order; each part splits at its first
  // '=', so the file '/tmp/a=b.png' keeps its own '='.
  const TCommandLineResult r =
      Parse({"--page", "Graph setting", "--set", "CheckBoxRateOfChange", "--set",
             "RtDoubleEditPumpAxisSlit=5", "--screenshot-part", "PageControl1=/tmp/p.png",
             "--screenshot-part", "MemoLog=/tmp/a=b.png"});
  ASSERT_EQ(r.Outcome, TCommandLineOutcome::Run) << r.Text;
  EXPECT_EQ(r.Options.Page, "Graph setting");
  EXPECT_EQ(r.Options.Settings,
            (std::vector<std::string>{"CheckBoxRateOfChange", "RtDoubleEditPumpAxisSlit=5"}));
  ASSERT_EQ(r.Options.PartShots.size(), 2u);
  EXPECT_EQ(r.Options.PartShots[0].Part, "PageControl1");
  EXPECT_EQ(r.Options.PartShots[0].File, "/tmp/p.png");
  EXPECT_EQ(r.Options.PartShots[1].Part, "MemoLog");
  EXPECT_EQ(r.Options.PartShots[1].File, "/tmp/a=b.png");
  // A part without '=', with an empty name or with an empty file is refused; only the first line
  // is compared, since the help hint follows it.
  for (const char* bad : {"MemoLog", "=x.png", "MemoLog="}) {
    const TCommandLineResult e = Parse({"--screenshot-part", bad});
    EXPECT_EQ(e.Outcome, TCommandLineOutcome::Error) << bad;
    EXPECT_EQ(e.Text.substr(0, e.Text.find('\n')),
              std::string("zenkar-pro: --screenshot-part needs NAME=FILE, not '") + bad + "'.");
  }
  // These options work but are kept out of the help, while --screenshot is listed.
  const std::string help = Parse({"--help"}).Text;
  for (const char* hidden : {"--page", "--set", "--screenshot-part"})
    EXPECT_EQ(help.find(hidden), std::string::npos) << hidden;
  EXPECT_NE(help.find("--screenshot <FILE>"), std::string::npos);
}

}  // namespace
