/*
 * Holds the four built-in designs as constant tables and maps each accepted --telescope text to
 * one of them. find_prescription scans kAcceptedNames in order and indexes kPrescriptions by the
 * numeric value of the matched class. kPrescriptions must therefore stay in class order, LST at 0
 * through SCT at 3, or a name returns another design. The caller gets a copy of the table entry.
 */
#include "prescription/telescopes.h"

namespace raylume {
namespace {

// Every real is the exact double its digits name; several carry long tails
// (3.1083999999999996, 0.060805099999999994) and must keep them.
constexpr SagPolynomial kLstPrimary{{0.0, 0.008928571428571428}, 1.0};  // 1 / (4 * 28): focus at z = 28

// The last two coefficients, c11 and c12, are zero, so sag_height_and_slope starts its chains at
// c10.
constexpr SagPolynomial kSstPrimary{{0.0, 0.060805099999999994, -0.0007362479999999999, 5.8212499999999985e-05,
                                     -6.764469999999999e-06, -3.895419999999999e-06, -5.280359999999998e-07,
                                     2.991069999999999e-08, 4.391529999999999e-08, 6.174329999999997e-09,
                                     -2.735859999999999e-09, 0.0, 0.0},
                                    1.0};

// As for the primary, c11 and c12 are zero and the combined evaluation starts at c10.
constexpr SagPolynomial kSstSecondary{{0.0, 0.229358, 0.028273, -0.027688999999999995, 0.008800659999999998,
                                       0.0033731499999999997, -0.0010297299999999998, -0.0006728819999999998,
                                       -0.0003064369999999999, 0.00031717999999999986, -3.712169999999999e-05, 0.0,
                                       0.0},
                                      1.0};

// These two use a normalisation radius of 5.5863, so at the primary's outer radius of 4.8319 s is
// about 0.75, not above 1.
constexpr SagPolynomial kSctPrimary{{0.0, 0.6207049656, -0.039032930538, -0.011534983280999998, -0.038501840997,
                                     0.16865654193, -0.6690264605999999, 1.7864484632999997, -3.3633827450999996,
                                     4.3452811098, -3.6934772120999995, 1.8626902856999998, -0.42695588132999995},
                                    5.5863};

constexpr SagPolynomial kSctSecondary{{0.0, 2.3276268621, 0.8145719208, -3.9775126355999997, 23.333137155,
                                       -129.38820471, 663.8982371999999, -2907.6747362999995, 10071.987174,
                                       -25726.58739, 44797.09833, -47052.846269999995, 22370.952843},
                                      5.5863};

// One accepted --telescope text and the class it selects.
struct NamedDesign {
  std::string_view text;
  TelescopeClass telescope;
};

// Matching is exact and case-sensitive: only all-upper or all-lower class names and the four
// design names are listed, so "Lst" finds nothing.
constexpr std::array<NamedDesign, 12> kAcceptedNames = {{
    {"LST", TelescopeClass::LST},
    {"lst", TelescopeClass::LST},
    {"MST", TelescopeClass::MST},
    {"mst", TelescopeClass::MST},
    {"SST", TelescopeClass::SST},
    {"sst", TelescopeClass::SST},
    {"SCT", TelescopeClass::SCT},
    {"sct", TelescopeClass::SCT},
    {"LSTN-design", TelescopeClass::LST},
    {"SSTS-design", TelescopeClass::SST},
    {"SCTS-design", TelescopeClass::SCT},
    {"MSTx-NectarCam", TelescopeClass::MST},
}};

}  // namespace

// Each entry gives class, design number, design name, model version, then the primary (outer
// radius, inner radius, vertex z, sphere radius, sag), then the secondary, focal-plane z and
// focal-plane radius. The MST primary is a sphere of radius 32 with an empty sag that
// intersect_primary never reads, and its focal plane at 16 is half that radius.
constexpr std::array<TelescopePrescription, 4> kPrescriptions = {{
    {TelescopeClass::LST, 0, "LSTN-design", "6.3.0", {11.5, 0.0, 0.0, std::nullopt, kLstPrimary}, std::nullopt,
     28.0, 1.5},
    {TelescopeClass::MST, 1, "MSTx-NectarCam", "6.3.0", {6.0, 0.0, 0.0, 32.0, SagPolynomial{{}, 1.0}},
     std::nullopt, 16.0, 1.0},
    {TelescopeClass::SST, 2, "SSTS-design", "6.3.0", {2.1205, 0.0, 0.0, std::nullopt, kSstPrimary},
     AsphericSurface{3.1083999999999996, 0.0, 0.9, kSstSecondary}, 2.5888, 0.3},
    {TelescopeClass::SCT, 3, "SCTS-design", "6.3.0", {4.8319, 0.0, 0.0, std::nullopt, kSctPrimary},
     AsphericSurface{8.379449999999999, 0.0, 2.7083, kSctSecondary}, 6.517368621, 0.4},
}};

std::optional<TelescopePrescription> find_prescription(std::string_view text) {
  for (const NamedDesign& name : kAcceptedNames) {
    // The first listed text that matches wins; the class's value is the index into kPrescriptions.
    if (text == name.text) return kPrescriptions[static_cast<std::size_t>(name.telescope)];
  }
  return std::nullopt;
}

}  // namespace raylume
