#include "prescription/prescription_batch.h"

#include <gtest/gtest.h>

#include "model/sampling.h"
#include "prescription/prescription_trace.h"
#include "prescription/surface.h"
#include "tests/prescription_batch_check.h"
#include "tests/test_support.h"

namespace raylume {
namespace {

using namespace raylume::testing;

void expect_no_mismatch(const BatchCheckTally& tally) {
  EXPECT_EQ(tally.mismatches, 0u);
  for (const std::string& what : tally.first_mismatches) ADD_FAILURE() << what;
}

// The batch trace is the one-photon trace, lane by lane, bit for bit: on
// random photons (with NaNs, infinities, zero directions and misses) through
// the built-in designs and perturbed ones, and on random surface searches.
TEST(PrescriptionBatch, RandomBatchesMatchTheOnePhotonTrace) {
  const BatchCheckTally tally = check_random_batches(25, 20000);
  expect_no_mismatch(tally);
  EXPECT_GT(tally.photons, 20000u);
}

// And on the designs' own beams, on the axis and off it.
TEST(PrescriptionBatch, DesignBeamsMatchTheOnePhotonTrace) {
  const BatchCheckTally tally = check_design_beams(2003);
  expect_no_mismatch(tally);
  EXPECT_EQ(tally.photons, 4u * 5u * 2003u);
}

// Each lane depends only on its own photon: the same photon gives the same
// path in every lane and next to any neighbours, and a batch of one is the
// one-photon trace.
TEST(PrescriptionBatch, LanesAreIndependent) {
  const TelescopePrescription& sct = kPrescriptions[3];
  const SourcePhoton photon = photon_at({0.7, -0.3, 60.0});
  const PhotonPath expected = trace_prescription_photon(photon, photon.photon_id, sct);
  ASSERT_EQ(expected.status, PathStatus::detected);
  const SourcePhoton neighbours[] = {photon_at({kNaN, 0, 60}), photon_at({0, 0, 60}, {0, 0, 0}),
                                     photon_at({100, 0, 60}), photon_at({0.1, 0.2, 60}, {0.3, 0, -1})};
  for (std::size_t lane = 0; lane < kBatchLanes; ++lane) {
    std::array<SourcePhoton, kBatchLanes> batch;
    for (std::size_t l = 0; l < kBatchLanes; ++l) batch[l] = neighbours[(l + lane) % std::size(neighbours)];
    batch[lane] = photon;
    std::array<PhotonPath, kBatchLanes> paths;
    trace_prescription_batch(batch, sct, paths);
    SCOPED_TRACE(lane);
    EXPECT_EQ(row_text(photon, paths[lane]), row_text(photon, expected));
  }
}

// A surface search in an inactive lane finds nothing, whatever its ray.
TEST(PrescriptionBatch, InactiveLanesFindNothing) {
  RayBatch batch;
  for (Ray& ray : batch.rays) ray = {{0.2, 0.1, 60.0}, {0.0, 0.0, -1.0}};
  batch.active = {true, false, true, false};
  const auto hits = intersect_aspheric_batch(batch, primary_surface(kPrescriptions[3].primary), kTolerance);
  EXPECT_TRUE(hits[0].has_value());
  EXPECT_FALSE(hits[1].has_value());
  EXPECT_TRUE(hits[2].has_value());
  EXPECT_FALSE(hits[3].has_value());
}

}  // namespace
}  // namespace raylume
