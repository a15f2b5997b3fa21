// The in-use check before a repair: a file another process holds, in whatever way, is seen;
// a file nobody else holds is not; this process's own descriptors and locks are neither
// counted nor disturbed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "platform/engine/FileIdentity.h"
#include "platform/engine/OpenFileHolders.h"
#include "tests/support/TempDrive.h"

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;
using platform::FileIdentity;
using platform::OpenFileHolders;

// A child process that runs `hold` (async-signal-safe calls only), tells the parent it is
// done and waits until it is stopped, by its id, when the object goes.
class Holder {
 public:
  explicit Holder(const std::function<void()>& hold) {
    int ready[2];
    if (::pipe(ready) != 0)
      throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      hold();
      (void)::write(ready[1], "r", 1);
      for (;;)
        ::pause();
    }
    ::close(ready[1]);
    char done = 0;
    (void)::read(ready[0], &done, 1);
    ::close(ready[0]);
  }
  ~Holder() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

 private:
  pid_t pid_ = -1;
};

class InUseCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(Held()) << "held";
    std::ofstream(Other()) << "other";
  }
  fs::path Held() const { return drive_.HostPath("held.db"); }
  fs::path Other() const { return drive_.HostPath("other.db"); }

  TempDrive drive_;
};

struct HoldCase {
  const char* name;
  // Sets the scene for the file at the path: a Holder, or descriptors of this process.
  std::function<std::unique_ptr<Holder>(const fs::path&, int& ownFd)> scene;
  bool askedByOtherName;  // the check is given another file's name with the identity
  bool byName;            // the answer of the check by name
  bool byScan;            // the answer of the scan
};

// Failure messages show the case by its name.
void PrintTo(const HoldCase& c, std::ostream* out) {
  *out << c.name;
}

class InUseCases : public InUseCheck, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(InUseCases, AnswerAsTheHoldersAre) {
  const HoldCase& c = GetParam();
  int ownFd = -1;
  const std::unique_ptr<Holder> holder = c.scene(Held(), ownFd);
  const FileIdentity identity = *FileIdentity::Of(Held());
  const fs::path name = c.askedByOtherName ? Other() : Held();
  EXPECT_EQ(OpenFileHolders::OtherProcessHasOpen(name, identity), c.byName);
  EXPECT_EQ(OpenFileHolders::OtherProcessHasOpen(identity), c.byScan);
  if (ownFd >= 0)
    ::close(ownFd);
}

std::unique_ptr<Holder> HoldOpen(const fs::path& file, int flags) {
  const std::string path = file.string();
  return std::make_unique<Holder>([path, flags] { (void)::open(path.c_str(), flags); });
}

INSTANTIATE_TEST_SUITE_P(
    Holders, InUseCases,
    ::testing::Values(
        HoldCase{"Nobody", [](const fs::path&, int&) { return std::unique_ptr<Holder>(); }, false,
                 false, false},
        HoldCase{"ReaderElsewhere", [](const fs::path& f, int&) { return HoldOpen(f, O_RDONLY); },
                 false, true, true},
        HoldCase{"WriterElsewhere", [](const fs::path& f, int&) { return HoldOpen(f, O_RDWR); },
                 false, true, true},
        HoldCase{"OpenedAndClosedElsewhere",
                 [](const fs::path& f, int&) {
                   const std::string path = f.string();
                   return std::make_unique<Holder>(
                       [path] { ::close(::open(path.c_str(), O_RDWR)); });
                 },
                 false, false, false},
        // A mapping keeps the file open without a descriptor: the kernel counts it, the
        // scan of descriptors cannot see it.
        HoldCase{"MappedElsewhere",
                 [](const fs::path& f, int&) {
                   const std::string path = f.string();
                   return std::make_unique<Holder>([path] {
                     const int fd = ::open(path.c_str(), O_RDONLY);
                     (void)::mmap(nullptr, 4, PROT_READ, MAP_SHARED, fd, 0);
                     ::close(fd);
                   });
                 },
                 false, true, false},
        HoldCase{"OnlyThisProcess",
                 [](const fs::path& f, int& own) {
                   own = ::open(f.c_str(), O_RDWR);
                   return std::unique_ptr<Holder>();
                 },
                 false, false, false},
        HoldCase{"ThisProcessAndAnother",
                 [](const fs::path& f, int& own) {
                   own = ::open(f.c_str(), O_RDONLY);
                   return HoldOpen(f, O_RDONLY);
                 },
                 false, true, true},
        // The name now names a file nobody holds; the file with the identity is held.
        HoldCase{"NameOfAnotherFile", [](const fs::path& f, int&) { return HoldOpen(f, O_RDONLY); },
                 true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Closing any descriptor of a file drops this process's POSIX locks on it (SQLite's locks are
// such locks): a file this process has locked must come out of the check still locked.
TEST_F(InUseCheck, KeepsThisProcessesLocks) {
  const int own = ::open(Held().c_str(), O_RDWR);
  ASSERT_GE(own, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  ASSERT_EQ(::fcntl(own, F_SETLK, &lock), 0);

  EXPECT_FALSE(OpenFileHolders::OtherProcessHasOpen(Held(), *FileIdentity::Of(Held())));

  // Another process asks whether the byte is locked.
  int answer[2];
  ASSERT_EQ(::pipe(answer), 0);
  const std::string path = Held().string();
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 1;
    const char locked = (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) ? 'y' : 'n';
    (void)::write(answer[1], &locked, 1);
    ::_exit(0);
  }
  ::close(answer[1]);
  char locked = 0;
  ASSERT_EQ(::read(answer[0], &locked, 1), 1);
  ::close(answer[0]);
  ::waitpid(child, nullptr, 0);
  ::close(own);
  EXPECT_EQ(locked, 'y');
}

}  // namespace
}  // namespace quorrel::test
