// FolderListings: each folder read once, and answered as it was then.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/FolderListings.h"
#include "tests/support/TempDrive.h"

namespace platform {
namespace {

std::vector<std::string> Sorted(const std::vector<std::string>& names) {
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

TEST(FolderListings, ReadsEachFolderOnceAndKeepsWhatItSaw) {
  quorrel::test::TempDrive temp;
  std::filesystem::create_directory(temp.Root() / "a");
  std::filesystem::create_directory(temp.Root() / "b");
  std::ofstream(temp.Root() / "a" / "one.mdb") << "1";
  std::ofstream(temp.Root() / "b" / "two.mdb") << "2";

  FolderListings listings;
  const std::vector<std::string>* a = listings.Of(temp.Root() / "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Sorted(*a), std::vector<std::string>{"one.mdb"});

  // A name made after the first read is not seen: the folder is not read again.
  std::ofstream(temp.Root() / "a" / "later.mdb") << "3";
  EXPECT_EQ(Sorted(*listings.Of(temp.Root() / "a")), std::vector<std::string>{"one.mdb"});
  // Another folder is read on its own.
  const std::vector<std::string>* b = listings.Of(temp.Root() / "b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Sorted(*b), std::vector<std::string>{"two.mdb"});
  // A fresh memo reads the folder as it is now.
  FolderListings fresh;
  EXPECT_EQ(Sorted(*fresh.Of(temp.Root() / "a")),
            (std::vector<std::string>{"later.mdb", "one.mdb"}));
}

TEST(FolderListings, AFolderThatCannotBeReadIsNoListing) {
  quorrel::test::TempDrive temp;
  std::ofstream(temp.Root() / "file") << "x";
  FolderListings listings;
  EXPECT_EQ(listings.Of(temp.Root() / "missing"), nullptr);
  EXPECT_EQ(listings.Of(temp.Root() / "file"), nullptr);
}

}  // namespace
}  // namespace platform
