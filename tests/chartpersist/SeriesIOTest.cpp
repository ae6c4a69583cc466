// Series, function series and regression streaming: the binary layout, the forms' names, the
// indexer as an empty path, references resolved by path, the form property "Layer", and input
// that ends early or belongs to another class.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDomDocument>
#include <QTemporaryDir>

#include <cstring>

#include "MainWindowCharts.h"
#include "chart/io/RtClassRegistry.h"
#include "chart/io/RtIOErrors.h"
#include "chart/io/RtPersistent.h"
#include "chart/io/RtStream.h"
#include "platform/IniFile.h"
#include "tests/support/ErrorOf.h"

namespace {

// Each test gets its own main window, with the design built and ten rows added, so every vector
// holds 10 points. The indexer test relies on that when it expects Count 10 and an X range of 0 to
// 9.
struct SeriesIO : ::testing::Test {
  SeriesIO() {
    w.Design();
    w.AddRows(10);
  }
  // The regression with a weight, fixed ranges and offset, uncoupled and clipped.
  TRtLinearRegression& Fixed() {
    // Changes the window's own regression in place, so the returned reference is w.Regression
    // itself. Every value is an exact binary fraction (-2.5, 7.25, -1.5, 8.5, 0.125), which lets
    // the tests compare read-back doubles with EXPECT_EQ.
    TRtLinearRegression& r = *w.Regression;
    r.SetWeight(w.Setpoint);
    r.SetCoupleCalculationAndDisplay(false);
    r.SetCalculationStart(-2.5);
    r.SetCalculationStop(7.25);
    r.SetDisplayStart(-1.5);
    r.SetDisplayStop(8.5);
    r.SetClipYValues(true);
    r.SetFixedOffset(true);
    r.SetOffset(0.125);
    return r;
  }
  // A series of the same class, owned by the form, not yet bound.
  template <typename T>
  T* Fresh(const char* Name) {
    // The form is the parent, so it deletes whatever a test leaves behind. The name gives the
    // series a path of its own, apart from the window's series of the same class.
    auto* s = new T(&w.Form);
    s->setObjectName(QString::fromLatin1(Name));
    return s;
  }
  TMainWindowCharts w;
};

// Reads four bytes at a byte offset in host byte order. memcpy avoids any alignment requirement.
// There is no bounds check, so the caller must keep at + 4 within the array.
std::int32_t I32(const QByteArray& b, int at) {
  std::int32_t v;
  std::memcpy(&v, b.constData() + at, 4);
  return v;
}

// Offset of the field after a string that starts at At.
int AfterString(const QByteArray& b, int At) {
  // Strings are a 4-byte length followed by the text. For example, "TRtPointSeries" (14 bytes)
  // starting at 0 puts the next field at 0 + 4 + 14 = 18.
  return At + 4 + I32(b, At);
}

TEST_F(SeriesIO, BinaryStartsWithClassPathCaptionFlagsAndLayer) {
  TRtPointSeries& s = *w.PumpCurrentSeries;
  s.SetVisible(false);
  s.SetOutliersVisible(true);
  s.SetIncludeInLegend(false);
  s.SetAutoUpdate(true);
  s.SetLayer(7);
  s.SetMergeLegendItemWith(w.SetpointSeries);
  s.SetDrawBandTo(w.Regression);
  s.PointSymbol()->SetBorderLineWidth(1.5f);
  s.PointSymbol()->SetFillColor(0xFF00FF00);
  const QByteArray b = RtBinaryImage(s);
  // The class name comes first: its length is at offset 0 and its text starts at 4.
  EXPECT_EQ(b.mid(4, I32(b, 0)), QByteArray("TRtPointSeries"));
  const int path = AfterString(b, 0);
  EXPECT_EQ(b.mid(path + 4, I32(b, path)), QByteArray("FormZenkar2.RtPointSeriesPumpCurrent"));
  const int caption = AfterString(b, path);
  EXPECT_EQ(b.mid(caption + 4, I32(b, caption)), QByteArray("Pump Current"));
  const int flags = AfterString(b, caption);
  // Each boolean flag takes one byte, in the order Visible, OutliersVisible, IncludeInLegend,
  // AutoUpdate, followed by the 4-byte layer.
  EXPECT_EQ(b[flags + 0], 0);  // Visible
  EXPECT_EQ(b[flags + 1], 1);  // OutliersVisible
  EXPECT_EQ(b[flags + 2], 0);  // IncludeInLegend
  EXPECT_EQ(b[flags + 3], 1);  // AutoUpdate
  EXPECT_EQ(I32(b, flags + 4), 7);
  // Line and area blocks, four paths, 1, two paths, 0, the point symbol, 0.
  const int line = flags + 8;
  EXPECT_EQ(b[line], 1);
  // The line block takes 11 bytes and the area block 43, so the four reference paths begin 54
  // bytes after the start of the line block.
  const int links = line + 11 + 43;
  int at = links;
  for (const char* p : {"FormZenkar2.RtDoubleVectorTime", "FormZenkar2.RtDoubleVectorPumpCurrent",
                        "FormZenkar2.XAxisPumpTime", "FormZenkar2.YAxisPumpCurrent"}) {
    EXPECT_EQ(b.mid(at + 4, I32(b, at)), QByteArray(p));
    at = AfterString(b, at);
  }
  EXPECT_EQ(b[at], 1);
  ++at;
  for (const char* p :
       {"FormZenkar2.RtLineSeriesTargetSetpoint", "FormZenkar2.RtLinearRegression1"}) {
    EXPECT_EQ(b.mid(at + 4, I32(b, at)), QByteArray(p));  // merge partner, band partner
    at = AfterString(b, at);
  }
  EXPECT_EQ(b[at], 0);
  // The point symbol: visible, size, border width, border colour, fill colour, symbol, 0.
  EXPECT_EQ(b.size(), at + 1 + 1 + 4 + 4 + 4 + 4 + 1 + 1);
  const auto f32 = [&](int k) {
    float v;
    std::memcpy(&v, b.constData() + k, 4);
    return v;
  };
  EXPECT_EQ(b[at + 1], 1);
  // The size was not set above; 8 is the design's value. The border colour below also comes from
  // the design.
  EXPECT_EQ(f32(at + 2), 8.0f);
  EXPECT_EQ(f32(at + 6), 1.5f);
  // The colours go through uint32_t because I32 is signed and 0xFF0000FF is above the int32
  // maximum.
  EXPECT_EQ(std::uint32_t(I32(b, at + 10)), 0xFF0000FFu);
  EXPECT_EQ(std::uint32_t(I32(b, at + 14)), 0xFF00FF00u);
  EXPECT_EQ(b[at + 18], int(TRtPointSymbol::Square));
}

TEST_F(SeriesIO, LineSeriesWritesNoPointSymbolAndRegressionItsOffsetOnlyWhenFixed) {
  const QByteArray line = RtBinaryImage(*w.SetpointSeries);
  const QByteArray point = RtBinaryImage(*w.SensorVoltageSeries);
  // Besides the texts, the point symbol block: 18 bytes of fields and its continuation byte.
  const int textDifference =
      (w.SensorVoltageSeries->Caption().size() - w.SetpointSeries->Caption().size()) +
      (QByteArray("RtPointSeriesSensorVoltage").size() -
       QByteArray("RtLineSeriesTargetSetpoint").size()) +
      (QByteArray("TRtPointSeries").size() - QByteArray("TRtLineSeries").size()) +
      (QByteArray("FormZenkar2.RtDoubleVectorSensorVoltage").size() -
       QByteArray("FormZenkar2.RtDoubleVectorSetpoint").size());
  // The two images differ only in four strings plus the point symbol's 18 field bytes
  // (1+4+4+4+4+1) and its continuation byte. For example, the class names differ by 14 − 13 = 1,
  // the object names are both 26 bytes, and the Y data paths differ by 5. The test counts on the
  // other paths being of equal length.
  EXPECT_EQ(point.size() - line.size(), textDifference + 19);

  TRtLinearRegression& r = *w.Regression;
  const QByteArray free = RtBinaryImage(r);
  r.SetFixedOffset(true);
  const QByteArray fixed = RtBinaryImage(r);
  // The FixedOffset flag byte is written either way. Only the 8-byte offset double is added when
  // the offset is fixed.
  EXPECT_EQ(fixed.size(), free.size() + 8);
  TIniFile ini;
  r.WriteTo(ini, QStringLiteral("Fixed"));
  r.SetFixedOffset(false);
  r.WriteTo(ini, QStringLiteral("Free"));
  // In INI form the Offset key follows the same rule: it is written only when fixed, while
  // FixedOffset itself is always written, as "0" when false.
  EXPECT_TRUE(ini.ValueExists("Fixed", "Offset"));
  EXPECT_FALSE(ini.ValueExists("Free", "Offset"));
  EXPECT_EQ(ini.ReadString("Free", "FixedOffset", ""), "0");
}

double F64(const QByteArray& b, int at) {
  double v;
  std::memcpy(&v, b.constData() + at, 8);
  return v;
}

// After the series' block: the weight path, AutoStart, AutoStop, DisplayAutoStart,
// DisplayAutoStop, the calculation and display ranges, coupling, clipping, 0; then FixedOffset,
// the offset when fixed, 0.
TEST_F(SeriesIO, FunctionSeriesAndRegressionFieldsInBinaryOrder) {
  const QByteArray b = RtBinaryImage(Fixed());
  const QByteArray weight("FormZenkar2.RtDoubleVectorSetpoint");
  // Counting back from the end: the weight path (4 + 34 bytes), four flags, four doubles and three
  // bytes (4 + 32 + 3), then FixedOffset, the offset and the final 0 (1 + 8 + 1). That gives
  // b.size() − 87.
  const int at = b.size() - (4 + weight.size()) - (4 + 32 + 3) - (1 + 8 + 1);
  // ASSERT rather than EXPECT, since every later offset would be read from the wrong place if the
  // weight path does not start here.
  ASSERT_EQ(I32(b, at), weight.size());
  EXPECT_EQ(b.mid(at + 4, weight.size()), weight);
  const int flags = at + 4 + weight.size();
  EXPECT_EQ(b.mid(flags, 4), QByteArray::fromHex("00010001"));  // the design's automatic ends
  // The four doubles follow the four flag bytes, 8 bytes apart, at flags + 4, 12, 20 and 28. The
  // closing bytes start at flags + 36.
  EXPECT_EQ(F64(b, flags + 4), -2.5);
  EXPECT_EQ(F64(b, flags + 12), 7.25);
  EXPECT_EQ(F64(b, flags + 20), -1.5);
  EXPECT_EQ(F64(b, flags + 28), 8.5);
  EXPECT_EQ(b.mid(flags + 36, 4), QByteArray::fromHex("00010001"));  // couple, clip, 0, fixed
  EXPECT_EQ(F64(b, flags + 40), 0.125);
  EXPECT_EQ(b.back(), 0);
}

// Every function series and regression setting that differs from a new regression's comes back.
TEST_F(SeriesIO, RegressionSettingsInEachForm) {
  // Switching off all four automatic ends on top of Fixed() makes every function series and
  // regression field differ from a new regression's.
  TRtLinearRegression& r = Fixed();
  r.SetAutoStart(false);
  r.SetAutoStop(false);
  r.SetDisplayAutoStart(false);
  r.SetDisplayAutoStop(false);
  // The snapshot is taken once, before any writing, so all three forms are compared with the same
  // state.
  const TSnapshot want = Snapshot(&r);
  QDomDocument doc(QStringLiteral("chart"));
  r.WriteTo(doc);
  TIniFile ini;
  r.WriteTo(ini, QStringLiteral("R"));
  const QByteArray image = RtBinaryImage(r);

  // One fresh reader per form, so no reader can pass for another's result.
  auto* a = Fresh<TRtLinearRegression>("A");
  auto* b = Fresh<TRtLinearRegression>("B");
  auto* c = Fresh<TRtLinearRegression>("C");
  RtReadBinaryImage(*a, image);
  b->ReadFrom(doc.documentElement());
  c->ReadFrom(ini, QStringLiteral("R"));
  for (TRtLinearRegression* back : {a, b, c}) {
    EXPECT_EQ(Snapshot(back), want);
    // The weight path is resolved back to the window's existing vector object.
    EXPECT_EQ(back->Weight(), w.Setpoint);
    EXPECT_EQ(back->DisplayStart(), -1.5);
    EXPECT_FALSE(back->DisplayAutoStop());
  }
  // In XML the function series fields sit in a FunctionSeries child and the regression's own
  // fields in a LinearRegression child.
  const QDomElement fs = doc.documentElement().firstChildElement(QStringLiteral("FunctionSeries"));
  EXPECT_EQ(fs.attribute(QStringLiteral("Weight")),
            QStringLiteral("FormZenkar2.RtDoubleVectorSetpoint"));
  EXPECT_EQ(fs.attribute(QStringLiteral("CalculationStop")), QStringLiteral("7.25"));
  EXPECT_EQ(doc.documentElement()
                .firstChildElement(QStringLiteral("LinearRegression"))
                .attribute(QStringLiteral("Offset")),
            QStringLiteral("0.125"));
  EXPECT_EQ(ini.ReadString("R", "DisplayStart", ""), "-1.5");
}

// In XML the element is named after the class, with the path as its Name attribute and a child
// element per group. In INI form the groups become dotted key prefixes.
TEST_F(SeriesIO, XmlElementsAndIniKeysOfASeries) {
  TRtPointSeries& s = *w.PumpCurrentSeries;
  s.SetMergeLegendItemWith(w.Regression);
  QDomDocument doc(QStringLiteral("chart"));
  s.WriteTo(doc);
  const QDomElement e = doc.documentElement();
  EXPECT_EQ(e.tagName(), QStringLiteral("TRtPointSeries"));
  EXPECT_EQ(e.attribute(QStringLiteral("Name")),
            QStringLiteral("FormZenkar2.RtPointSeriesPumpCurrent"));
  EXPECT_EQ(e.firstChildElement(QStringLiteral("Caption")).text(), QStringLiteral("Pump Current"));
  const QDomElement p = e.firstChildElement(QStringLiteral("Properties"));
  for (const char* a : {"Visible", "OutliersVisible", "AutoUpdate", "IncludeInLegend", "Layer"})
    EXPECT_TRUE(p.hasAttribute(QString::fromLatin1(a))) << a;
  EXPECT_EQ(e.firstChildElement(QStringLiteral("Line")).attribute(QStringLiteral("Color")),
            QStringLiteral("Blue"));
  const QDomElement links = e.firstChildElement(QStringLiteral("Links"));
  EXPECT_EQ(links.attribute(QStringLiteral("MergeLegendItemWith")),
            QStringLiteral("FormZenkar2.RtLinearRegression1"));
  EXPECT_EQ(links.attribute(QStringLiteral("YAxis")),
            QStringLiteral("FormZenkar2.YAxisPumpCurrent"));
  EXPECT_EQ(e.firstChildElement(QStringLiteral("PointSymbol")).attribute(QStringLiteral("Symbol")),
            QString::number(int(TRtPointSymbol::Square)));
  EXPECT_FALSE(e.firstChildElement(QStringLiteral("Area")).isNull());

  TIniFile ini;
  s.WriteTo(ini, QStringLiteral("S"));
  EXPECT_EQ(ini.ReadString("S", "Type", ""), "TRtPointSeries");
  EXPECT_EQ(ini.ReadString("S", "Name", ""), "FormZenkar2.RtPointSeriesPumpCurrent");
  EXPECT_EQ(ini.ReadString("S", "Line.Width", ""), "2");
  EXPECT_EQ(ini.ReadString("S", "Area.Style", ""), "53");
  EXPECT_EQ(ini.ReadString("S", "PointSymbol.Size", ""), "8");
  EXPECT_EQ(ini.ReadString("S", "XData", ""), "FormZenkar2.RtDoubleVectorTime");
  // With no band partner, DrawBandTo is written as an empty value rather than left out; a missing
  // key would return "none".
  EXPECT_EQ(ini.ReadString("S", "DrawBandTo", "none"), "");
  TIniFile lineIni;
  w.SetpointSeries->WriteTo(lineIni, QStringLiteral("L"));
  // A line series writes no point symbol keys at all.
  EXPECT_FALSE(lineIni.ValueExists("L", "PointSymbol.Size"));
}

TEST_F(SeriesIO, CaptionLineBreaksInIniForm) {
  TRtPointSeries& s = *w.PumpCurrentSeries;
  s.SetCaption(QStringLiteral("Pump\rcurrent\nin A"));
  TIniFile ini;
  s.WriteTo(ini, QStringLiteral("S"));
  // In INI form CR and LF become an at sign, a backslash and the letter. Reading the section back
  // turns them into the control characters again.
  EXPECT_EQ(ini.ReadString("S", "Caption", ""), "Pump@\\rcurrent@\\nin A");
  auto* back = Fresh<TRtPointSeries>("Back");
  back->ReadFrom(ini, QStringLiteral("S"));
  EXPECT_EQ(back->Caption(), QStringLiteral("Pump\rcurrent\nin A"));
}

// The indexer stands in for a missing vector: written as an empty path, and the reader's series
// gets its own indexer on the other vector.
TEST_F(SeriesIO, SeriesOnItsIndexerWritesAnEmptyPathAndIsReboundOnReading) {
  TRtLineSeries& s = *w.SetpointSeries;
  // Clearing the X data leaves the indexer as XVector, which is why the write below finds an empty
  // path.
  s.SetXData(nullptr);
  ASSERT_NE(s.XVector(), nullptr);
  EXPECT_EQ(s.XData(), nullptr);
  QDomDocument doc(QStringLiteral("chart"));
  s.WriteTo(doc);
  EXPECT_EQ(doc.documentElement()
                .firstChildElement(QStringLiteral("Links"))
                .attribute(QStringLiteral("XData")),
            QString());
  TIniFile ini;
  s.WriteTo(ini, QStringLiteral("S"));
  EXPECT_EQ(ini.ReadString("S", "XData", "none"), "");
  const QByteArray image = RtBinaryImage(s);

  // Readers bound to real vectors before.
  std::vector<TRtLineSeries*> readers;
  // Each reader is bound to other vectors and axes first, so the test shows that reading replaces
  // existing links rather than filling in empty ones.
  for (const char* n : {"B", "X", "I"}) {
    auto* r = Fresh<TRtLineSeries>(n);
    r->SetXAxis(w.XAxisSensorTime);
    r->SetYAxis(w.YAxisSensorVoltage);
    r->SetXData(w.Seconds);
    r->SetYData(w.SensorVoltage);
    readers.push_back(r);
  }
  RtReadBinaryImage(*readers[0], image);
  readers[1]->ReadFrom(doc.documentElement());
  readers[2]->ReadFrom(ini, QStringLiteral("S"));
  // Update computes the counts and ranges checked below.
  w.Update();
  for (TRtLineSeries* r : readers) {
    EXPECT_EQ(r->XData(), nullptr);
    EXPECT_EQ(r->YData(), w.Setpoint);
    ASSERT_NE(r->XVector(), nullptr);
    // Each reader gets an indexer of its own, parented to the reader, not the writer's.
    EXPECT_NE(r->XVector(), s.XVector());
    EXPECT_EQ(r->XVector()->parent(), r);
    EXPECT_EQ(r->Count(), 10);
    EXPECT_EQ(r->XStart(), 0);
    EXPECT_EQ(r->XStop(), 9);
    const auto listeners = w.Seconds->RelatedSeries();
    // The reader has stopped listening to Seconds, its X data before reading.
    EXPECT_EQ(std::count(listeners.begin(), listeners.end(), r), 0);
  }
}

// A path that names nothing (the vector gone, another window) is a missing reference: the
// series is detached, and stays sound when the objects it named before go.
TEST_F(SeriesIO, PathThatNamesNothingLeavesTheSeriesDetached) {
  TIniFile ini;
  w.SensorVoltageSeries->WriteTo(ini, QStringLiteral("S"));
  // The three links are overwritten after a valid section is written, so only they are
  // unresolvable.
  ini.WriteString("S", "XData", "FormZenkar2.NoSuchVector");
  ini.WriteString("S", "YData", "OtherForm.RtDoubleVectorSensorVoltage");
  // A path naming an object of the wrong class is missing too.
  ini.WriteString("S", "YAxis", "FormZenkar2.RtDoubleVectorTime");
  auto* r = Fresh<TRtPointSeries>("R");
  r->SetXAxis(w.XAxisPumpTime);
  r->SetYAxis(w.YAxisPumpCurrent);
  // Bound into the pump graph first, so the test can show it leaves that graph.
  r->SetYData(w.PumpCurrent);
  ASSERT_TRUE(w.PumpGraph->HasSeries(r));
  r->ReadFrom(ini, QStringLiteral("S"));
  EXPECT_EQ(r->XData(), nullptr);
  EXPECT_EQ(r->YData(), nullptr);
  EXPECT_EQ(r->YAxis(), nullptr);
  // XAxis names a real axis, so it resolves even though the other three links do not.
  EXPECT_EQ(r->XAxis(), w.XAxisSensorTime);
  // Without a Y axis the series belongs to no graph.
  EXPECT_FALSE(w.PumpGraph->HasSeries(r));
  EXPECT_FALSE(w.SensorGraph->HasSeries(r));
  const auto& related = w.YAxisPumpCurrent->RelatedSeries();
  EXPECT_EQ(std::count(related.begin(), related.end(), static_cast<IRtAxisSeries*>(r)), 0);
  // Deleting the axis the series does hold clears its XAxis, so nothing is left pointing at the
  // deleted object.
  delete w.XAxisSensorTime;
  w.XAxisSensorTime = nullptr;
  EXPECT_EQ(r->XAxis(), nullptr);
  // Polling the graph afterwards runs with the detached series still in the form.
  w.PumpGraph->Poll();
}

TEST_F(SeriesIO, StreamOfAnotherClassIsNotRead) {
  const QByteArray image = RtBinaryImage(*w.SetpointSeries);
  TRtPointSeries& p = *w.PumpCurrentSeries;
  const TSnapshot before = Snapshot(&p);
  // A line series image read into a point series fails on the class name. The unchanged snapshot
  // shows nothing was applied before the error.
  EXPECT_EQ(ErrorOf([&] { RtReadBinaryImage(p, image); }), "Stream read error");
  EXPECT_EQ(Snapshot(&p), before);
}

// Cut anywhere, the stream ends reading with the stream error; the fields before the cut are
// applied, those after it are not, and the series stays usable.
TEST_F(SeriesIO, TruncatedStreamAppliesWhatWasRead) {
  TRtPointSeries& src = *w.SensorVoltageSeries;
  src.SetLayer(5);
  src.SetCaption(QStringLiteral("Cut"));
  const QByteArray image = RtBinaryImage(src);
  // Class name 4 + 14, path 4 + 38, caption "Cut" 4 + 3, giving 67. The flags and layer add 8
  // more, so layerEnd is 75.
  const int captionEnd = 4 + 14 + 4 + 38 + 4 + 3;
  const int layerEnd = captionEnd + 4 + 4;
  // Cuts run only below the full size, so every read in the loop ends early.
  for (int cut = 0; cut < image.size(); ++cut) {
    auto* r = Fresh<TRtPointSeries>("R");
    // -1 marks the layer as unread, since it cannot be mistaken for the written 5.
    r->SetLayer(-1);
    const std::string error = ErrorOf([&] { RtReadBinaryImage(*r, image.left(cut)); });
    ASSERT_EQ(error, "Stream read error") << cut;
    EXPECT_EQ(r->Caption() == QStringLiteral("Cut"), cut >= captionEnd) << cut;
    EXPECT_EQ(r->Layer(), cut >= layerEnd ? 5 : -1) << cut;
    // Calculate has to work on whatever part of the series was read.
    r->Calculate();
    delete r;
  }
  auto* whole = Fresh<TRtPointSeries>("Whole");
  RtReadBinaryImage(*whole, image);
  // Read in full, the image also restores the design's point symbol size of 8.
  EXPECT_EQ(whole->PointSymbol()->Size(), 8);
}

// "Layer" is the series' one unpublished setting: no Q_PROPERTY, but streamed, recorded and
// restored by name, through its setter.
TEST_F(SeriesIO, LayerIsStreamedNotPublished) {
  TRtLineSeries& s = *w.SetpointSeries;
  // A negative index means Qt's meta-object has no Layer property.
  EXPECT_LT(s.metaObject()->indexOfProperty("Layer"), 0);
  EXPECT_TRUE(RtStoredPropertyNames(&s).contains(QStringLiteral("Layer")));
  // 3 is the design's layer for this series.
  EXPECT_EQ(RtPropertyValue(&s, "Layer").toInt(), 3);
  const int modified = w.SensorGraph->ModifiedCount;
  // Setting by name goes through SetLayer, which marks the graph modified exactly once.
  EXPECT_TRUE(RtSetPropertyValue(&s, "Layer", 9));
  EXPECT_EQ(s.Layer(), 9);
  EXPECT_EQ(w.SensorGraph->ModifiedCount, modified + 1);
  // A string that does not convert to a number is refused.
  EXPECT_FALSE(RtSetPropertyValue(&s, "Layer", QStringLiteral("nine")));
  // Clearing first drops the entry made by the by-name change, so undoing SetLayer(2) goes back to
  // 9.
  w.Undo->Clear();
  s.SetLayer(2);
  ASSERT_EQ(w.Undo->UndoList().value(0), QStringLiteral("Series drawing order"));
  w.Undo->Undo();
  EXPECT_EQ(s.Layer(), 9);
}

TEST_F(SeriesIO, ClassesTheReaderCreatesByName) {
  for (const char* c : {"TRtLineSeries", "TRtPointSeries", "TRtLinearRegression"}) {
    // The reader creates components from the class name in the stream, parented to the form.
    QObject* o = RtCreateComponent(QString::fromLatin1(c), &w.Form, QStringLiteral("New"));
    ASSERT_NE(o, nullptr) << c;
    EXPECT_STREQ(o->metaObject()->className(), c);
    EXPECT_EQ(o->parent(), &w.Form);
    delete o;
  }
}

TEST_F(SeriesIO, FileForms) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("series.bin"));
  w.Regression->WriteTo(file);
  auto* r = Fresh<TRtLinearRegression>("R");
  r->ReadFrom(file);
  EXPECT_EQ(r->Caption(), QStringLiteral("Rate of change"));
  EXPECT_EQ(r->YData(), w.PumpCurrent);
  // rfind with start position 0 returning 0 means the error message begins with that prefix.
  EXPECT_EQ(ErrorOf([&] {
              r->ReadFrom(dir.filePath(QStringLiteral("none.bin")));
            }).rfind("Cannot open file", 0),
            0u);
  EXPECT_EQ(ErrorOf([&] {
              r->WriteTo(dir.filePath(QStringLiteral("no/such/folder/x.bin")));
            }).rfind("Cannot create file", 0),
            0u);
}

// Reading is one undo group: one Undo takes every setting back.
TEST_F(SeriesIO, ReadingIsOneUndoGroup) {
  TRtPointSeries& s = *w.PumpCurrentSeries;
  const TSnapshot before = Snapshot(&s);
  TIniFile ini;
  w.TemperatureSeries->WriteTo(ini, QStringLiteral("T"));
  w.Undo->Clear();
  // The temperature series' section moves this series to the temperature data, its axis and the
  // sensor graph.
  s.ReadFrom(ini, QStringLiteral("T"));
  EXPECT_EQ(s.YData(), w.Temperature);
  EXPECT_EQ(s.Caption(), QStringLiteral("Temperature"));
  // All the changes made by reading are recorded as one undo entry.
  ASSERT_EQ(w.Undo->UndoCount(), 1);
  EXPECT_EQ(w.Undo->UndoList().value(0), QStringLiteral("Read series settings"));
  w.Undo->Undo();
  EXPECT_EQ(Snapshot(&s), before);
  // Undo also restores membership in the pump graph, not just the values.
  EXPECT_TRUE(w.PumpGraph->HasSeries(&s));
  w.Undo->Redo();
  EXPECT_EQ(s.YAxis(), w.YAxisTemperature);
  // Redo moves the series to the sensor graph again.
  EXPECT_TRUE(w.SensorGraph->HasSeries(&s));
  EXPECT_FALSE(w.PumpGraph->HasSeries(&s));
}

}  // namespace
