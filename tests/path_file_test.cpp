/*
 * Tests of the path file writer and of the line reader. The writer is used in the order
 * open_path_file, write_path_header, write_path_row for each photon, then close_path_file, whose
 * result tells whether the buffered rows reached the file; the tests cover replacing an existing
 * file, paths that cannot be opened, and a full device caught either at close or once a block is
 * handed over. The reader, from open_path_reader, gives lines through next_line until it returns
 * nothing, counting line_number and setting line_too_long once a line is longer than kMaxRowBytes,
 * even across a buffer refill or without a line feed.
 */
#include "model/path_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "tests/test_support.h"

namespace raylume {
namespace {

using testing::row_text;

TEST(PathFile, WritesHeaderAndRowsAndReplacesAnExistingFile) {
  const auto folder = testing::make_temp_dir();
  const std::string path = (folder / "paths.csv").string();
  {
    // The old content is longer than what replaces it, so the exact size check below shows the
    // file was truncated rather than overwritten in place.
    std::FILE* old = std::fopen(path.c_str(), "w");
    std::fputs("old content that is longer than the new one\n", old);
    std::fclose(old);
  }
  auto file = open_path_file(path);
  ASSERT_TRUE(file);
  write_path_header(*file);
  SourcePhoton photon;
  const PhotonPath row = start_path(7, {1, 2, 3});
  // More rows than the buffer holds, so whole blocks go out during the run.
  for (int i = 0; i < 20000; ++i) ASSERT_TRUE(write_path_row(*file, photon, row));
  ASSERT_TRUE(close_path_file(*file));
  const std::string text = testing::read_file(path);
  const std::string expected_row = row_text(photon, row);
  // With 20000 identical rows, a block lost or written twice at a buffer boundary changes the
  // size, and the last row shows the final flush at close arrived whole.
  EXPECT_EQ(text.size(), kPathHeader.size() + 20000 * expected_row.size());
  EXPECT_EQ(text.substr(0, kPathHeader.size()), kPathHeader);
  EXPECT_EQ(text.substr(text.size() - expected_row.size()), expected_row);
  std::filesystem::remove_all(folder);
}

TEST(PathFile, RefusesPathsThatCannotBeOpened) {
  const auto folder = testing::make_temp_dir();
  EXPECT_FALSE(open_path_file(""));
  // A directory and a file in a folder that does not exist are both refused, like the empty path.
  EXPECT_FALSE(open_path_file(folder.string()));
  EXPECT_FALSE(open_path_file((folder / "missing" / "paths.csv").string()));
  std::filesystem::remove_all(folder);
}

TEST(PathFile, ReportsAFullDevice) {
  // /dev/full opens normally but each write to it fails for lack of space, so failure appears only
  // when buffered data is written out.
  auto file = open_path_file("/dev/full");
  ASSERT_TRUE(file);
  write_path_header(*file);
  const SourcePhoton photon;
  const PhotonPath row = start_path(0, {});
  // A small run fails only when the last rows are flushed ...
  EXPECT_TRUE(write_path_row(*file, photon, row));
  EXPECT_FALSE(close_path_file(*file));
  // ... a long one as soon as the first block is handed over.
  auto long_file = open_path_file("/dev/full");
  ASSERT_TRUE(long_file);
  bool failed_early = false;
  // The loop stops at the first refused row instead of writing all 100000 after the device has
  // failed.
  for (int i = 0; i < 100000 && !failed_early; ++i) failed_early = !write_path_row(*long_file, photon, row);
  EXPECT_TRUE(failed_early);
  EXPECT_FALSE(close_path_file(*long_file));
}


TEST(PathFileReader, LinesAcrossBufferFillsAndALastLineWithoutFeed) {
  const auto folder = testing::make_temp_dir();
  const auto path = folder / "lines.txt";
  {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 100000; ++i) out << "line " << i << std::string(static_cast<std::size_t>(i % 97), 'x') << '\n';
    out << std::string(kMaxRowBytes, 'a') << '\n' << "\n" << "last";
  }
  auto reader = open_path_reader(path.string());
  ASSERT_TRUE(reader);
  for (int i = 0; i < 100000; ++i) {
    const auto line = next_line(*reader);
    ASSERT_TRUE(line);
    ASSERT_EQ(*line, "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'x'));
  }
  // A line of exactly kMaxRowBytes is still accepted; only a longer one sets line_too_long.
  EXPECT_EQ(next_line(*reader), std::string(kMaxRowBytes, 'a'));
  EXPECT_EQ(next_line(*reader), "");
  EXPECT_EQ(next_line(*reader), "last");
  // 100000 numbered lines, the long line, the empty line and "last" without a feed make 100003.
  EXPECT_EQ(reader->line_number, 100003u);
  EXPECT_FALSE(next_line(*reader));
  EXPECT_FALSE(reader->line_too_long);
  EXPECT_FALSE(read_failed(*reader));
  EXPECT_FALSE(open_path_reader((folder / "missing.csv").string()));
  std::filesystem::remove_all(folder);
}

TEST(PathFileReader, StopsAtALineLongerThanAnyRow) {
  const auto folder = testing::make_temp_dir();
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t line;
  };
  // In the straddling case kPathBufferBytes - 10 line feeds make that many empty lines, so the
  // long line is number kPathBufferBytes - 9 and starts ten bytes before offset kPathBufferBytes.
  const Case cases[] = {
      {"within one buffer fill", "short\n" + std::string(kMaxRowBytes + 1, 'a') + "\nmore\n", 2},
      {"without a line feed", "short\n" + std::string(3 * kPathBufferBytes, 'a'), 2},
      {"straddling a fill", std::string(kPathBufferBytes - 10, '\n') + std::string(kMaxRowBytes + 1, 'a') + "\n",
       kPathBufferBytes - 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder / "long.txt";
    std::ofstream(path, std::ios::binary) << c.text;
    auto reader = open_path_reader(path.string());
    ASSERT_TRUE(reader);
    // Reading stops at the long line rather than skipping it, so line_number is left at that line.
    while (next_line(*reader)) {
    }
    EXPECT_TRUE(reader->line_too_long);
    EXPECT_EQ(reader->line_number, c.line);
    EXPECT_FALSE(next_line(*reader));
    // The kept text of the long line stays bounded, even in the case three buffers long with no
    // line feed.
    EXPECT_LE(reader->long_line.capacity(), 4 * kMaxRowBytes);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace raylume
