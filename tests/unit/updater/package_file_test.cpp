// The file a package downloads to: nameless, this user's alone, in a
// private folder, read back in pieces.

#include "updater/package_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"

namespace sv::updater {
namespace {

namespace fs = std::filesystem;

// Stores bytes in a file without a name inside a folder made for it, then reads them back.
// create() makes the folder and the file, append() adds to the end, and head() and read_each()
// both read from the start, so one read does not disturb the next. The second test makes create()
// fail.
TEST(PackageFile, NamelessPrivateAndReadBackInPieces) {
  testing::TempDir dir;
  const fs::path folder = dir.path() / "share" / "sorvane";
  std::optional<PackageFile> file;
  {
    auto made = PackageFile::create(folder);
    ASSERT_TRUE(made.ok()) << made.error();
    file.emplace(std::move(*made));
  }
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms(0700));
  struct stat st {};
  ASSERT_EQ(::fstat(file->fd(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_nlink, 0u) << "no name: nothing is left when the program ends";
  EXPECT_TRUE(fs::is_empty(folder));

  std::string bytes;
  // A cycle of 26 letters does not fit evenly into a power-of-two buffer, so pieces that came back
  // swapped or repeated would spoil the comparison.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>('a' + i % 26);
  ASSERT_TRUE(file->append(bytes.substr(0, 5)).ok());
  ASSERT_TRUE(file->append(bytes.substr(5)).ok());
  EXPECT_EQ(file->size(), bytes.size());
  EXPECT_EQ(file->head(7).value(), "abcdefg");
  // A limit past the end, here 1 MiB for 200000 bytes, gives the whole file and no error.
  EXPECT_EQ(file->head(size_t{1} << 20).value(), bytes);
  std::string back;
  size_t pieces = 0;
  ASSERT_TRUE(file->read_each([&](std::string_view piece) {
                    back += piece;
                    ++pieces;
                    return ok();
                  })
                  .ok());
  EXPECT_EQ(back, bytes);
  EXPECT_GT(pieces, 1u) << "read in pieces, not whole";
  EXPECT_EQ(file->read_each([](std::string_view) { return err("stop"); }).error(), "stop");

  file.reset();
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST(PackageFile, AFolderItCannotUseIsAClearError) {
  testing::TempDir dir;
  const fs::path blocked = dir.path() / "file";
  // A plain file stands where a parent folder is needed, so making the folder fails even for root.
  std::ofstream(blocked) << "x";
  auto made = PackageFile::create(blocked / "sorvane");
  ASSERT_FALSE(made.ok());
  EXPECT_TRUE(
      made.error().starts_with("the update cannot be stored in " + (blocked / "sorvane").string() + ": "))
      << made.error();
  EXPECT_FALSE(PackageFile::create("").ok());
}

}  // namespace
}  // namespace sv::updater
