// Faults a user can cause, for both programs: every refused value class of
// every option, files that cannot be written, and files that must survive.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "prescription/vadi_options.h"
#include "reference/reference_options.h"
#include "tests/test_support.h"

namespace raylume {
namespace {

using testing::read_file;

struct Program {
  const char* name;
  const char* path;
  std::vector<std::string> run_args;  // what a valid run needs besides the option under test
  std::string_view usage;
  std::vector<std::string> real_options;
  std::vector<std::string> positive_options;
};

const Program kPrograms[] = {
    {"raylume_reference", RAYLUME_REFERENCE_PROGRAM, {}, kReferenceUsage,
     {"--field-x-deg", "--field-y-deg", "--distance-m", "--divergence-deg", "--wavelength-nm"},
     {"--distance-m", "--wavelength-nm"}},
    {"raylume_vadi", RAYLUME_VADI_PROGRAM, {"--telescope", "SST"}, kVadiUsage,
     {"--field-x-deg", "--field-y-deg", "--wavelength-nm"},
     {"--wavelength-nm"}},
};

// Texts every real parser refuses, one per class of its rules.
const std::vector<std::string> kRefusedReals = {"",    " 1",  "1 ",  "1,5", "1.5x", "0.5.", "inf",
                                                "nan", "1e999", "-1e400", "0x", "--1", "1e", "\t2"};
const std::vector<std::string> kRefusedCounts = {"0",    "000", "",   "-1",  "+5", " 5", "5 ",
                                                 "0x10", "1e3", "1.0", "18446744073709551616", "12a"};

class ProgramFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::make_temp_dir();
    std::ofstream(folder_ / "keep.csv") << "keep me\n";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void expect_usage_error(const Program& program, std::vector<std::string> args) {
    SCOPED_TRACE(::testing::PrintToString(args));
    args.insert(args.end(), {"--output", "keep.csv"});
    const auto result = testing::run_program(program.path, args, folder_);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, program.usage);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(folder_ / "keep.csv"), "keep me\n");
  }

  std::filesystem::path folder_;
};

TEST_F(ProgramFaults, EveryOptionRefusesEveryBadValueClass) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    for (const std::string& option : program.real_options) {
      for (const std::string& value : kRefusedReals) expect_usage_error(program, {option, value});
    }
    for (const std::string& option : program.positive_options) {
      for (const std::string value : {"0", "-0", "-1", "-1e-300"}) expect_usage_error(program, {option, value});
    }
    for (const std::string& value : kRefusedCounts) expect_usage_error(program, {"--photons", value});
    // The output name is taken as it stands, so it is refused only when missing.
    const auto missing_value = testing::run_program(program.path, {"--output"}, folder_);
    EXPECT_EQ(missing_value.exit_code, 2);
  }
  expect_usage_error(kPrograms[0], {"--divergence-deg", "-1"});
  expect_usage_error(kPrograms[0], {"--source", "LASER"});
  expect_usage_error(kPrograms[0], {"--source", ""});
}

TEST_F(ProgramFaults, UnwritableOutputs) {
  std::filesystem::create_directory(folder_ / "dir");
  std::ofstream(folder_ / "readonly.csv") << "read only\n";
  std::filesystem::permissions(folder_ / "readonly.csv", std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::group_read |
                                                             std::filesystem::perms::others_read);
  std::filesystem::permissions(folder_, std::filesystem::perms::all);
  struct Case {
    std::string path;
    std::string photons;
  };
  // A short run into a full device fails only when its last rows are flushed,
  // a long one as soon as its first block is handed over.
  const Case cases[] = {{"missing/paths.csv", "10"}, {"dir", "10"},        {"", "10"},
                        {"readonly.csv", "10"},      {"/dev/full", "10"}, {"/dev/full", "100000"}};
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    // A copy beside the files, so that an unprivileged run can reach it
    // wherever the build lives.
    const std::filesystem::path copy = folder_ / program.name;
    std::filesystem::copy_file(program.path, copy);
    for (const Case& c : cases) {
      SCOPED_TRACE("'" + c.path + "', " + c.photons + " photons");
      std::vector<std::string> args = program.run_args;
      args.insert(args.end(), {"--photons", c.photons, "--output", c.path});
      const auto result = testing::run_program(copy.string(), args, folder_, /*unprivileged=*/true);
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "Cannot write " + c.path + "\n");
    }
  }
  EXPECT_EQ(read_file(folder_ / "readonly.csv"), "read only\n");
}

TEST_F(ProgramFaults, UnknownTelescopeLeavesAnExistingFileUntouched) {
  const auto result = testing::run_program(RAYLUME_VADI_PROGRAM, {"--telescope", "Sst", "--output", "keep.csv"}, folder_);
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err, kTelescopeMessage);
  EXPECT_EQ(read_file(folder_ / "keep.csv"), "keep me\n");
}

}  // namespace
}  // namespace raylume
