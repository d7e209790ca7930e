#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "model/path_format.h"
#include "model/records.h"
#include "model/vec3.h"

namespace raylume::testing {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// A photon as the generators make it, from origin along direction (down the
// axis unless given).
inline SourcePhoton photon_at(const Vec3& origin, const Vec3& direction = {0, 0, -1}) {
  SourcePhoton photon;
  photon.origin = origin;
  photon.direction = direction;
  photon.wavelength_nm = 400.0;
  return photon;
}

// The row the path file gets for this photon and path, line feed included.
inline std::string row_text(const SourcePhoton& photon, const PhotonPath& path) {
  char row[kMaxRowBytes];
  return std::string(row, format_path_row(row, photon, path));
}

// A row as the path file holds it, of a path from (x, y, 60) to the focal
// point (x, y, 28) with this status and weight.
inline PathRow row_ending_at(PathStatus status, double x, double y, double weight = 1.0) {
  PathRow row;
  row.path.status = status;
  row.source_weight = weight;
  row.path.point_count = 3;
  row.path.points[0] = {x, y, 60};
  row.path.points[2] = {x, y, 28};
  return row;
}

// Half a unit in the last quoted digit of a value quoted to `digits`
// significant digits (with a hair of slack for the rounding of the bound).
inline double quote_bound(double magnitude, int digits) {
  return 0.5 * std::pow(10.0, 1 - digits) * magnitude * 1.000001;
}

// Values quoted to a number of significant digits.
inline void expect_near_digits(double actual, double expected, int digits) {
  EXPECT_NEAR(actual, expected, quote_bound(std::fabs(expected), digits));
}

// A quoted zero component is compared against the vector's largest component.
inline void expect_near_digits(const Vec3& actual, const Vec3& expected, int digits) {
  const double largest = std::max({std::fabs(expected.x), std::fabs(expected.y), std::fabs(expected.z)});
  const auto bound = [&](double e) { return quote_bound(e == 0.0 ? largest : std::fabs(e), digits); };
  EXPECT_NEAR(actual.x, expected.x, bound(expected.x));
  EXPECT_NEAR(actual.y, expected.y, bound(expected.y));
  EXPECT_NEAR(actual.z, expected.z, bound(expected.z));
}

inline void expect_exact(const Vec3& actual, const Vec3& expected) {
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.z, expected.z);
}

struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// A fresh, empty folder under the system's temporary folder.
std::filesystem::path make_temp_dir();

// How a program is started: as whom, under which limits, with which
// standard output.
struct RunSetup {
  bool unprivileged = false;                // as root, drop to the user nobody so file permissions apply
  std::uint64_t address_space_bytes = 0;    // a memory limit (RLIMIT_AS); 0 for none
  std::uint64_t file_size_bytes = 0;        // a file-size limit (RLIMIT_FSIZE); 0 for none
  std::string stdout_path;                  // standard output goes here instead of being collected
  std::string stdin_path = "/dev/null";     // standard input comes from here
  bool stdout_closed = false;               // start with standard output closed
};

// Runs a built program with arguments in folder and collects what it printed.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& folder, bool unprivileged = false);
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& folder, const RunSetup& setup);

// The same, in two steps, so that a test can act on the running program.
pid_t start_program(const std::string& program, const std::vector<std::string>& args,
                    const std::filesystem::path& folder, const RunSetup& setup = {});
ProgramRun finish_program(pid_t pid, const std::filesystem::path& folder);

// Waits, for up to ten seconds, until the program's first thread waits in the
// system call `number` (SYS_openat, SYS_write), so that a signal sent then
// is shown to end that wait; false when it never does.
bool wait_in_system_call(pid_t pid, long number);

std::string read_file(const std::filesystem::path& path);

// A test that runs raylume_trace in a fresh folder of its own, removed after.
class TraceFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = make_temp_dir(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  void write(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }
#ifdef RAYLUME_TRACE_PROGRAM
  ProgramRun trace(const std::vector<std::string>& args) { return run_program(RAYLUME_TRACE_PROGRAM, args, folder_); }
  // A trace of the design refused with this exit code and message, printing
  // nothing and making no output.
  void expect_refused(const std::string& design, const std::string& err, int exit_code = 2) {
    const auto result = trace({design, "--output", "never.csv"});
    EXPECT_EQ(result.exit_code, exit_code);
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "never.csv"));
  }
#endif
  std::filesystem::path folder_;
};

// The text with its first `from` replaced by `to` (a failure when there is none).
inline std::string with(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

}  // namespace raylume::testing
