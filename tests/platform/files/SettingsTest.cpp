/*
 * Writes small ini files to a temporary drive, loads Settings from them and compares the drive map
 * and the default password with what each table row expects. The password can come from the
 * environment variable, the settings file or the shipped defaults, and the tables fix which of
 * these wins. Since the variable belongs to the whole process, the tests pin it with
 * PasswordVariable before they load, and its destructor restores it. The last group checks that
 * bad settings raise an error that names the bad entry without giving the password away.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>
#include <optional>
#include <ostream>
#include <string>

#include "platform/core/ErrorNumber.h"
#include "platform/files/Settings.h"
#include "tests/platform/files/FileTestSupport.h"
#include "tests/support/TempDrive.h"

namespace platform {
namespace {

using quorrel::test::RaisedBy;
using quorrel::test::TempDrive;

// The cases of the tables print as their names.
template <class Case>
requires requires(const Case& c) {
  c.name;
}
// GoogleTest finds this by argument-dependent lookup when it prints a parameter. The constraint
// leaves types without a name member to the default printing.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// Sets or unsets the password variable for the test's life, then puts it back.
class PasswordVariable {
 public:
  explicit PasswordVariable(std::optional<std::string> value) {
    // An unset variable and an empty one both read as empty through qgetenv, so this test keeps
    // them apart: previous_ stays without a value when the variable was unset, and the destructor
    // then unsets it again.
    if (qEnvironmentVariableIsSet(Settings::kPasswordVariable)) {
      previous_ = qgetenv(Settings::kPasswordVariable).toStdString();
    }
    Set(value);
  }
  ~PasswordVariable() { Set(previous_); }

 private:
  static void Set(const std::optional<std::string>& value) {
    // An empty text is still a value: it sets the variable to nothing instead of removing it, and
    // the cases with an empty variable depend on that difference.
    if (value) {
      qputenv(Settings::kPasswordVariable, QByteArray::fromStdString(*value));
    } else {
      qunsetenv(Settings::kPasswordVariable);
    }
  }
  std::optional<std::string> previous_;
};

struct SettingsCase {
  const char* name;
  const char* ini;  // nullptr: no settings file
  // Without a value the variable is unset; with "" it is set but empty.
  std::optional<std::string> environment;
  const char* drives;  // letter=directory pairs, as the DriveMap reads back
  const char* password;
};

class SettingsLoad : public ::testing::TestWithParam<SettingsCase> {};

// Joins the map into one text that a table row can hold, in the order of Letters() and with a
// semicolon after each pair: C on /srv/data and Z on / give "C=/srv/data;Z=/;".
std::string Describe(const DriveMap& drives) {
  std::string text;
  for (char letter : drives.Letters()) {
    text += std::string(1, letter) + "=" + drives.Root(letter).string() + ";";
  }
  return text;
}

TEST_P(SettingsLoad, ReadsDrivesAndPassword) {
  TempDrive drive;
  const SettingsCase& c = GetParam();
  if (c.ini != nullptr) {
    drive.WriteFile("Program/Quorrel.ini", c.ini);
  }
  // Gives the rows without a settings file a folder that exists but holds no ini.
  drive.MakeDirectory("Program");
  // Set before the load, which reads the variable, and put back when the test ends.
  PasswordVariable variable(c.environment);
  const Settings settings = Settings::Load(drive.HostPath("Program"));
  EXPECT_EQ(Describe(settings.Drives()), c.drives);
  EXPECT_EQ(settings.DefaultPassword(), c.password);
}

// With no drive given, the map falls back to Z on the host's root; with one given, Z is no longer
// added, so "D=/srv/d/" yields D alone, its trailing slash dropped. A small letter reads as its
// capital. Quotes are taken off but keep the blanks, commas, semicolons and equals signs inside
// them, and an unquoted comma does not split the password into a list.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsLoad,
    ::testing::Values(
        SettingsCase{"NoFile", nullptr, std::nullopt, "Z=/;", ""},
        SettingsCase{"NoFileButTheVariable", nullptr, "from env", "Z=/;", "from env"},
        SettingsCase{"Full", "[Drives]\nC=/srv/data\nz=/\n[Engine]\nDefaultPassword=s3cret\n",
                     std::nullopt, "C=/srv/data;Z=/;", "s3cret"},
        SettingsCase{"VariableWins", "[Engine]\nDefaultPassword=file\n", "env", "Z=/;", "env"},
        SettingsCase{"AnEmptyVariableStillWins", "[Engine]\nDefaultPassword=file\n", "", "Z=/;",
                     ""},
        SettingsCase{"EmptyDrivesSection", "[Drives]\n[Engine]\nDefaultPassword=p\n", std::nullopt,
                     "Z=/;", "p"},
        SettingsCase{"OnlyOtherDrives", "[Drives]\nD=/srv/d/\n", std::nullopt, "D=/srv/d;", ""},
        SettingsCase{"QuotedCommasAndBlanks",
                     "[Drives]\nE=\"/srv/a, b \"\n[Engine]\nDefaultPassword=\" x, y \"\n",
                     std::nullopt, "E=/srv/a, b ;", " x, y "},
        SettingsCase{"UnquotedComma", "[Engine]\nDefaultPassword=x,y z\n", std::nullopt, "Z=/;",
                     "x,y z"},
        SettingsCase{"QuotedPassword", "[Engine]\nDefaultPassword=\"a;b=c\"\n", std::nullopt,
                     "Z=/;", "a;b=c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsLoad, FindsTheFileWithoutRegardToTheCaseOfItsName) {
  TempDrive drive;
  // Unset, so that a value from the surrounding environment cannot win over the file.
  PasswordVariable variable(std::nullopt);
  drive.WriteFile("quorrel.INI", "[Engine]\nDefaultPassword=found\n");
  EXPECT_EQ(Settings::Load(drive.Root()).DefaultPassword(), "found");
}

// Where the settings give no password, the shipped defaults' password stands in; where they
// give one, it is theirs, however the shipped defaults read.
struct FallbackCase {
  const char* name;
  const char* ini;  // nullptr: no settings file
  std::optional<std::string> environment;
  // The path is passed to Load either way, so nullptr tests a name that leads to no file.
  const char* shipped;  // nullptr: no shipped file at the named place
  const char* password;
};

class PasswordFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(PasswordFallback, TakesTheShippedPasswordOnlyWhereNoneIsSet) {
  TempDrive drive;
  const FallbackCase& c = GetParam();
  drive.MakeDirectory("Program");
  if (c.ini != nullptr)
    drive.WriteFile("Program/Quorrel.ini", c.ini);
  if (c.shipped != nullptr)
    drive.WriteFile("Shipped/Quorrel.ini.default", c.shipped);
  PasswordVariable variable(c.environment);
  const Settings settings =
      Settings::Load(drive.HostPath("Program"), drive.HostPath("Shipped/Quorrel.ini.default"));
  EXPECT_EQ(settings.DefaultPassword(), c.password);
}

constexpr const char* kShipped = "[Engine]\nDefaultPassword=shipped\n";

// An empty key, quoted or not, counts as no password. In EmptyVariable the empty variable first
// overrides the file's "file", which leaves nothing set, so the result is "shipped" and not
// "file". In the last two rows the shipped defaults have nothing to offer either, and the password
// is empty without an error.
INSTANTIATE_TEST_SUITE_P(
    Files, PasswordFallback,
    ::testing::Values(
        FallbackCase{"NoSettingsFile", nullptr, std::nullopt, kShipped, "shipped"},
        FallbackCase{"NoKey", "[Drives]\nZ=/\n", std::nullopt, kShipped, "shipped"},
        FallbackCase{"NoEngineSection", "", std::nullopt, kShipped, "shipped"},
        FallbackCase{"EmptyKey", "[Engine]\nDefaultPassword=\n", std::nullopt, kShipped, "shipped"},
        FallbackCase{"EmptyQuotedKey", "[Engine]\nDefaultPassword=\"\"\n", std::nullopt, kShipped,
                     "shipped"},
        FallbackCase{"EmptyVariable", "[Engine]\nDefaultPassword=file\n", "", kShipped, "shipped"},
        FallbackCase{"KeySet", "[Engine]\nDefaultPassword=file\n", std::nullopt, kShipped, "file"},
        FallbackCase{"VariableSet", nullptr, "env", kShipped, "env"},
        FallbackCase{"ShippedFileMissing", "[Engine]\nDefaultPassword=\n", std::nullopt, nullptr,
                     ""},
        FallbackCase{"ShippedFileWithoutKey", nullptr, std::nullopt, "[Drives]\nZ=/\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadSettingsCase {
  const char* name;
  const char* ini;
  std::int32_t number;
  const char* named;  // a text the description must hold
};

class BadSettings : public ::testing::TestWithParam<BadSettingsCase> {};

TEST_P(BadSettings, RaiseAClearErrorThatNeverShowsThePassword) {
  TempDrive drive;
  // Keeps the environment out, so that the outcome depends on the ini alone.
  PasswordVariable variable(std::nullopt);
  drive.WriteFile("Quorrel.ini", GetParam().ini);
  const auto error = RaisedBy([&] { Settings::Load(drive.Root()); });
  // RaisedBy gives no value when nothing was raised, so this must hold before the error is
  // dereferenced.
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), GetParam().number) << error->Description();
  EXPECT_NE(error->Description().find(GetParam().named), std::string::npos) << error->Description();
  // Each ini sets the password to hidden-pw ahead of the bad drive entry, so a message that quoted
  // the settings read so far would be caught here.
  EXPECT_EQ(error->Description().find("hidden-pw"), std::string::npos) << error->Description();
}

// The first two rows fail on the key, which must be a single letter, and the third on the value,
// which must be an absolute path. The description has to quote the offending part.
INSTANTIATE_TEST_SUITE_P(
    Files, BadSettings,
    ::testing::Values(BadSettingsCase{"KeyIsNoLetter",
                                      "[Engine]\nDefaultPassword=hidden-pw\n[Drives]\nCD=/srv\n",
                                      err::kInvalidProcedureCall, "CD"},
                      BadSettingsCase{"KeyIsADigit",
                                      "[Engine]\nDefaultPassword=hidden-pw\n[Drives]\n1=/srv\n",
                                      err::kInvalidProcedureCall, "1"},
                      BadSettingsCase{"RelativeDirectory",
                                      "[Engine]\nDefaultPassword=hidden-pw\n[Drives]\nC=srv/data\n",
                                      err::kInvalidProcedureCall, "srv/data"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BadSettings, AFileThatCannotBeReadIsAnAccessError) {
  TempDrive drive;
  // Unlike a missing file, which loads as defaults, a name that exists but cannot be read as a
  // file must raise.
  drive.MakeDirectory("Quorrel.ini");  // a directory where the file should be
  const auto error = RaisedBy([&] { Settings::Load(drive.Root()); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Number(), err::kPathFileAccess);
}

}  // namespace
}  // namespace platform
