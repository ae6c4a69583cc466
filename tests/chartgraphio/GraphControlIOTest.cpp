// The graph control and its legend in every form: the graph's own settings (title, colours,
// grid, frame, gradients, zoom options, smoothing, primary axes) and the legend's, read into a
// fresh form whose legend and series are missing; the graph is released after reading.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDomDocument>
#include <QTemporaryDir>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "app/GraphBindings.h"
#include "chart/graph/RtGraph2D.h"
#include "chart/io/RtIOErrors.h"
#include "chart/io/RtPaths.h"
#include "chart/io/RtStream.h"
#include "chart/io/RtText.h"
#include "chart/legend/RtLegend.h"
#include "chart/series/RtFunctionSeries.h"
#include "platform/IniFile.h"
#include "tests/chartpersist/MainWindowCharts.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/Mutations.h"

namespace {

// The four storage forms the parametrised tests run over. FormName indexes its name array by the
// integer value of the enum, so this order must stay Binary 0, Xml 1, Ini 2, File 3.
enum class TForm { Binary, Xml, Ini, File };

// A form with one graph: two axes, a point series on two vectors, a legend.
struct TForm1 {
  // The writing form and the reading form both run this constructor, so both hold a graph, two
  // axes and two vectors under the same object names. Only Design adds the series and the legend,
  // which is why a reading form starts without them.
  TForm1() {
    Form.setObjectName(QStringLiteral("FormIO"));
    RtRegisterForm(&Form);
    Graph->setObjectName(QStringLiteral("RtGraph2D1"));
    // The first pair spells out its type so that the braced pairs after it convert to the same
    // std::pair<QObject*, const char*>.
    for (auto [o, name] : {std::pair<QObject*, const char*>{X, "XAxis1"},
                           {Y, "YAxis1"},
                           {XData, "RtDoubleVectorX"},
                           {YData, "RtDoubleVectorY"}})
      o->setObjectName(QString::fromLatin1(name));
    X->SetGraph(Graph);
    Y->SetGraph(Graph);
    // Only the Y axis is moved to the left; X keeps its default position.
    Y->SetPosition(TRtAxisPosition::Left);
    // The primary axes are part of the graph settings the tests compare; PrimaryXAxis and
    // PrimaryYAxis appear in the name tables below.
    Graph->SetPrimaryXAxis(X);
    Graph->SetPrimaryYAxis(Y);
  }
  // The body runs before the members are destroyed, so the form is unregistered while its children
  // still exist; the QWidget destructor then deletes them.
  ~TForm1() { RtUnregisterRoot(&Form); }

  // What the writer sets apart from the defaults.
  void Design() {
    // The series and legend are parented to Form, so Form deletes them. A reading form never calls
    // Design, so the read itself has to create both.
    auto* s = new TRtPointSeries(&Form);
    s->setObjectName(QStringLiteral("RtPointSeries1"));
    s->SetXAxis(X);
    s->SetYAxis(Y);
    s->SetXData(XData);
    s->SetYData(YData);
    // Ten points with y = x squared, from (0,0) to (9,81). The read test expects Count() of 10 on
    // the recreated series.
    for (int k = 0; k < 10; ++k) {
      XData->Add(k);
      YData->Add(k * k);
    }
    Graph->SetBackColor(0xFFFFFFF0);
    // The caption holds a carriage return, so each form has to carry a control character through
    // and give it back unchanged.
    Graph->SetCaption(QStringLiteral("Pump\rcurrent"));
    Graph->SetCaptionVisible(true);
    Graph->SetCaptionAlignment(RtDraw::TAlignment::taRightJustify);
    // A fractional value, 3.5, so the comparison also covers a float that is not a whole number.
    Graph->SetCaptionDistanceBefore(3.5f);
    Graph->CaptionFont()->SetSize(14);
    Graph->SetSmoothingMode(TRtSmoothingMode::AntiAlias);
    Graph->SetDataAreaColor(0x20FF0000);
    Graph->DataAreaFrame()->SetVisible(true);
    Graph->DataAreaFrame()->SetWidth(2);
    Graph->MajorGridHorizontal()->SetVisible(true);
    Graph->MinorGridVertical()->SetColor(0xFF0000FF);
    Graph->BackgroundGradient()->SetVisible(true);
    Graph->DataAreaGradient()->SetLinearAngle(30);
    Graph->SetDistanceBorderAxisTop(4);
    Graph->SetZeroOrigin(true);
    Graph->Zoom()->SetOptimizeSeries(true);
    Graph->Zoom()->SetBufferType(TRtZoomSettings::TRtZoomBufferType::AsCircularBuffer);
    auto* l = new TRtLegend(&Form);
    l->setObjectName(QStringLiteral("Legend1"));
    l->SetGraphComponent(Graph);
    l->SetPosition(TRtLegendPosition::RightTopOfAxis);
    l->SetRows(2);
    l->SetItemWidth(40);
    l->SetBackColor(0x00FFFFFF);
    l->SetDropShadow(true);
    // The order list names the series by its object name, so it matches the name given to the
    // series above.
    l->SetItemsOrderList({QStringLiteral("RtPointSeries1")});
    l->Frame()->SetColor(0xFF646464);
    l->Font()->SetSize(9);
    l->SetCaption(QStringLiteral("Legend"));
    l->SetDistanceToBorder(6);
  }

  // The legend is looked up by name each time and not stored. A reading form has no legend until
  // reading creates one, so this returns nullptr before that.
  TRtLegend* Legend() const { return Form.findChild<TRtLegend*>(QStringLiteral("Legend1")); }

  // The graph is a widget: the form is one too.
  QWidget Form;
  // Members are initialised in declaration order, so Form is constructed before these children are
  // given it as parent. Moving Form below them would parent them to a widget that does not exist
  // yet.
  TRtGraph2D* Graph = new TRtGraph2D(&Form);
  TRtAxis* X = new TRtAxis(&Form);
  TRtAxis* Y = new TRtAxis(&Form);
  TRtDoubleVector* XData = new TRtDoubleVector(&Form);
  TRtDoubleVector* YData = new TRtDoubleVector(&Form);
};

// One image carries everything a form wrote. The writer can then be destroyed before Read takes
// the same image into a fresh form. The temporary directory, and so the File form's files, lasts
// as long as the image.
struct TImage {
  QByteArray Bytes;
  QString Xml;
  TIniFile Ini;
  QTemporaryDir Dir;
};

// The graphs one after the other in one stream, XML document or INI file (sections "Graph0",
// ...), or in a file each.
void Write(const std::vector<const TRtGraph2D*>& Graphs, TForm Form, TImage& Out) {
  // The QBuffer writes straight into Out.Bytes. Buffer and writer are made for every form, but
  // only the Binary branch writes through them.
  QBuffer b(&Out.Bytes);
  b.open(QIODevice::WriteOnly);
  TRtStreamWriter w(b);
  QDomDocument doc(QStringLiteral("chart"));
  // For the XML form each graph is written below this root, and Read walks its children in order,
  // so graph k must be the k-th child element.
  QDomElement root = doc.appendChild(doc.createElement(QStringLiteral("Chart"))).toElement();
  for (std::size_t k = 0; k < Graphs.size(); ++k) {
    const QString name = QStringLiteral("Graph%1").arg(k);
    if (Form == TForm::Binary) Graphs[k]->WriteTo(w, true);
    // File form: one file per graph, named Graph0, Graph1 and so on, inside the image's temporary
    // directory.
    if (Form == TForm::File) Graphs[k]->WriteTo(Out.Dir.filePath(name), true);
    if (Form == TForm::Xml) Graphs[k]->WriteTo(root, true);
    if (Form == TForm::Ini) Graphs[k]->WriteTo(Out.Ini, name, true);
  }
  // The document is serialised for every form; for the forms other than XML it holds only the
  // empty root.
  Out.Xml = doc.toString();
}

// Graphs must come in the order they were written. Binary reads one stream in sequence, and the
// other forms find graph k by the name Graph<k> or by its child position.
void Read(const std::vector<TRtGraph2D*>& Graphs, TForm Form, const TImage& In) {
  QBuffer b;
  b.setData(In.Bytes);
  b.open(QIODevice::ReadOnly);
  TRtStreamReader r(b);
  QDomDocument doc;
  doc.setContent(In.Xml);
  QDomElement e = doc.documentElement().firstChildElement();
  for (std::size_t k = 0; k < Graphs.size(); ++k) {
    const QString name = QStringLiteral("Graph%1").arg(k);
    if (Form == TForm::Binary) Graphs[k]->ReadFrom(r);
    if (Form == TForm::File) Graphs[k]->ReadFrom(In.Dir.filePath(name));
    if (Form == TForm::Xml) Graphs[k]->ReadFrom(e);
    if (Form == TForm::Ini) Graphs[k]->ReadFrom(In.Ini, name);
    // The element is advanced in every form; only the XML branch uses it.
    e = e.nextSiblingElement();
  }
}

// Every setting of the object and of its style objects and zoom settings (not those the object
// works out itself).
TSnapshot WithParts(const QObject* Object) {
  // Parts are found through Qt properties with these names. A name the object has no QObject
  // property for yields a null pointer and is skipped, so one list serves both the graph and the
  // legend. Keys get the part's prefix, for example "MajorGridHorizontal.Visible".
  TSnapshot s = Settings(Object);
  for (const char* n : {"CaptionFont", "DataAreaFrame", "MajorGridHorizontal", "MajorGridVertical",
                        "MinorGridHorizontal", "MinorGridVertical", "BackgroundGradient",
                        "DataAreaGradient", "Zoom", "Frame", "Font"})
    if (const QObject* p = Object->property(n).value<QObject*>())
      SnapshotInto(p, std::string(n) + ".", s);
  return s;
}

// Instantiated below over all four forms, with FormName giving each instance its name.
class GraphControlIO : public ::testing::TestWithParam<TForm> {};

// The writing form is destroyed before the reading form is built, so nothing the reader ends up
// with can come from objects still alive in the writer.
TEST_P(GraphControlIO, GraphAndLegendSettingsComeBack) {
  TImage image;
  TSnapshot graph, legend;
  {
    TForm1 a;
    a.Design();
    Write({a.Graph}, GetParam(), image);
    graph = WithParts(a.Graph);
    legend = WithParts(a.Legend());
  }
  // These checks confirm that Design's values reach the snapshot keys, so the equality checks
  // below cannot pass on two empty snapshots. std::to_string prints 0xFF646464u as 4284769380.
  EXPECT_EQ(graph["MajorGridHorizontal.Visible"], "true");
  EXPECT_EQ(graph["Zoom.OptimizeSeries"], "true");
  EXPECT_EQ(legend["Frame.Color"], std::to_string(0xFF646464u));
  TForm1 b;
  Read({b.Graph}, GetParam(), image);
  // Both flags are false after the read, so reading has ended any update or loading state it
  // began.
  EXPECT_FALSE(b.Graph->Updating());
  EXPECT_FALSE(b.Graph->Loading());
  ASSERT_NE(b.Legend(), nullptr);
  ASSERT_EQ(b.Graph->RelatedLegends().size(), 1u);
  // The legend recorded in the graph must be the very object that findChild finds by its name.
  EXPECT_EQ(b.Graph->RelatedLegends()[0]->LegendObject(), b.Legend());
  EXPECT_EQ(WithParts(b.Graph), graph);
  EXPECT_EQ(WithParts(b.Legend()), legend);
  ASSERT_EQ(b.Graph->RelatedSeries().size(), 1u);
  EXPECT_EQ(b.Graph->RelatedSeries()[0]->Count(), 10);
}

// Indexes by the enum's integer value; the array must follow the order of TForm.
std::string FormName(const ::testing::TestParamInfo<TForm>& Info) {
  const char* names[] = {"Binary", "Xml", "Ini", "File"};
  return names[int(Info.param)];
}

INSTANTIATE_TEST_SUITE_P(Forms, GraphControlIO,
                         ::testing::Values(TForm::Binary, TForm::Xml, TForm::Ini, TForm::File),
                         FormName);

// Start keys written the other way round from the reader's (zoom by shift + left, pan by left)
// are applied as a pair; the settings after them are read too, and undoing the read puts the
// reader's keys back.
TEST_P(GraphControlIO, SwappedZoomAndPanKeysAreReadTogether) {
  TImage image;
  TSnapshot graph;
  {
    TForm1 a;
    a.Design();
    // The defaults are zoom on ssLeft and panning on ssShift | ssLeft, which is what Undo restores
    // below. Setting zoom to shift + left first would equal the current panning keys and be
    // refused. So panning is first moved out of the way to ssRight, then zoom is set, then
    // panning.
    TRtZoomSettings* z = a.Graph->Zoom();
    z->SetStartPanning(ssRight);
    z->SetStartZoom(ssShift | ssLeft);
    z->SetStartPanning(ssLeft);
    Write({a.Graph}, GetParam(), image);
    graph = WithParts(a.Graph);
  }
  TForm1 b;
  // The stack is attached before the read, so the read's changes are recorded on it.
  TRtUndoStack undo(&b.Form);
  b.Graph->SetUndoStack(&undo);
  // The written zoom keys equal the reader's current panning keys. They can only be taken if zoom
  // and panning are applied as a pair, which is what the two checks below confirm.
  Read({b.Graph}, GetParam(), image);
  EXPECT_EQ(b.Graph->Zoom()->StartZoom(), ssShift | ssLeft);
  EXPECT_EQ(b.Graph->Zoom()->StartPanning(), ssLeft);
  EXPECT_EQ(WithParts(b.Graph), graph);
  // A single Undo brings both keys back to the reader's defaults.
  undo.Undo();
  EXPECT_EQ(b.Graph->Zoom()->StartZoom(), ssLeft);
  EXPECT_EQ(b.Graph->Zoom()->StartPanning(), ssShift | ssLeft);
}

// Equal keys are refused as a pair: the reader's keys stay, with the error the setters give.
TEST(GraphControlIOKeys, EqualZoomAndPanKeysAreRefused) {
  TImage image;
  {
    TForm1 a;
    // No Design here, so the written zoom keys are the default ssLeft.
    Write({a.Graph}, TForm::Ini, image);
  }
  // The written panning key is overwritten with the integer value of ssLeft. It now equals the
  // written zoom keys, and the pair must be refused.
  image.Ini.WriteString("Graph0", "Zoom.StartPanning", std::to_string(ssLeft));
  TForm1 b;
  EXPECT_EQ(ErrorOf([&] { Read({b.Graph}, TForm::Ini, image); }),
            "Zooming and panning not allowed to start with same parameters");
  // After the refusal both keys keep the reader's defaults, and the graph has not been left
  // updating.
  EXPECT_EQ(b.Graph->Zoom()->StartZoom(), ssLeft);
  EXPECT_EQ(b.Graph->Zoom()->StartPanning(), ssShift | ssLeft);
  EXPECT_FALSE(b.Graph->Updating());
}

// ---- the names of the text forms ---------------------------------------------------------------

const std::vector<const char*> kLine = {"Visible", "Color", "Width", "DashStyle"};
const std::vector<const char*> kGradient = {"Visible",      "Style",         "FirstColor",
                                            "MiddleColor",  "LastColor",     "LinearAngle",
                                            "LinearCenter", "RadialCenterX", "RadialCenterY"};

// For XML, Path is split on "/" and followed element by element. For INI it is joined to each key
// with no separator, so INI prefixes carry their own trailing dot.
struct TNames {
  const char* Path;  // element below the object's, "/" between levels; INI: the key prefix
  std::vector<const char*> Names;
};

// The graph's elements and attributes, then its legend's, as the file format has them.
const TNames kGraphXml[] = {
    {"", {"Name"}},
    {"Vectors", {"Count"}},
    {"Axes", {"Count"}},
    {"RelatedSeries", {"Count"}},
    {"RelatedLegends", {"Count"}},
    {"Markers", {"Count"}},
    {"Properties",
     {"BackColor", "DataAreaColor", "ZeroOrigin", "PrimaryXAxis", "PrimaryYAxis",
      "DistanceBorderAxisTop", "DistanceBorderAxisBottom", "DistanceBorderAxisLeft",
      "DistanceBorderAxisRight"}},
    {"Caption", {"Text"}},
    {"Caption/Properties", {"Visible", "Alignment", "Color", "DistanceBefore", "DistanceAfter"}},
    {"Caption/Font", {"Name", "Size", "Style", "DrawEffects", "RenderingHint", "FillColor"}},
    {"Zoom",
     {"Auto", "BufferType", "OptimizeSeries", "BackOnClickBeside", "BackOnRightBottomLeftTopFrame",
      "ResetOnDoubleClickBeside", "ResetOnRightBottomLeftTopFrame", "HScrollbarVisible",
      "VScrollbarVisible", "StartZoom", "StartPanning"}},
    {"Grid/MajorGridHorizontal", kLine},
    {"Grid/MajorGridVertical", kLine},
    {"Grid/MinorGridHorizontal", kLine},
    {"Grid/MinorGridVertical", kLine},
    {"BackgroundGradient", kGradient},
    {"DataAreaGradient", kGradient},
    {"DataAreaFrame", kLine},
};
// The "ItemsOrderList/Item" entry has no attributes, so only the existence of the element is
// checked.
const TNames kLegendXml[] = {
    {"", {"Name"}},
    {"Properties",
     {"Parent", "Visible", "Graph", "Position", "Top", "Left", "AutoSize", "Width", "Height",
      "ItemHeight", "ItemWidth", "ForeColor", "BackColor", "DropShadow", "LegendCaptionColorFrom",
      "ItemsOrder", "Rows", "Columns"}},
    {"ItemsOrderList", {"Count"}},
    {"ItemsOrderList/Item", {}},
    {"Frame", kLine},
    {"Distances", {"CornerRounding", "ItemCaption", "BetweenLines", "BetweenColumns", "ToBorder"}},
    {"Caption", {"Text", "Alignment", "Color", "DistanceBefore", "DistanceAfter"}},
    {"Gradient", kGradient},
};
// Keys are checked only for presence, by joining the prefix to the key: "Zoom." + "Auto" gives
// "Zoom.Auto".
const TNames kGraphIni[] = {
    {"",
     {"Name", "Vectors.Count", "Axes.Count", "RelatedSeries.Count", "RelatedLegends.Count",
      "Markers.Count", "BackColor", "DataAreaColor", "ZeroOrigin", "PrimaryXAxis", "PrimaryYAxis",
      "DistanceBorderAxisTop", "DistanceBorderAxisRight"}},
    {"Caption.", {"Text", "Visible", "Alignment", "Color", "DistanceBefore", "DistanceAfter"}},
    {"Zoom.",
     {"Auto", "BufferType", "OptimizeSeries", "BackOnClickBeside", "ResetOnDoubleClickBeside",
      "HScrollbarVisible", "VScrollbarVisible", "StartZoom", "StartPanning"}},
    {"Grid.MajorGridHorizontal.", kLine},
    {"Grid.MinorGridVertical.", kLine},
    {"BackgroundGradient.", kGradient},
    {"DataAreaGradient.", kGradient},
    {"DataAreaFrame.", kLine},
};
// "Item(0)" is the single entry of the order list that Design sets.
const TNames kLegendIni[] = {
    {"",
     {"Type", "Name", "Visible", "Graph", "Position", "Top", "Left", "AutoSize", "ItemHeight",
      "ItemWidth", "ForeColor", "BackColor", "DropShadow", "LegendCaptionColorFrom", "ItemsOrder",
      "Rows", "Columns"}},
    {"ItemsOrderList.", {"Count", "Item(0)"}},
    {"Frame.", kLine},
    {"Distances.", {"CornerRounding", "ItemCaption", "BetweenLines", "BetweenColumns", "ToBorder"}},
    {"Caption.", {"Text", "Alignment", "Color", "DistanceBefore", "DistanceAfter"}},
    {"Gradient.", kGradient},
};

// Follows Path by taking the first child element with each step's name; an empty Path leaves e at
// Object. The ASSERTs inside this void helper end only the helper, and the test records the
// failure.
void ExpectXmlNames(QDomElement Object, std::span<const TNames> Want) {
  ASSERT_FALSE(Object.isNull());
  for (const TNames& n : Want) {
    QDomElement e = Object;
    for (const QString& step : QString::fromLatin1(n.Path).split('/', Qt::SkipEmptyParts))
      e = e.firstChildElement(step);
    ASSERT_FALSE(e.isNull()) << n.Path;
    for (const char* a : n.Names)
      EXPECT_TRUE(e.hasAttribute(QString::fromLatin1(a))) << n.Path << " " << a;
  }
}

// Each key is the prefix plus the name, so "Caption." and "Text" give "Caption.Text" in the given
// section.
void ExpectIniKeys(const TIniFile& Ini, const std::string& Section, std::span<const TNames> Want) {
  for (const TNames& n : Want)
    for (const char* k : n.Names)
      EXPECT_TRUE(Ini.ValueExists(Section, n.Path + std::string(k))) << Section << " " << k;
}

TEST(GraphControlNames, XmlElementsAndIniKeysOfTheGraphAndItsLegend) {
  TForm1 a;
  // Design is needed so that the legend and its parts exist and get written.
  a.Design();
  TImage xml, ini;
  Write({a.Graph}, TForm::Xml, xml);
  Write({a.Graph}, TForm::Ini, ini);
  QDomDocument doc;
  ASSERT_TRUE(doc.setContent(xml.Xml));
  // The graph's element is a child of the root named after its class, and its legend sits below
  // RelatedLegends.
  const QDomElement graph = doc.documentElement().firstChildElement(QStringLiteral("TRtGraph2D"));
  ExpectXmlNames(graph, kGraphXml);
  ExpectXmlNames(graph.firstChildElement(QStringLiteral("RelatedLegends"))
                     .firstChildElement(QStringLiteral("TRtLegend")),
                 kLegendXml);
  ExpectIniKeys(ini.Ini, "Graph0", kGraphIni);
  // The legend has its own section, named after the graph's section and its index among the
  // related legends.
  ExpectIniKeys(ini.Ini, "Graph0.RelatedLegends(0)", kLegendIni);
}

// A stream cut short in the graph's own settings raises; the graph is released all the same.
TEST(GraphControlIOCut, TruncatedStreamReleasesTheGraph) {
  TImage image;
  {
    TForm1 a;
    a.Design();
    Write({a.Graph}, TForm::Binary, image);
  }
  TForm1 b;
  // The last 20 bytes are dropped. The read must then raise ERtStreamError, and both flags must be
  // cleared anyway.
  image.Bytes.chop(20);
  EXPECT_THROW(Read({b.Graph}, TForm::Binary, image), ERtStreamError);
  EXPECT_FALSE(b.Graph->Updating());
  EXPECT_FALSE(b.Graph->Loading());
  // The legend was created by the read before it failed.
  EXPECT_NE(b.Legend(), nullptr);
}

// ---- both graphs of the main window -------------------------------------------------------------

// The window's chart objects as the application builds them.
struct TAppCharts {
  // The test creates and names the vectors itself; BuildGraphObjects then builds the rest of the
  // window's chart objects onto the two graphs and returns them in O.
  TAppCharts() {
    Form.setObjectName(QStringLiteral("FormZenkar2"));
    RtRegisterForm(&Form);
    for (auto [v, name] : {std::pair{&V.Time, "RtDoubleVectorTime"},
                           {&V.Seconds, "RtDoubleVectorSeconds"},
                           {&V.SensorVoltage, "RtDoubleVectorSensorVoltage"},
                           {&V.PumpVoltage, "RtDoubleVectorPumpVoltage"},
                           {&V.PumpCurrent, "RtDoubleVectorPumpCurrent"},
                           {&V.Temperature, "RtDoubleVectorTemperature"},
                           {&V.Setpoint, "RtDoubleVectorSetpoint"}}) {
      *v = new TRtDoubleVector(&Form);
      (*v)->setObjectName(QString::fromLatin1(name));
    }
    O = BuildGraphObjects(&Form, Pump, Sensor, V);
  }
  ~TAppCharts() { RtUnregisterRoot(&Form); }

  // Every setting of every chart object, and every vector's values and outliers.
  std::vector<TSnapshot> All() const {
    std::vector<TSnapshot> all;
    // Only named children are taken, in child order. Both windows are built by the same code, so
    // the snapshot lists line up index by index.
    for (const QObject* o : Form.children())
      if (!o->objectName().isEmpty()) all.push_back(WithParts(o));
    for (const TRtDoubleVector* v :
         {V.Time, V.SensorVoltage, V.PumpVoltage, V.PumpCurrent, V.Temperature, V.Setpoint}) {
      TSnapshot s;
      for (int k = 0; k < v->Count(); ++k)
        s[std::to_string(k)] =
            FloatToText(v->GetValue(k)).toStdString() + (v->IsOutlier(k) ? " outlier" : "");
      all.push_back(s);
    }
    return all;
  }

  QWidget Form;
  TRtGraph2D* Pump = new TRtGraph2D(&Form);
  TRtGraph2D* Sensor = new TRtGraph2D(&Form);
  TGraphVectors V;
  TGraphObjects O;
};

// Written with values and read into a window built the same way, both graphs come back object
// by object; the undo stack keeps each graph's read as one group.
TEST_P(GraphControlIO, BothWindowGraphsAsTheApplicationBuildsThem) {
  TImage image;
  std::vector<TSnapshot> before;
  {
    TAppCharts a;
    for (int i = 0; i < 30; ++i) {
      a.V.Time->Add(46000.5 + i / 43200.0);
      a.V.Seconds->Add(2.0 * i);
      a.V.SensorVoltage->Add(0.1 + 0.001 * i);
      a.V.PumpVoltage->Add(0.8 - 0.002 * i);
      a.V.PumpCurrent->Add(1e-3 + 1e-5 * i);
      // Every third Temperature value (i = 2, 5, …, 29) is zero and marked as an outlier: 10 of
      // the 30.
      a.V.Temperature->Add(i % 3 == 2 ? 0 : 700 + i);
      if (i % 3 == 2) a.V.Temperature->AddOutlier(i);
      a.V.Setpoint->Add(0.12);
    }
    a.O.RtLinearRegression1->SetVisible(true);
    a.O.RtLinearRegression1->SetCaption(QStringLiteral("Rate of change, last 1 minutes: 0.5"));
    a.O.Legend2->SetRows(2);
    // Reading recalculates the series, the regression too.
    a.O.RtLinearRegression1->Calculate();
    Write({a.Pump, a.Sensor}, GetParam(), image);
    before = a.All();
  }
  TAppCharts b;
  Read({b.Pump, b.Sensor}, GetParam(), image);
  // The text forms keep 15 digits of the times the regression's window ends at.
  ExpectSameSettings(b.All(), before, GetParam() == TForm::Xml || GetParam() == TForm::Ini);
  // Pump is read first, then Sensor; each read must leave its own group at the front of the list.
  const QStringList groups = b.O.RtUndoStack1->UndoList();
  ASSERT_GE(groups.size(), 2);
  EXPECT_EQ(groups[0], QStringLiteral("Read graph settings"));
  EXPECT_EQ(groups[1], QStringLiteral("Read graph settings"));
}

// Discards every Qt message, so 300 damaged reads do not flood the output. The previous handler is
// reinstalled at the end.
void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// Damaged streams of both window graphs read into a fresh window each: an error or a read, the
// graphs released, then both laid out and painted (under AddressSanitizer in CI).
TEST(GraphControlIOFuzz, DamagedStreamsOfTheWindowGraphs) {
  const QtMessageHandler previous = qInstallMessageHandler(Quiet);
  TImage valid;
  {
    TAppCharts a;
    for (int i = 0; i < 20; ++i) {
      a.V.Time->Add(46000.5 + i / 43200.0);
      for (TRtDoubleVector* v :
           {a.V.SensorVoltage, a.V.PumpVoltage, a.V.PumpCurrent, a.V.Temperature, a.V.Setpoint})
        v->Add(0.1 * i);
    }
    Write({a.Pump, a.Sensor}, TForm::Binary, valid);
  }
  // A fixed seed gives the same 300 mutations on every run, so a failing round reproduces.
  std::mt19937 random(20261209);
  int failed = 0;
  for (int round = 0; round < 300; ++round) {
    TAppCharts b;
    TImage damaged;
    damaged.Bytes = Mutated(valid.Bytes, random);
    try {
      Read({b.Pump, b.Sensor}, TForm::Binary, damaged);
    } catch (const ERtError&) {
      ++failed;
    }
    for (TRtGraph2D* g : {b.Pump, b.Sensor}) {
      ASSERT_FALSE(g->Updating() || g->Loading());
      // Every fourth round, rounds 0, 4, …, 296 (75 in all), also renders both graphs after the
      // damaged read.
      if (round % 4 == 0) g->RenderImage();
    }
  }
  // At least one mutation must have made the reader raise, which shows that the damage reaches
  // parts the reader checks.
  EXPECT_GT(failed, 0);
  qInstallMessageHandler(previous);
}
}  // namespace
