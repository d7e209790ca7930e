// Faults a user can cause, for both programs: every refused value class of
// every option, files that cannot be written, and files that must survive.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "model/path_file.h"
#include "model/program_main.h"

#include "prescription/vadi_options.h"
#include "trace/trace_options.h"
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
#ifdef RAYLUME_TRACE_PROGRAM
    // The SST as a design file, which every test folder holds (SetUp).
    {"raylume_trace", RAYLUME_TRACE_PROGRAM, {"sst.toml"}, kTraceUsage,
     {"--field-x-deg", "--field-y-deg", "--wavelength-nm"},
     {"--wavelength-nm"}},
#endif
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
#ifdef RAYLUME_TRACE_PROGRAM
    std::ofstream(folder_ / "sst.toml")
        << testing::run_program(RAYLUME_TRACE_PROGRAM, {"--print-design", "SST"}, folder_).out;
    std::filesystem::permissions(folder_ / "sst.toml", std::filesystem::perms::all);
#endif
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // The designed programs print their usage text alone; raylume_trace also
  // names the option it refuses, on standard error.
  void expect_usage_error(const Program& program, std::vector<std::string> args) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const std::string option = args.front();
    args.insert(args.end(), {"--output", "keep.csv"});
    const auto result = testing::run_program(program.path, args, folder_);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, program.usage);
    if (std::string_view(program.name) == "raylume_trace") {
      EXPECT_EQ(result.err.rfind(option + ": must be ", 0), 0u) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
    } else {
      EXPECT_EQ(result.err, "");
    }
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

// Waits until the file holds more than a few blocks of rows, so that a
// signal meets a run in the middle of its loop.
bool wait_for_rows(const std::filesystem::path& file) {
  for (int i = 0; i < 2000; ++i) {
    std::error_code error;
    if (std::filesystem::file_size(file, error) > 4 * kPathBufferBytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_F(ProgramFaults, AStopSignalLeavesNoPartialFile) {
  for (const Program& program : kPrograms) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(program.name) + " " + strsignal(signal));
      std::vector<std::string> args = program.run_args;
      args.insert(args.end(), {"--photons", "5000000", "--output", "keep.csv"});
      const pid_t pid = testing::start_program(program.path, args, folder_);
      ASSERT_TRUE(wait_for_rows(folder_ / "keep.csv"));
      kill(pid, signal);
      const auto result = testing::finish_program(pid, folder_);
      EXPECT_EQ(result.exit_code, 128 + signal);
      EXPECT_EQ(result.out, "");
      EXPECT_FALSE(std::filesystem::exists(folder_ / "keep.csv"));
    }
  }
}

TEST_F(ProgramFaults, AStopSignalLeavesADeviceAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  // A private null device: if a run wrongly removed its output, it would
  // remove this node, not the system's /dev/null.
  const auto device = folder_ / "null";
  ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    std::vector<std::string> args = program.run_args;
    args.insert(args.end(), {"--photons", "5000000", "--output", device.string()});
    const pid_t pid = testing::start_program(program.path, args, folder_);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    kill(pid, SIGTERM);
    EXPECT_EQ(testing::finish_program(pid, folder_).exit_code, 128 + SIGTERM);
    EXPECT_TRUE(std::filesystem::is_character_file(device));
  }
}

// A FIFO that nobody reads (as the output) or writes (as raylume_trace's
// design) makes opening it wait; a stop signal ends the wait and the run,
// and the FIFO, which the run did not create, stays.
TEST_F(ProgramFaults, AStopSignalEndsAWaitOnAFifo) {
  const auto fifo = folder_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  std::vector<std::pair<const Program*, std::vector<std::string>>> runs;
  for (const Program& program : kPrograms) {
    std::vector<std::string> args = program.run_args;
    args.insert(args.end(), {"--photons", "10", "--output", "fifo"});
    runs.emplace_back(&program, args);
  }
#ifdef RAYLUME_TRACE_PROGRAM
  runs.emplace_back(&kPrograms[2], std::vector<std::string>{"fifo", "--output", "paths.csv"});
#endif
  for (const auto& [program, args] : runs) {
    for (const int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(program->name) + " " + ::testing::PrintToString(args) + " " + strsignal(signal));
      const pid_t pid = testing::start_program(program->path, args, folder_);
      EXPECT_TRUE(testing::wait_in_system_call(pid, SYS_openat)) << "the open never waited";
      kill(pid, signal);
      const auto result = testing::finish_program(pid, folder_);
      EXPECT_EQ(result.exit_code, 128 + signal);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "");
      EXPECT_TRUE(std::filesystem::is_fifo(fifo));
      EXPECT_FALSE(std::filesystem::exists(folder_ / "paths.csv"));
    }
  }
}

// A reader that opens the FIFO and never reads fills the pipe: the write
// waits, and a stop signal ends it too.
TEST_F(ProgramFaults, AStopSignalEndsAWriteToAFullPipe) {
  const auto fifo = folder_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    std::vector<std::string> args = program.run_args;
    args.insert(args.end(), {"--photons", "100000", "--output", "fifo"});
    const pid_t pid = testing::start_program(program.path, args, folder_);
    EXPECT_TRUE(testing::wait_in_system_call(pid, SYS_write)) << "the write never waited";
    kill(pid, SIGTERM);
    const auto result = testing::finish_program(pid, folder_);
    EXPECT_EQ(result.exit_code, 128 + SIGTERM);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    char drain[1 << 16];
    while (read(reader, drain, sizeof drain) > 0) {
    }
  }
  close(reader);
}

TEST_F(ProgramFaults, AFailedWriteRemovesTheRegularFile) {
  testing::RunSetup setup;
  setup.file_size_bytes = 1 << 20;  // the disk is full after 1 MiB
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    std::vector<std::string> args = program.run_args;
    args.insert(args.end(), {"--photons", "100000", "--output", "keep.csv"});
    const auto result = testing::run_program(program.path, args, folder_, setup);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Cannot write keep.csv\n");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "keep.csv"));
    // Through a symbolic link, the partial file it leads to is removed, and
    // the link, which the run did not make, stays.
    std::filesystem::create_symlink("target.csv", folder_ / "link.csv");
    args.back() = "link.csv";
    EXPECT_EQ(testing::run_program(program.path, args, folder_, setup).exit_code, 1);
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "link.csv"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "target.csv"));
    std::filesystem::remove(folder_ / "link.csv");
  }
}

TEST_F(ProgramFaults, ALostSummaryIsAFailureButTheFileIsWhole) {
  testing::RunSetup closed;
  closed.stdout_closed = true;
  testing::RunSetup full;
  full.stdout_path = "/dev/full";
  for (const Program& program : kPrograms) {
    for (const testing::RunSetup& setup : {closed, full}) {
      SCOPED_TRACE(std::string(program.name) + (setup.stdout_closed ? ", closed" : ", full"));
      std::vector<std::string> args = program.run_args;
      args.insert(args.end(), {"--photons", "10", "--output", "paths.csv"});
      const auto result = testing::run_program(program.path, args, folder_, setup);
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(result.err, "Cannot write the summary to standard output; the path file is complete\n");
      EXPECT_EQ(std::count(std::istreambuf_iterator<char>(std::ifstream(folder_ / "paths.csv").rdbuf()), {}, '\n'), 11);
    }
  }
}

// Under any memory limit a run either completes or ends with a message and
// exit code 1; it never aborts, and never leaves a partial file.
TEST_F(ProgramFaults, EveryMemoryLimitEndsCleanly) {
#ifdef RAYLUME_SANITIZED
  GTEST_SKIP() << "a sanitized program cannot start under a memory limit";
#endif
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    int failures = 0;
    for (std::uint64_t limit = 5u << 20; limit <= 12u << 20; limit += 64u << 10) {
      SCOPED_TRACE(limit);
      testing::RunSetup setup;
      setup.address_space_bytes = limit;
      std::vector<std::string> args = program.run_args;
      args.insert(args.end(), {"--photons", "20000", "--output", "paths.csv"});
      const auto result = testing::run_program(program.path, args, folder_, setup);
      if (result.exit_code == 127) continue;  // too little for the loader to start the program at all
      const std::filesystem::path file = folder_ / "paths.csv";
      if (result.exit_code == 0) {
        EXPECT_EQ(std::filesystem::file_size(file) > 20000 * 100, true);
      } else {
        ++failures;
        ASSERT_EQ(result.exit_code, 1) << result.err;
        EXPECT_TRUE(result.err == kNoMemoryMessage || result.err == "Cannot generate the requested source photons\n")
            << result.err;
        // The reference tracer opens its file before it makes its photons and
        // then leaves the header alone; nothing else leaves a file.
        if (std::filesystem::exists(file)) {
          EXPECT_EQ(read_file(file), kPathHeader);
        }
      }
      std::filesystem::remove(file);
    }
    EXPECT_GT(failures, 0) << "no limit was tight enough to make a run fail";
  }
}

}  // namespace
}  // namespace raylume
