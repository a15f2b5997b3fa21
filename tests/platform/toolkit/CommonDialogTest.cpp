#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTimer>
#include <functional>
#include <ostream>

#include "platform/core/Error.h"
#include "platform/toolkit/CommonDialog.h"
#include "platform/toolkit/QtFileDialogProvider.h"
#include "tests/platform/toolkit/QtPrinters.h"
#include "tests/support/RecordingFileDialog.h"
#include "tests/support/TempDrive.h"

namespace {

using quorrel::test::RecordingFileDialog;
using quorrel::test::TempDrive;

// The cases of the tables print as their names.
template <class Case>
requires requires(const Case& c) {
  // Limits the template to types with a name member; other values are printed by GoogleTest's
  // usual means.
  c.name;
}
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// Description and pattern are separated by the bar. The description itself already ends in a
// pattern in brackets, so one appended by the dialog would show twice.
constexpr const char* kFilter = "All Files(*.mdb)|*.mdb";
constexpr const char* kTitle = "Select a Data File...";

// Turns a raised error into its number, so that a test can compare outcomes directly: 0 for a
// confirmed file, 32755 for a cancel. Exceptions of other types pass through and fail the test.
int ShowOpenError(platform::CommonDialog& dialog) {
  try {
    dialog.ShowOpen();
  } catch (const platform::Error& error) {
    return error.Number();
  }
  return 0;
}

TEST(CommonDialogTest, ConfirmedFileBecomesFileNameAndIsOfferedNextTime) {
  RecordingFileDialog files;
  // Answers are used in the order queued: the first showing gets the file, the second the cancel.
  files.QueueFile("C:\\data\\sales.mdb");
  files.QueueCancel();
  platform::CommonDialog dialog;
  dialog.SetFilter(kFilter);
  dialog.SetDialogTitle(kTitle);

  EXPECT_EQ(ShowOpenError(dialog), 0);
  EXPECT_EQ(dialog.FileName(), "C:\\data\\sales.mdb");
  EXPECT_EQ(ShowOpenError(dialog), 32755);
  EXPECT_EQ(dialog.FileName(), "C:\\data\\sales.mdb");  // a cancel keeps it

  // Fatal, because the lines below index both showings.
  ASSERT_EQ(files.Showings().size(), 2u);
  EXPECT_EQ(files.Showings()[0].title, kTitle);
  EXPECT_EQ(files.Showings()[0].filter, kFilter);
  EXPECT_EQ(files.Showings()[0].initialFileName, "");
  EXPECT_EQ(files.Showings()[1].initialFileName, "C:\\data\\sales.mdb");
}

TEST(CommonDialogTest, DialogFailureIsRaisedAndKeepsFileName) {
  RecordingFileDialog files;
  files.QueueError(platform::Error(5));
  platform::CommonDialog dialog;
  dialog.SetFileName("C:\\kept.mdb");
  EXPECT_EQ(ShowOpenError(dialog), 5);
  EXPECT_EQ(dialog.FileName(), "C:\\kept.mdb");
}

TEST(CommonDialogTest, HasNoVisiblePart) {
  QWidget window;
  // Qt shows the children of a window along with it unless they were hidden explicitly, so this
  // fails if the control leaves its own visibility alone.
  platform::CommonDialog dialog(&window);
  window.show();
  EXPECT_FALSE(dialog.isVisible());
}

TEST(QtFileDialogProviderTest, PlatformFiltersBecomeQtNameFilters) {
  struct Case {
    const char* filter;
    QStringList nameFilters;
  };
  // Parts are taken in pairs around the bars, and semicolons become spaces: "*.mdb;*.mde" ends as
  // "(*.mdb *.mde)". A description without a pattern gets "*", an empty description is replaced by
  // its pattern, and an empty filter gives no entries.
  const Case cases[] = {
      {"", {}},
      {"All Files(*.mdb)|*.mdb", {"All Files(*.mdb) (*.mdb)"}},
      {"Databases|*.mdb;*.mde|All|*.*", {"Databases (*.mdb *.mde)", "All (*.*)"}},
      {"Lonely", {"Lonely (*)"}},
      {"|*.txt", {"*.txt (*.txt)"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::QtFileDialogProvider::NameFilters(c.filter), c.nameFilters) << c.filter;
  }
}

// The real dialog, answered once it is open.
void WhenFileDialogOpens(std::function<void(QFileDialog&)> act) {
  // The application owns the timer, so it is still freed if no dialog ever opens.
  auto* timer = new QTimer(qApp);
  // The callback is captured by copy because this function returns long before the first tick.
  QObject::connect(timer, &QTimer::timeout, [timer, act]() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      if (dialog != nullptr && dialog->isVisible()) {
        // Stopped before acting, so that no later tick answers a second time. Deletion is deferred
        // because the timer is still emitting the signal that runs this lambda.
        timer->stop();
        timer->deleteLater();
        act(*dialog);
        return;
      }
    }
  });
  timer->start(10);
}

TEST(QtFileDialogProviderTest, RealDialogGivesDrivePathsAndReportsCancel) {
  TempDrive drive;
  drive.WriteFile("data\\a.mdb", "x");
  platform::CommonDialog dialog;
  dialog.SetFilter(kFilter);
  dialog.SetDialogTitle(kTitle);
  dialog.SetFileName(drive.Path("data\\a.mdb"));

  QString shownTitle;
  QString shownDirectory;
  QStringList shownFilters;
  // Capturing locals by reference works because the callback runs inside the ShowOpen call below,
  // while they are alive.
  WhenFileDialogOpens([&](QFileDialog& shown) {
    shownTitle = shown.windowTitle();
    shownDirectory = shown.directory().absolutePath();
    shownFilters = shown.nameFilters();
    shown.selectFile("new.mdb");  // a name that need not exist
    // accept is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(&shown, "accept");
  });
  EXPECT_EQ(ShowOpenError(dialog), 0);
  EXPECT_EQ(dialog.FileName(), drive.Path("data\\new.mdb"));
  EXPECT_EQ(shownTitle, kTitle);
  // Qt works with host paths, while FileName gives the same place as a path on the emulated drive.
  EXPECT_EQ(shownDirectory, QString::fromStdString(drive.HostPath("data").string()));
  EXPECT_EQ(shownFilters, QStringList{"All Files(*.mdb) (*.mdb)"});

  // The first timer stopped after its one answer; each showing needs its own.
  WhenFileDialogOpens([](QFileDialog& shown) { shown.reject(); });
  EXPECT_EQ(ShowOpenError(dialog), 32755);
  EXPECT_EQ(dialog.FileName(), drive.Path("data\\new.mdb"));
}

// The real dialog as the user sees it: the filter's description as given, with no pattern
// appended, and the folder asked for where it exists, else the folder of the name offered,
// which is offered in either case.
struct RealFolderCase {
  const char* name;
  const char* initDir;
  const char* folder;  // inside the drive
};

class RealDialogFolder : public ::testing::TestWithParam<RealFolderCase> {};

TEST_P(RealDialogFolder, ShowsTheFilterAsDescribedInTheFolderAskedFor) {
  TempDrive drive;
  drive.WriteFile("data\\a.mdb", "x");
  drive.MakeDirectory("other");
  platform::CommonDialog dialog;
  dialog.SetFilter(kFilter);
  dialog.SetDialogTitle(kTitle);
  dialog.SetFileName(drive.Path("data\\a.mdb"));
  // An empty case value is passed on as empty, not turned into a path on the drive.
  dialog.SetInitDir(GetParam().initDir[0] == '\0' ? "" : drive.Path(GetParam().initDir));

  QString shownFilter;
  QString shownDirectory;
  QStringList offered;
  WhenFileDialogOpens([&](QFileDialog& shown) {
    // This is the object name inside Qt's own widget dialog. If it isn't found, the text stays
    // empty and the comparison below fails.
    if (auto* types = shown.findChild<QComboBox*>("fileTypeCombo"))
      shownFilter = types->currentText();
    shownDirectory = shown.directory().absolutePath();
    offered = shown.selectedFiles();
    shown.reject();
  });
  EXPECT_EQ(ShowOpenError(dialog), 32755);
  EXPECT_EQ(shownFilter, "All Files(*.mdb)");
  EXPECT_EQ(shownDirectory, QString::fromStdString(drive.HostPath(GetParam().folder).string()));
  ASSERT_EQ(offered.size(), 1);
  EXPECT_TRUE(offered[0].endsWith("/a.mdb")) << offered[0].toStdString();
}

// "other" exists and wins over the offered name's folder; "gone" does not exist, so the dialog
// falls back to "data", as it does when no folder is asked for.
INSTANTIATE_TEST_SUITE_P(Toolkit, RealDialogFolder,
                         ::testing::Values(RealFolderCase{"AnExistingFolder", "other\\", "other"},
                                           RealFolderCase{"AMissingFolder", "gone\\", "data"},
                                           RealFolderCase{"NoFolder", "", "data"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
