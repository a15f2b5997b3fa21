#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "data/ResultsView.h"
#include "run/RunWindow.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QShortcut;

namespace platform {
class CommonDialog;
class DataControl;
class DBGrid;
class Error;
class LineControl;
class Picture;
class ProgressBar;
}  // namespace platform

namespace quorrel {

class ListPage;
class ResultsPage;

// The main window: a wizard of four pages ("Page1" welcome, "Page2" the list of database
// files, "Page3" the run, "Page4" the log), one shown at a time, with the start picture on the
// left and the button row at the bottom. It exists once for the life of the program; the run,
// the log operations and the entry dialog reach its controls by name (RunWindow, ResultsView
// and the accessors below).
//
// The two data controls stay unbound until the navigation binds them: Data1 to tblFiles on
// entering the list page, Data2 to the log query on entering the results page. A binding that
// fails is reported as "Error:" and the engine's description (style 48) and leaves the page as
// it was.
class frmQuorrel : public QWidget, public RunWindow, public ResultsView {
  Q_OBJECT
 public:
  // The procedures the window calls out to. Tests replace them to look at the window at the
  // moment of the call; the program uses Defaults().
  struct CallsOut {
    std::function<void()> configureEngine;
    std::function<void(RunWindow&)> goToWork;
    static CallsOut Defaults();
  };

  explicit frmQuorrel(CallsOut callsOut = CallsOut::Defaults());
  ~frmQuorrel() override;

  // The load handler: shows the window, lets it paint once, sets the list grid's column
  // widths, sets the page tag to "Page1", binds the help file and, last, configures the
  // database engine. Runs once, right after construction.
  void Load();

  // The page tag: "Main Form" until Load() runs, then "Page1" to "Page4".
  const std::string& Tag() const { return tag_; }

  // The help file that F1 opens: the program directory joined to "QUORREL.HLP", with a
  // backslash between them unless the directory, blanks trimmed, already ends in one. The
  // directory itself is joined untrimmed.
  static std::string HelpFileName(const std::string& programDirectory);

  platform::DataControl& Data1() override { return *data1_; }
  platform::ProgressBar& ProgressBar1() override { return *progressBar1_; }
  QLabel& Label4() override { return *label4_; }
  platform::Picture& Start() override { return *start_; }
  platform::Picture& Finish() override { return *finish_; }
  platform::DataControl& Data2() override { return *data2_; }
  platform::DBGrid& DBGrid2() override;
  platform::DBGrid& DBGrid1();
  platform::CommonDialog& CommonDialog1() { return *commonDialog1_; }
  ListPage& FrameSelectFiles() { return *frameSelectFiles_; }
  ResultsPage& Results() { return *results_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // What a failed transition puts back.
  struct PageState {
    std::string tag;
    bool welcomeShown;
    bool selectFilesShown;
    bool workingShown;
    bool resultsShown;
    bool backEnabled;
  };

  // Makes and places every control (frmQuorrelLayout.cpp); ConnectControls then gives them
  // their behaviour.
  void BuildControls();
  void ConnectControls();
  void BuildWelcome();
  void BuildWorking();
  void BuildButtonRow();
  void BuildDecorations();
  void SetTabOrder();

  void NextClick();
  void BackClick();
  void FinishClick();
  void BeginClick();
  void CancelClick();
  void ClearLogClick();
  void NextTransition();
  void BackTransition();
  void BindHelpFile();
  void RunMaintenance();
  void ShowClearLog();

  // Binds `source` to `recordSource` of the control database and refreshes `grid`. On failure
  // the source keeps its previous names and cursor, and the error is returned.
  std::optional<platform::Error> Bind(platform::DataControl& source, const char* recordSource,
                                      platform::DBGrid& grid);
  PageState CurrentPage() const;
  void Restore(const PageState& state);
  // Puts the page back as it was and reports why the transition failed.
  void Abandon(const PageState& state, const platform::Error& error);

  CallsOut callsOut_;
  std::string tag_ = "Main Form";

  platform::DataControl* data1_;
  platform::DataControl* data2_;
  platform::CommonDialog* commonDialog1_;
  platform::Picture* start_;
  platform::Picture* finish_;
  platform::LineControl* linDividerTop_;
  platform::LineControl* linDividerBottom_;
  QGroupBox* welcome_;
  ListPage* frameSelectFiles_;
  QGroupBox* working_;
  QGroupBox* frame1_;
  QLabel* label4_;
  platform::ProgressBar* progressBar1_;
  QPushButton* cmdBegin_;
  ResultsPage* results_;
  QPushButton* cmdCancel_;
  QPushButton* cmdBack_;
  QPushButton* cmdNext_;
  QPushButton* cmdFinish_;
  QPushButton* cmdClearLog_;
  QShortcut* escape_;
};

}  // namespace quorrel
