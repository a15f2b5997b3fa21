/*
 * Gives a test a private host directory under a drive letter and takes it away afterwards. The
 * constructor makes the directory, maps it, builds the services over the map and only then
 * installs them; the destructor uninstalls them before it removes the tree. File contents are
 * written and read through host streams at the path that HostPath gives, not through the installed
 * services.
 */
#include "tests/support/TempDrive.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;

fs::path MakeTemporaryDirectory() {
  std::error_code error;
  fs::path base = fs::temp_directory_path(error);
  if (error) {
    base = "/tmp";
  }
  std::string name = (base / "quorrel-test-XXXXXX").native();
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and name
  // holds the real directory afterwards.
  if (::mkdtemp(name.data()) == nullptr) {
    throw std::runtime_error("TempDrive: cannot create a directory in " + base.string());
  }
  return fs::canonical(name);
}

// Gives the owner every permission on every directory below `root`, so that a test that made
// one read-only does not stop the removal.
void MakeRemovable(const fs::path& root) {
  std::error_code error;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Links are skipped because fs::permissions follows them and could change a directory outside
    // the root. The iterator descends only at the next increment, so a directory gets its
    // permissions before it is entered.
    if (it->is_directory(error) && !it->is_symlink(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
}

}  // namespace

TempDrive::TempDrive(char letter) : letter_(letter), root_(MakeTemporaryDirectory()) {
  platform::DriveMap drives = platform::DriveMap::Default();
  drives.Map(letter, root_);
  services_ = std::make_unique<platform::PosixFileServices>(std::move(drives));
  services_->ChDrive(std::string(1, letter));
  installed_ = std::make_unique<platform::ScopedFileServices>(*services_);
}

TempDrive::~TempDrive() {
  installed_.reset();
  MakeRemovable(root_);
  std::error_code error;
  fs::remove_all(root_, error);
}

std::string TempDrive::Path(std::string_view name) const {
  return std::string{letter_, ':', '\\'} + std::string(name);
}

fs::path TempDrive::HostPath(std::string_view name) const {
  std::string relative(name);
  for (char& c : relative) {
    if (c == '\\') {
      c = '/';
    }
  }
  // A leading slash would make the name absolute, and root_ / "/a" is "/a", outside the drive. So
  // "\data\a.mdb" is cut to "data/a.mdb" first.
  while (!relative.empty() && relative.front() == '/') {
    relative.erase(0, 1);
  }
  return relative.empty() ? root_ : root_ / relative;
}

void TempDrive::WriteFile(std::string_view name, std::string_view contents) const {
  const fs::path path = HostPath(name);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // Flushing here brings out a late write error, such as a full disk, that the stream's destructor
  // would swallow.
  if (!out.flush()) {
    throw std::runtime_error("TempDrive: cannot write " + path.string());
  }
}

std::string TempDrive::ReadFile(std::string_view name) const {
  std::ifstream in(HostPath(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TempDrive::MakeDirectory(std::string_view name) const {
  fs::create_directories(HostPath(name));
}

}  // namespace quorrel::test
