// quorrel-setup, run as the built executable on a temporary program directory, and the
// pieces of it that can be tried alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/WorkgroupFile.h"
#include "platform/files/Settings.h"
#include "tests/platform/engine/cursor/EngineTestSupport.h"
#include "tools/MountTable.h"

namespace quorrel::test {
namespace {

namespace fs = std::filesystem;
using platform::Recordset;
using platform::RecordsetType;
using platform::Variant;
using platform::WorkgroupFile;

// In a child process: replaces it with quorrel-setup run with `arguments`.
[[noreturn]] void ExecSetup(const std::vector<std::string>& arguments) {
  // The pointers refer to strings owned by this function. They stay valid up to execv, which on
  // success replaces the process and so never returns to free them.
  std::vector<char*> argv;
  std::string program = QUORREL_SETUP_BINARY;
  argv.push_back(program.data());
  // execv wants writable characters, so the constant arguments are copied. The copies are complete
  // before their addresses are taken; growing the vector later could move them.
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies)
    argv.push_back(argument.data());
  // execv finds the end of the list by this null pointer.
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

// Runs quorrel-setup with `arguments`, `input` on its standard input (a pipe, so it reads
// one line for a password) and its output discarded; returns its exit status.
int RunSetup(const std::vector<std::string>& arguments, const std::string& input = "") {
  // The first descriptor is the reading end, which becomes the child's standard input; the second
  // is the parent's writing end.
  int pipeFds[2];
  if (::pipe(pipeFds) != 0)
    return -1;
  const pid_t child = ::fork();
  // The child closes its own copy of the writing end. If it kept one, the pipe would stay open and
  // a read after the last line would wait forever instead of seeing the end of input.
  if (child == 0) {
    ::dup2(pipeFds[0], STDIN_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ExecSetup(arguments);
  }
  ::close(pipeFds[0]);
  // Empty input writes nothing, so the child meets the end of input at once. The writing end is
  // closed before the wait below; otherwise a child still reading and this process would wait for
  // each other.
  const ssize_t written = input.empty() ? 0 : ::write(pipeFds[1], input.data(), input.size());
  (void)written;  // a short write shows as the child's refusal
  ::close(pipeFds[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal has no exit status and gives -1, as does a pipe that could not be
  // made. 127 means that the program could not be started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs quorrel-setup on a new pseudo-terminal, typing each of `lines` once the prompt that
// asks for it has appeared; returns the exit status and everything the terminal showed.
struct TerminalRun {
  // Stays -1 unless the child exits by itself, so a failed fork or a killed child is not mistaken
  // for success.
  int status = -1;
  std::string shown;
};

TerminalRun RunSetupOnTerminal(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& lines) {
  int master = -1;
  // The child gets the new terminal as its standard input, output and error; this side holds the
  // master, which shows what the terminal displays and takes what is typed.
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    ExecSetup(arguments);
  }
  TerminalRun run;
  if (child < 0)
    return run;
  // The count of lines typed so far is the index into both the prompts and the lines, so the
  // second line waits for the second prompt.
  const char* const prompts[] = {"New password: ", "Type it again: "};
  std::size_t typed = 0;
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    // The limit of five seconds is for each silence, not for the whole run: any output starts it
    // anew.
    if (::poll(&ready, 1, 5000) <= 0)
      break;  // nothing for seconds: give up, never hang
    char buffer[256];
    const ssize_t count = ::read(master, buffer, sizeof buffer);
    // On Linux the master's read fails once the child has closed the terminal, so an error here is
    // the usual end of a run.
    if (count <= 0)
      break;
    run.shown.append(buffer, static_cast<std::size_t>(count));
    // The search covers all the output so far, since a prompt may arrive split over two reads.
    // Typing before the prompt could lose the line or have it echoed while echo is still on.
    if (typed < lines.size() && typed < 2 && run.shown.find(prompts[typed]) != std::string::npos) {
      const std::string line = lines[typed++] + "\n";
      if (::write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        break;
    }
  }
  ::close(master);
  // The master is already closed, which hangs up the terminal and normally ends a child still
  // waiting at a prompt, so the wait does not last forever after a timeout.
  int status = 0;
  if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  return run;
}

// Binary mode keeps the bytes as they are, so results can be compared exactly. A file that cannot
// be opened reads as empty text.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The settings' password, as the program reads it.
std::string ConfiguredPassword(const fs::path& directory) {
  return platform::Settings::Load(directory).DefaultPassword();
}

// Each test gets a drive of its own and a program directory that does not exist yet; creating it
// is left to setup or to the test.
class SetupRun : public ::testing::Test {
 protected:
  // The child inherits this process's environment, and a password set there would win over the one
  // setup makes. It is cleared before each test so that the caller's environment does not matter.
  void SetUp() override {
    ::unsetenv(platform::Settings::kPasswordVariable);
    directory_ = drive_.HostPath("Program");
  }

  fs::path File(const char* name) const { return directory_ / name; }

  TempDrive drive_;
  fs::path directory_;
};

// Checks the result from outside, by file mode, stored hash and raw bytes, and then through the
// engine with the password read from the new settings.
TEST_F(SetupRun, CreatesAWorkingProgramDirectory) {
  ASSERT_EQ(RunSetup({directory_.string()}), 0);

  struct stat info {};
  ASSERT_EQ(::stat(File("Quorrel.ini").c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: reading and writing for the
  // owner, nothing for others. The settings supply the password, so others must not read them.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string password = ConfiguredPassword(directory_);
  ASSERT_FALSE(password.empty());
  EXPECT_EQ(platform::Settings::Load(directory_).Drives().Root('Z'), fs::path("/"));

  // SQLite counts characters from 1, and the expected prefix is 10 characters long.
  EXPECT_EQ(SqlValue(File("System.mdw"), "SELECT substr(PasswordHash, 1, 10) FROM Users"),
            "$argon2id$");
  EXPECT_TRUE(WorkgroupFile::Open(File("System.mdw")).Verify("Test User", password));
  // Quorrel.ini is left out because the password is read from there; the other files must not hold
  // it in readable form.
  for (const char* name : {"Files.mdb", "System.mdw", "Sample.mdb"}) {
    EXPECT_EQ(ReadAll(File(name)).find(password), std::string::npos) << name;
  }

  // The control database, through the engine as the program uses it.
  platform::DatabaseEngine engine;
  // Declared after the engine and so destroyed before it: the engine is never left installed once
  // it is gone.
  const platform::ScopedDatabaseEngine installed(engine);
  engine.SetSystemDB(drive_.Path("Program\\System.mdw"));
  engine.SetDefaultUser("Test User");
  engine.SetDefaultPassword(password);
  platform::Database control = engine.Workspaces(0).OpenDatabase(drive_.Path("Program\\Files.mdb"));
  Recordset files = control.OpenRecordset("tblFiles", RecordsetType::Dynaset);
  ASSERT_EQ(files.RecordCount(), 1);
  EXPECT_EQ(files.Field("Include"), Variant(true));
  const std::string listed = files.Field("DataFileName").ToText();
  // The row stores a path with a drive letter; the drive services turn it back into the host's
  // path before it is compared.
  EXPECT_EQ(drive_.Services().HostPath(listed), File("Sample.mdb"));

  Recordset log = control.OpenRecordset("tblLog", RecordsetType::Table);
  // LogDateTime is not set here, so a row gets its date without the writer's help. Rows written
  // this fast may share a time, and the query below must still give them in the order written.
  for (const char* action : {"first", "second", "third"}) {
    log.AddNew();
    log.SetField("FileName", listed);
    log.SetField("Action", action);
    log.SetField("Outcome", "Ok");
    log.Update();
  }
  log.MoveFirst();
  EXPECT_EQ(log.Field("LogDateTime").GetKind(), Variant::Kind::Date);
  Recordset results = control.OpenRecordset("qryLogResults", RecordsetType::Snapshot);
  EXPECT_EQ(results.FieldNames(),
            (std::vector<std::string>{"LogDateTime", "FileName", "Action", "Outcome"}));
  std::vector<std::string> actions;
  for (; !results.Eof(); results.MoveNext())
    actions.push_back(results.Field("Action").ToText());
  EXPECT_EQ(actions, (std::vector<std::string>{"first", "second", "third"}));

  // The sample has free pages, so that compacting it shows.
  EXPECT_NE(SqlValue(File("Sample.mdb"), "PRAGMA freelist_count"), "0");
  EXPECT_EQ(SqlValue(File("Sample.mdb"), "SELECT count(*) FROM Customers"), "4");
}

// A second run must fill in only what is absent. Rows are added and one is deleted first, so that
// restoring the defaults would show as well as overwriting would.
TEST_F(SetupRun, RunningAgainKeepsTheFirstRunsFilesAndRows) {
  ASSERT_EQ(RunSetup({directory_.string()}), 0);
  Sql(File("Files.mdb"),
      "INSERT INTO tblFiles (DataFileName, Include) VALUES ('Z:\\kept.mdb', 0);"
      "INSERT INTO tblLog (FileName, Action, Outcome) VALUES ('x', 'Repair', 'Ok');"
      "DELETE FROM tblFiles WHERE FileID = 1");
  Sql(File("Sample.mdb"), "INSERT INTO Customers (Name) VALUES ('Added')");
  // Filled in the same order of names as the loop after the second run, which walks it by index.
  std::vector<std::string> before;
  for (const char* name : {"Files.mdb", "System.mdw", "Quorrel.ini", "Sample.mdb"}) {
    before.push_back(ReadAll(File(name)));
  }

  ASSERT_EQ(RunSetup({directory_.string()}), 0);
  std::size_t i = 0;
  for (const char* name : {"Files.mdb", "System.mdw", "Quorrel.ini", "Sample.mdb"}) {
    EXPECT_EQ(ReadAll(File(name)), before[i++]) << name;
  }
  // If setup had put back the deleted first row, its name would be joined to this one by a comma.
  EXPECT_EQ(SqlValue(File("Files.mdb"), "SELECT group_concat(DataFileName) FROM tblFiles"),
            "Z:\\kept.mdb");
  EXPECT_EQ(SqlValue(File("Files.mdb"), "SELECT count(*) FROM tblLog"), "1");
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(directory_)) {
    entries.push_back(entry.path().filename().string());
  }
  // The four files named above are the whole directory; a journal left by SQLite would count as a
  // fifth entry.
  EXPECT_EQ(entries.size(), 4u) << "no temporary file is left behind";
}

// On a host that tells case apart, a plain lookup of Files.mdb would miss this file and create a
// second one beside it. The single schema entry is the table Mine, so setup added nothing to the
// file either.
TEST_F(SetupRun, AnExistingFileInAnotherCaseIsKept) {
  fs::create_directories(directory_);
  Sql(directory_ / "FILES.MDB", "CREATE TABLE Mine (X)");
  ASSERT_EQ(RunSetup({directory_.string()}), 0);
  EXPECT_FALSE(fs::exists(File("Files.mdb")));
  EXPECT_EQ(SqlValue(directory_ / "FILES.MDB", "SELECT count(*) FROM sqlite_schema"), "1");
}

TEST_F(SetupRun, ThePasswordFromTheEnvironmentWinsAtCreation) {
  ::setenv(platform::Settings::kPasswordVariable, "from the environment", 1);
  // The status is kept and the variable cleared before the check, since a failing assertion leaves
  // the test at once and would pass the variable on to later code.
  const int status = RunSetup({directory_.string()});
  ::unsetenv(platform::Settings::kPasswordVariable);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(WorkgroupFile::Open(File("System.mdw")).Verify("Test User", "from the environment"));
  // The password serves to create the user but must not be copied into the settings.
  EXPECT_EQ(ReadAll(File("Quorrel.ini")).find("from the environment"), std::string::npos);
}

TEST_F(SetupRun, PasswordChangesBothFilesTogether) {
  ASSERT_EQ(RunSetup({directory_.string()}), 0);
  const std::string old = ConfiguredPassword(directory_);
  // Blanks, a comma, a semicolon and quotes can have a meaning in a settings file, so reading this
  // password back unchanged tests how it is written.
  const std::string next = "n3w, pass;word \"quoted\"";
  // The line end finishes the input and is not part of the password, as the comparison below
  // shows.
  ASSERT_EQ(RunSetup({"--password", directory_.string()}, next + "\n"), 0);

  EXPECT_EQ(ConfiguredPassword(directory_), next);
  EXPECT_TRUE(WorkgroupFile::Open(File("System.mdw")).Verify("Test User", next));
  EXPECT_FALSE(WorkgroupFile::Open(File("System.mdw")).Verify("Test User", old));
  struct stat info {};
  ASSERT_EQ(::stat(File("Quorrel.ini").c_str(), &info), 0);
  // Rewriting the settings must not loosen their permissions or, as checked next, lose the drive
  // mapping.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(platform::Settings::Load(directory_).Drives().Root('Z'), fs::path("/"));
  for (const char* name : {"Files.mdb", "System.mdw", "Sample.mdb"}) {
    EXPECT_EQ(ReadAll(File(name)).find(next), std::string::npos) << name;
  }
}

TEST_F(SetupRun, RefusedPasswordChangesChangeNothing) {
  ASSERT_EQ(RunSetup({directory_.string()}), 0);
  const std::string settings = ReadAll(File("Quorrel.ini"));
  const std::string workgroup = ReadAll(File("System.mdw"));
  EXPECT_NE(RunSetup({"--password", directory_.string()}, "\n"), 0);  // empty
  EXPECT_NE(RunSetup({"--password", directory_.string()}, ""), 0);    // no input at all
  EXPECT_EQ(ReadAll(File("Quorrel.ini")), settings);
  EXPECT_EQ(ReadAll(File("System.mdw")), workgroup);

  // With no workgroup file the change can be made in only one of the two places. It must be
  // refused as a whole, or the settings would hold a password that no user has.
  fs::remove(File("System.mdw"));
  EXPECT_NE(RunSetup({"--password", directory_.string()}, "other\n"), 0);
  EXPECT_EQ(ReadAll(File("Quorrel.ini")), settings);
}

TEST_F(SetupRun, OnATerminalThePasswordIsAskedTwiceWithoutEcho) {
  ASSERT_EQ(RunSetup({directory_.string()}), 0);
  const std::string settings = ReadAll(File("Quorrel.ini"));

  // Two different entries end with status 1 and leave the settings byte for byte as they were.
  const TerminalRun differing =
      RunSetupOnTerminal({"--password", directory_.string()}, {"first-try", "second-try"});
  EXPECT_EQ(differing.status, 1);
  EXPECT_EQ(ReadAll(File("Quorrel.ini")), settings);

  const TerminalRun agreeing =
      RunSetupOnTerminal({"--password", directory_.string()}, {"typed twice", "typed twice"});
  EXPECT_EQ(agreeing.status, 0) << agreeing.shown;
  // Shows that the second prompt was reached, so the missing echo checked next is not just a run
  // that stopped early.
  EXPECT_NE(agreeing.shown.find("Type it again: "), std::string::npos);
  // A terminal sends typed characters back to the master unless echo is off, so an echoed password
  // would be found in the shown text.
  EXPECT_EQ(agreeing.shown.find("typed twice"), std::string::npos) << "echoed: " << agreeing.shown;
  EXPECT_EQ(differing.shown.find("first-try"), std::string::npos) << "echoed: " << differing.shown;
  EXPECT_EQ(ConfiguredPassword(directory_), "typed twice");
  EXPECT_TRUE(WorkgroupFile::Open(File("System.mdw")).Verify("Test User", "typed twice"));
}

// Status 2 sets a wrong call apart from a refused password, which gives 1. The options are checked
// before anything is created.
TEST_F(SetupRun, UnknownOptionsAreRefused) {
  EXPECT_EQ(RunSetup({"--frobnicate", directory_.string()}), 2);
  EXPECT_FALSE(fs::exists(directory_));
}

struct MountCase {
  const char* name;
  const char* line;
  const char* mountPoint;  // nullptr: the line gives no mount
  bool pseudo;
};

class MountLine : public ::testing::TestWithParam<MountCase> {};

// A line without a mount must give an empty list; the type is then not looked at, so the last
// field of such a case has no effect.
TEST_P(MountLine, IsReadAndClassified) {
  const std::vector<Mount> mounts = ParseMounts(GetParam().line);
  if (GetParam().mountPoint == nullptr) {
    EXPECT_TRUE(mounts.empty());
    return;
  }
  ASSERT_EQ(mounts.size(), 1u);
  EXPECT_EQ(mounts[0].mountPoint, GetParam().mountPoint);
  EXPECT_EQ(IsPseudoFilesystem(mounts[0].type), GetParam().pseudo);
}

// Escapes are a backslash and three octal digits: 040 is 4 * 8 = 32, a blank; 134 is 64 + 24 + 4 =
// 92, a backslash; 011 is 9, a tab. Network and memory filesystems count as pseudo too. The
// truncated line has no type field and gives no mount.
INSTANTIATE_TEST_SUITE_P(
    Lines, MountLine,
    ::testing::Values(
        MountCase{"Root", "/dev/vda / ext4 rw,relatime 0 0", "/", false},
        MountCase{"EscapedBlank", "/dev/sdb1 /media/my\\040disk vfat rw 0 0", "/media/my disk",
                  false},
        MountCase{"EscapedBackslash", "/dev/sdc1 /mnt/a\\134b xfs rw 0 0", "/mnt/a\\b", false},
        MountCase{"EscapedTab", "/dev/sdc2 /mnt/a\\011b xfs rw 0 0", "/mnt/a\tb", false},
        MountCase{"EscapedSource", "/dev/my\\040disk /mnt/c ext4 rw 0 0", "/mnt/c", false},
        MountCase{"Proc", "proc /proc proc rw 0 0", "/proc", true},
        MountCase{"Tmpfs", "tmpfs /dev/shm tmpfs rw 0 0", "/dev/shm", true},
        MountCase{"Cgroup", "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0", "/sys/fs/cgroup", true},
        MountCase{"Network", "srv:/export /net nfs4 rw 0 0", "/net", true},
        MountCase{"Truncated", "/dev/sdd1 /mnt", nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Of four lines the second is empty and the third lacks a type, so two mounts remain. The last
// line counts although no line end follows it.
TEST(MountLines, KeepTheirOrderAndSkipBlankAndTruncatedLines) {
  const std::vector<Mount> mounts = ParseMounts(
      "/dev/vda / ext4 rw 0 0\n\n/dev/vdb /mnt/one\n/dev/my\\040disk /mnt/two ext4 rw 0 0");
  ASSERT_EQ(mounts.size(), 2u);
  EXPECT_EQ(mounts[0].mountPoint, "/");
  EXPECT_EQ(mounts[1].source, "/dev/my disk");
  EXPECT_EQ(mounts[1].mountPoint, "/mnt/two");
  EXPECT_EQ(mounts[1].type, "ext4");
  EXPECT_TRUE(ParseMounts("").empty());
}

TEST(DriveMapForMounts, GivesOneLetterToEachFurtherFilesystem) {
  TempDrive drive;
  drive.MakeDirectory("one");
  // The same filesystem as "/" (or as the temporary directory) gets no letter of its own;
  // a mount point that is no directory or does not exist is skipped.
  const std::string root = drive.Root().string();
  // One line for each outcome: the root, a real directory, a path that does not exist, and a
  // pseudo filesystem.
  const auto drives =
      DriveMapForMounts(ParseMounts("/dev/vda / ext4 rw 0 0\n"
                                    "/dev/vdb " +
                                    root +
                                    "/one ext4 rw 0 0\n"
                                    "/dev/vdc /does/not/exist ext4 rw 0 0\n"
                                    "proc /proc proc rw 0 0\n"));
  EXPECT_EQ(drives.Root('Z'), fs::path("/"));
  struct stat rootInfo {};
  struct stat oneInfo {};
  ASSERT_EQ(::stat("/", &rootInfo), 0);
  ASSERT_EQ(::stat((root + "/one").c_str(), &oneInfo), 0);
  // Whether the directory gets a letter depends on the device numbers the host reports, not on the
  // sources named in the lines. On the root's own device only Z is given; on another, C is added
  // and listed first.
  EXPECT_EQ(drives.Letters(), rootInfo.st_dev == oneInfo.st_dev ? "Z" : "CZ");
}

}  // namespace
}  // namespace quorrel::test
