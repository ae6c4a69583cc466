// The oxygen's enthalpy and entropy from isotherms made from a known Δh_O(δ) and Δs_O(δ): the
// fit gives them back; what no isotherm or only one covers is left out with a note.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "program/Thermodynamics.h"
#include "tests/support/OxygenModel.h"
#include "tests/support/ScopedFormatSettings.h"

namespace {

using Lines = std::vector<std::string>;

// Every point below is computed from this model, so a correct fit must return its DhKJ and DsJ to
// within rounding.
constexpr TLinearOxygenModel kModel{-200, 1000, -90, 300};

// Points keep the order given, so an isotherm can be passed unsorted (the 650 one in the first
// test) and the fit must not rely on order.
TIsotherm Isotherm(double c, std::vector<double> deltas) {
  TIsotherm iso{c, {}};
  for (double d : deltas) iso.Points.push_back({d, kModel.Log10PO2(d, c)});
  return iso;
}

// The tolerance of 1e-9 holds because the inputs are exact model values, not noisy readings.
void ExpectRecovered(const TOxygenThermodynamics& row, double delta, int temperatures) {
  EXPECT_EQ(row.Delta, delta);
  EXPECT_EQ(row.Temperatures, temperatures) << delta;
  EXPECT_NEAR(row.DhKJPerMol, kModel.DhKJ(delta), 1e-9) << delta;
  EXPECT_NEAR(row.DsJPerMolK, kModel.DsJ(delta), 1e-9) << delta;
}

class Thermodynamics : public ::testing::Test {
 protected:
  ScopedFormatSettings fs_{TFormatSettings{}};
};

TEST_F(Thermodynamics, ThreeIsothermsGiveBackTheModel) {
  const std::vector<TIsotherm> isotherms = {Isotherm(650, {0.08, 0.02, 0.04, 0.06}),
                                            Isotherm(700, {0.01, 0.03, 0.05, 0.07, 0.09}),
                                            Isotherm(750, {0.02, 0.05, 0.08})};
  // Between the points of every isotherm, and on points of some.
  const TThermodynamicsResult r = OxygenThermodynamics(isotherms, {0.03, 0.05, 0.065});
  EXPECT_EQ(r.Notes, Lines{});
  ASSERT_EQ(r.Rows.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    ExpectRecovered(r.Rows[i], std::vector<double>{0.03, 0.05, 0.065}[i], 3);
    // Three exact points lie on a straight line, so there are no residuals and both standard
    // errors are zero.
    EXPECT_NEAR(r.Rows[i].DhSe, 0, 1e-9);
    EXPECT_NEAR(r.Rows[i].DsSe, 0, 1e-9);
  }
}

TEST_F(Thermodynamics, DeltasOutsideAnIsothermAreNeverExtrapolated) {
  const std::vector<TIsotherm> isotherms = {
      Isotherm(650, {0.02, 0.08}), Isotherm(700, {0.01, 0.09}), Isotherm(750, {0.04, 0.08})};
  // δ 0.01 is covered only by the 700 isotherm (an endpoint counts as inside), so it is dropped. δ
  // 0.03 is outside 750, which leaves two temperatures, and a line through two points leaves no
  // residual to give an error. δ 0.06 is covered by all three.
  const TThermodynamicsResult r = OxygenThermodynamics(isotherms, {0.01, 0.03, 0.06});
  EXPECT_EQ(r.Notes,
            (Lines{"δ 0.01 is outside the isotherm at 650 ºC (δ 0.02 to 0.08); that isotherm is "
                   "left out at this δ.",
                   "δ 0.01 is outside the isotherm at 750 ºC (δ 0.04 to 0.08); that isotherm is "
                   "left out at this δ.",
                   "δ 0.01: fewer than two temperatures cover it; it is left out.",
                   "δ 0.03 is outside the isotherm at 750 ºC (δ 0.04 to 0.08); that isotherm is "
                   "left out at this δ.",
                   "δ 0.03: two isotherms only; the standard errors are undefined."}));
  ASSERT_EQ(r.Rows.size(), 2u);
  ExpectRecovered(r.Rows[0], 0.03, 2);
  EXPECT_TRUE(std::isnan(r.Rows[0].DhSe));
  EXPECT_TRUE(std::isnan(r.Rows[0].DsSe));
  ExpectRecovered(r.Rows[1], 0.06, 3);
  EXPECT_NEAR(r.Rows[1].DhSe, 0, 1e-9);
}

// The grid runs from the highest lower end (0.04, at 750) to the lowest upper end (0.08) in steps
// of 0.005.
TEST_F(Thermodynamics, DefaultGridSpansTheRangeAllIsothermsCover) {
  const std::vector<TIsotherm> isotherms = {
      Isotherm(650, {0.02, 0.08}), Isotherm(700, {0.01, 0.09}), Isotherm(750, {0.04, 0.08})};
  const std::vector<double> grid = {0.04, 0.045, 0.05, 0.055, 0.06, 0.065, 0.07, 0.075, 0.08};
  EXPECT_EQ(DefaultDeltaGrid(isotherms), grid);
  const TThermodynamicsResult r = OxygenThermodynamics(isotherms);
  EXPECT_EQ(r.Notes, Lines{});
  ASSERT_EQ(r.Rows.size(), grid.size());
  for (size_t i = 0; i < grid.size(); ++i) ExpectRecovered(r.Rows[i], grid[i], 3);

  // The step depends on the span: 0.25 wide gives steps of 0.05, while 0.04 wide gave 0.005.
  EXPECT_EQ(DefaultDeltaGrid({Isotherm(650, {0.1, 0.35}), Isotherm(700, {0, 1})}),
            (std::vector<double>{0.1, 0.15, 0.2, 0.25, 0.3, 0.35}));
  // Ranges that do not overlap give an empty grid; without δ values given, OxygenThermodynamics
  // then returns only a note.
  EXPECT_EQ(DefaultDeltaGrid({Isotherm(650, {0.2, 0.3}), Isotherm(700, {0.4, 0.5})}),
            std::vector<double>{});
  const TThermodynamicsResult none =
      OxygenThermodynamics({Isotherm(650, {0.2, 0.3}), Isotherm(700, {0.4, 0.5})});
  EXPECT_EQ(none.Notes, Lines{"The isotherms have no range of δ in common; give the δ values."});
  EXPECT_TRUE(none.Rows.empty());
}

TEST_F(Thermodynamics, UnusableIsothermsAndPointsAreLeftOut) {
  // Besides the NaN point, 0.04 gets two more readings at +0.5 and -0.5 around the exact one;
  // their mean is still the model value, so the fit comes out exact.
  TIsotherm messy = Isotherm(700, {0.02, 0.04, 0.06});
  messy.Points.push_back({0.05, NAN});
  // Two readings at one δ count as their mean.
  messy.Points.push_back({0.04, kModel.Log10PO2(0.04, 700) + 0.5});
  messy.Points.push_back({0.04, kModel.Log10PO2(0.04, 700) - 0.5});
  // Left out, in input order: one NaN point, the 800 isotherm with no points, and the NaN and -300
  // temperatures (-300 ºC lies below absolute zero).
  const TThermodynamicsResult r = OxygenThermodynamics(
      {Isotherm(650, {0.02, 0.06}), messy, Isotherm(750, {0.02, 0.06}), TIsotherm{800, {}},
       Isotherm(NAN, {0.02, 0.06}), Isotherm(-300, {0.02, 0.06})},
      {0.04});
  EXPECT_EQ(r.Notes, (Lines{"The isotherm at 700 ºC: 1 point without a number left out.",
                            "The isotherm at 800 ºC has no points; it is left out.",
                            "The isotherm at NAN ºC has no usable temperature; it is left out.",
                            "The isotherm at -300 ºC has no usable temperature; it is left out."}));
  ASSERT_EQ(r.Rows.size(), 1u);
  // Only 650, 700 and 750 remain to cover δ 0.04.
  ExpectRecovered(r.Rows[0], 0.04, 3);
}

TEST_F(Thermodynamics, CsvKeepsTheDecimalPointAndLeavesUndefinedErrorsEmpty) {
  // Even with a decimal comma in effect, the CSV keeps points, and NaN errors become empty fields.
  ScopedFormatSettings comma(ScopedFormatSettings::DecimalComma());
  TThermodynamicsResult r;
  // Fields in header order: δ, number of temperatures, Δh and its error, Δs and its error.
  r.Rows.push_back({0.05, 3, -150.125, 0.5, -75.5, 1.25});
  r.Rows.push_back({0.06, 2, -140, NAN, -70, NAN});
  EXPECT_EQ(ThermodynamicsCsv(r),
            "delta,temperatures,dh_O_kJ_per_mol,dh_O_se,ds_O_J_per_mol_K,ds_O_se\r\n"
            "0.05,3,-150.125,0.5,-75.5,1.25\r\n"
            "0.06,2,-140,,-70,\r\n");
}

}  // namespace
