#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "data/ConfigureEngine.h"
#include "platform/core/Error.h"
#include "platform/engine/DatabaseEngine.h"
#include "platform/files/ProgramDirectory.h"
#include "platform/toolkit/MousePointer.h"
#include "tests/support/ControlDatabaseFixture.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/TempDrive.h"
#include "tools/ProgramDirectorySetup.h"

namespace quorrel::test {
namespace {

// The cases of the tables print as their names.
template <class Case>
requires requires(const Case& c) {
  c.name;
}
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// Unsets the password variable for the test, and puts it back.
class WithoutPasswordVariable {
 public:
  WithoutPasswordVariable() {
    if (const char* value = getenv("QUORREL_DEFAULT_PASSWORD"))
      saved_ = value;
    unsetenv("QUORREL_DEFAULT_PASSWORD");
  }
  ~WithoutPasswordVariable() {
    if (saved_)
      setenv("QUORREL_DEFAULT_PASSWORD", saved_->c_str(), 1);
  }

 private:
  std::optional<std::string> saved_;
};

class ConfigureEngineTest : public ::testing::Test {
 protected:
  ConfigureEngineTest() {
    // Start from an engine that knows nothing yet.
    fixture_.Engine().SetSystemDB("");
    fixture_.Engine().SetDefaultUser("");
    fixture_.Engine().SetDefaultPassword("");
  }
  void WriteSettings(const std::string& text) {
    fixture_.Drive().WriteFile("Quorrel\\Quorrel.ini", text);
  }

  WithoutPasswordVariable noVariable_;
  ControlDatabaseFixture fixture_;
  RecordingMessageBoxes boxes_;
};

TEST_F(ConfigureEngineTest, GivesTheEngineItsWorkgroupUserAndConfiguredPassword) {
  WriteSettings(std::string("[Engine]\nDefaultPassword=") + ControlDatabaseFixture::kPassword +
                "\n");

  ConfigureEngine();

  EXPECT_EQ(fixture_.Engine().SystemDB(), "Q:\\Quorrel\\System.mdw");
  EXPECT_EQ(fixture_.Engine().DefaultUser(), "Test User");
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(platform::MousePointer(), platform::pointer::kDefault);
  // The settings let the default workspace log on and open the control database.
  EXPECT_NO_THROW(fixture_.Engine().Workspaces(0).OpenDatabase(fixture_.ControlDatabase()));
}

TEST_F(ConfigureEngineTest, AWrongConfiguredPasswordShowsOnlyAtLogOn) {
  WriteSettings("[Engine]\nDefaultPassword=not-the-password\n");
  ConfigureEngine();
  EXPECT_TRUE(boxes_.Boxes().empty());
  try {
    fixture_.Engine().Workspaces(0).OpenDatabase(fixture_.ControlDatabase());
    FAIL() << "logged on with a wrong password";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.Number(), 3029);
  }
}

TEST_F(ConfigureEngineTest, AFailureIsShownTheLaterSettingsSkippedAndThePointerRestored) {
  WriteSettings("[Drives]\nnot-a-letter=/tmp\n");  // the settings file cannot be used

  ConfigureEngine();

  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].style, 48);
  EXPECT_EQ(boxes_.Boxes()[0].text.rfind("Error:", 0), 0u);
  EXPECT_EQ(fixture_.Engine().SystemDB(), "Q:\\Quorrel\\System.mdw");
  EXPECT_EQ(fixture_.Engine().DefaultUser(), "Test User");
  EXPECT_EQ(fixture_.Engine().DefaultPassword(), "");
  EXPECT_EQ(platform::MousePointer(), platform::pointer::kDefault);
}

// A failed log-on after the configuration tells the user what to do: it names the workgroup
// file by its drive path and how it is made, or where the password is set; it never shows the
// password nor the host's own name of the file.
struct LogOnFailureCase {
  const char* name;
  const char* ini;
  bool removeWorkgroupFile;
  std::int32_t number;
  std::vector<std::string> named;
};

class LogOnFailureDescription : public ConfigureEngineTest,
                                public ::testing::WithParamInterface<LogOnFailureCase> {};

TEST_P(LogOnFailureDescription, NamesWhatTheUserCanMend) {
  const LogOnFailureCase& c = GetParam();
  WriteSettings(c.ini);
  if (c.removeWorkgroupFile)
    std::filesystem::remove(fixture_.Drive().HostPath("Quorrel/System.mdw"));
  ConfigureEngine();
  ASSERT_TRUE(boxes_.Boxes().empty());
  try {
    fixture_.Engine().Workspaces(0).OpenDatabase(fixture_.ControlDatabase());
    FAIL() << "logged on";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.Number(), c.number);
    for (const std::string& text : c.named)
      EXPECT_NE(error.Description().find(text), std::string::npos) << error.Description();
    EXPECT_EQ(error.Description().find("hidden-pw"), std::string::npos) << error.Description();
    EXPECT_EQ(error.Description().find(fixture_.Drive().Root().string()), std::string::npos)
        << error.Description();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Data, LogOnFailureDescription,
    ::testing::Values(LogOnFailureCase{"WrongPassword",
                                       "[Engine]\nDefaultPassword=hidden-pw\n",
                                       false,
                                       3029,
                                       {"Not a valid account name or password.", "Test User",
                                        "Quorrel.ini", "[Engine]", "DefaultPassword",
                                        "QUORREL_DEFAULT_PASSWORD", "quorrel-setup --password"}},
                      LogOnFailureCase{"MissingWorkgroupFile",
                                       "[Engine]\nDefaultPassword=hidden-pw\n",
                                       true,
                                       3028,
                                       {"workgroup information file", "'Q:\\Quorrel\\System.mdw'",
                                        "is missing", "quorrel-setup"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A program directory as setup makes it, whose workgroup file holds the shipped password, with
// its settings file then changed so that it gives no password: the engine logs on with the
// shipped one all the same, since setup and the program read the one shipped copy.
struct NoPasswordCase {
  const char* name;
  const char* ini;  // nullptr: the settings file removed
};

class WithoutAConfiguredPassword : public ::testing::TestWithParam<NoPasswordCase> {};

TEST_P(WithoutAConfiguredPassword, TheEngineLogsOnWithTheShippedPassword) {
  WithoutPasswordVariable noVariable;
  TempDrive drive;
  const std::filesystem::path program = drive.Root() / "Program";
  ProgramDirectorySetup(program, platform::WorkgroupFile::HashCost::Minimum).Run();
  if (GetParam().ini == nullptr) {
    std::filesystem::remove(program / "Quorrel.ini");
  } else {
    drive.WriteFile("Program\\Quorrel.ini", GetParam().ini);
  }
  platform::ScopedProgramDirectory place(program);
  platform::DatabaseEngine engine;
  platform::ScopedDatabaseEngine installed(engine);
  RecordingMessageBoxes boxes;

  ConfigureEngine();

  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_FALSE(engine.DefaultPassword().empty());
  EXPECT_NO_THROW(engine.Workspaces(0).OpenDatabase(drive.Path("Program\\Files.mdb")));
}

INSTANTIATE_TEST_SUITE_P(Data, WithoutAConfiguredPassword,
                         ::testing::Values(NoPasswordCase{"NoSettingsFile", nullptr},
                                           NoPasswordCase{"NoKey", "[Engine]\nSomethingElse=1\n"},
                                           NoPasswordCase{"EmptyKey",
                                                          "[Engine]\nDefaultPassword=\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorrel::test
