/*
 * Checks the record helpers on their own: status_word maps each PathStatus code to its word,
 * start_path builds a one-point path at the given origin, and count_status tallies statuses into a
 * StatusCounts that count_of reads back. Codes outside 0 to 9 are never an error; they show up as
 * "unknown" both in the word and in the tally.
 */
#include "model/records.h"

#include <gtest/gtest.h>

namespace raylume {
namespace {

TEST(StatusWord, EveryCodeHasItsWordAndOthersAreUnknown) {
  struct Case {
    int code;
    std::string_view word;
  };
  // Codes 10, 12 and 255 lie past the last named status, so each one must print as "unknown".
  constexpr Case kCases[] = {{0, "detected"},         {1, "blocked_camera"}, {2, "blocked_mast"},
                             {3, "missed_primary"},   {4, "missed_screen"},  {5, "no_detector"},
                             {6, "invalid_input"},    {7, "blocked_obscurer"}, {8, "escaped_scene"},
                             {9, "interaction_limit"}, {10, "unknown"},      {12, "unknown"},
                             {255, "unknown"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(status_word(static_cast<PathStatus>(c.code)), c.word);
  }
}

TEST(StartPath, OnlyTheOriginIsKnown) {
  const PhotonPath path = start_path(12, {1, 2, 3});
  EXPECT_EQ(path.photon_id, 12u);
  // start_path takes no wavelength, so 400 nm is the value it fills in.
  EXPECT_EQ(path.wavelength_nm, 400.0);
  EXPECT_EQ(path.point_count, 1);
  EXPECT_EQ(path.path_length_m, 0.0);
  EXPECT_EQ(path.points[0], (Vec3{1, 2, 3}));
  for (int k = 1; k < 4; ++k) EXPECT_EQ(path.points[k], Vec3{});
}

TEST(StatusCounts, CountsKnownCodesAndLumpsTheRestAsUnknown) {
  StatusCounts counts;
  for (int code : {0, 0, 1, 2, 2, 2, 9, 12, 255}) count_status(counts, static_cast<PathStatus>(code));
  EXPECT_EQ(count_of(counts, PathStatus::detected), 2u);
  EXPECT_EQ(count_of(counts, PathStatus::blocked_camera), 1u);
  EXPECT_EQ(count_of(counts, PathStatus::blocked_mast), 3u);
  EXPECT_EQ(count_of(counts, PathStatus::interaction_limit), 1u);
  // Codes 12 and 255 have no named status, so both land in this one field.
  EXPECT_EQ(counts.unknown, 2u);
}

}  // namespace
}  // namespace raylume
