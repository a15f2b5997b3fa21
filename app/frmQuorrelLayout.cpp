// The main window's layout: which controls it has, their names, places and sizes in twips,
// captions, colours, help contexts, tab order and which are shown at start. What the controls
// do when used is in frmQuorrel.cpp.
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include "app/frmQuorrel.h"
#include "platform/toolkit/CommonDialog.h"
#include "platform/toolkit/DBGrid.h"
#include "platform/toolkit/DataControl.h"
#include "platform/toolkit/FixedWindow.h"
#include "platform/toolkit/HelpSystem.h"
#include "platform/toolkit/HelpWindow.h"
#include "platform/toolkit/LineControl.h"
#include "platform/toolkit/Picture.h"
#include "platform/toolkit/ProgressBar.h"
#include "platform/toolkit/Twips.h"
#include "ui/ListPage.h"
#include "ui/ResultsPage.h"

namespace quorrel {

namespace {

constexpr int kWindowHelpContext = 60;
constexpr int kButtonHelpContext = 10;

// The outer size the window is designed for, and the extent of its controls: the results
// frame reaches 8175 twips to the right, which the designed client width holds exactly; the
// button row reaches 5025 down, below the designed client height, so the client area grows
// to hold it with a bottom margin as wide as the frames' left one.
constexpr int kOuterWidth = 8295;
constexpr int kOuterHeight = 5175;
constexpr int kBottomMargin = 120;
constexpr int kControlsRight = 120 + 8055;
constexpr int kControlsBottom = 4695 + 330;

const QColor kButtonFace(192, 192, 192);
const QColor kDarkGrey(128, 128, 128);
const QColor kWhite(255, 255, 255);

QPushButton* MakeButton(const char* name, const char* caption, int left, int top, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  platform::PlaceTwips(*button, left, top, 1200, 330);
  QPalette palette = button->palette();
  palette.setColor(QPalette::Button, kButtonFace);
  button->setPalette(palette);
  // Buttons are pressed by click, access key or Space; Enter presses none of them.
  button->setAutoDefault(false);
  return button;
}

QGroupBox* MakeFrame(const char* name, const char* caption, int left, int top, int width,
                     int height, QWidget* parent) {
  auto* frame = new QGroupBox(caption, parent);
  frame->setObjectName(name);
  // Frames are opaque: a page covers the pictures beneath it.
  frame->setAutoFillBackground(true);
  platform::PlaceTwips(*frame, left, top, width, height);
  return frame;
}

QLabel* MakeLabel(const char* name, const char* text, int left, int top, int width,
                  QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  platform::PlaceTwips(*label, left, top, width, 255);
  return label;
}

}  // namespace

// Controls are made in the order they are stacked, the lowest first; the tab order is set
// apart from it.
void frmQuorrel::BuildControls() {
  setObjectName("frmQuorrel");
  setWindowTitle("Quorrel");
  setWindowIcon(QIcon(":/icons/quorrel.svg"));
  platform::SetHelpContextId(*this, kWindowHelpContext);

  // Drawn first so that they lie beneath everything else.
  BuildDecorations();

  data1_ = new platform::DataControl(this);
  data1_->setObjectName("Data1");
  platform::PlaceTwips(*data1_, 120, 3960, 1695, 300);
  data1_->SetRecordsetType(platform::RecordsetType::Dynaset);
  data1_->hide();

  data2_ = new platform::DataControl(this);
  data2_->setObjectName("Data2");
  platform::PlaceTwips(*data2_, 480, 3960, 1140, 300);
  data2_->SetRecordsetType(platform::RecordsetType::Snapshot);
  data2_->hide();

  commonDialog1_ = new platform::CommonDialog(this);
  commonDialog1_->setObjectName("CommonDialog1");
  commonDialog1_->hide();

  BuildWelcome();

  frameSelectFiles_ = new ListPage(*data1_, *commonDialog1_, this);
  platform::PlaceTwips(*frameSelectFiles_, 2160, 240, 6015, 3975);
  frameSelectFiles_->hide();

  BuildWorking();

  results_ = new ResultsPage(*data2_, this);
  platform::PlaceTwips(*results_, 120, 240, 8055, 3975);
  results_->hide();

  BuildButtonRow();
  SetTabOrder();

  platform::MakeFixedWindow(*this, 1305, 2460, kOuterWidth, kOuterHeight, kControlsRight,
                            kControlsBottom + kBottomMargin);
  cmdCancel_->setFocus();
}

void frmQuorrel::BuildDecorations() {
  linDividerTop_ = new platform::LineControl(180, 4365, 7830, 4365, kDarkGrey, this);
  linDividerTop_->setObjectName("linDividerTop");
  linDividerBottom_ = new platform::LineControl(180, 4390, 7830, 4390, kWhite, this);
  linDividerBottom_->setObjectName("linDividerBottom");

  start_ = new platform::Picture(this);
  start_->setObjectName("Start");
  start_->SetSource(":/pictures/start.svg");
  platform::PlaceTwips(*start_, 120, 960, 2175, 810);

  finish_ = new platform::Picture(this);
  finish_->setObjectName("Finish");
  finish_->SetSource(":/pictures/finish.svg");
  platform::PlaceTwips(*finish_, 0, 720, 2295, 2535);
  finish_->hide();
}

void frmQuorrel::BuildWelcome() {
  welcome_ = MakeFrame("Welcome", "", 2160, 240, 6015, 3975, this);
  MakeLabel("Label1", "The Quorrel will ", 360, 240, 4215, welcome_);
  MakeLabel("Label2(1)", "1. Make a copy of the file with a .apb extension", 480, 840, 4575,
            welcome_);
  MakeLabel("Label2(0)", "2. Compact and repair the listed database files", 480, 1200, 4575,
            welcome_);
  MakeLabel("Label2(2)", "3. Backup copies will be deleted", 480, 1560, 4575, welcome_);
  MakeLabel("Label3", "Click Next to Conitune", 240, 3480, 4575, welcome_);
}

void frmQuorrel::BuildWorking() {
  working_ = MakeFrame("Working", "", 2160, 240, 6015, 3975, this);
  working_->hide();
  frame1_ = MakeFrame("Frame1", "", 240, 1800, 5535, 1935, working_);

  label4_ = new QLabel(frame1_);
  label4_->setObjectName("Label4");
  platform::PlaceTwips(*label4_, 360, 360, 3975, 255);

  progressBar1_ = new platform::ProgressBar(frame1_);
  progressBar1_->setObjectName("ProgressBar1");
  platform::PlaceTwips(*progressBar1_, 240, 1320, 3255, 255);
  progressBar1_->SetMin(0);
  progressBar1_->SetMax(100);
  progressBar1_->SetValue(0);

  cmdBegin_ = MakeButton("cmdBegin", "Begin", 3720, 1320, frame1_);
}

// Clear Log is the window's cancel button, so Esc has a shortcut of its own; it is made here
// and switched on with the button (frmQuorrel::ShowClearLog).
void frmQuorrel::BuildButtonRow() {
  cmdCancel_ = MakeButton("cmdCancel", "Cancel", 2430, 4695, this);
  platform::SetHelpContextId(*cmdCancel_, kButtonHelpContext);
  cmdBack_ = MakeButton("cmdBack", "<- &Back", 3900, 4695, this);
  cmdBack_->setEnabled(false);
  cmdNext_ = MakeButton("cmdNext", "&Next ->", 5190, 4695, this);
  cmdFinish_ = MakeButton("cmdFinish", "&Finish", 6660, 4695, this);
  cmdClearLog_ = MakeButton("cmdClearLog", "Clear Log", 120, 4695, this);
  platform::SetHelpContextId(*cmdClearLog_, kButtonHelpContext);
  cmdClearLog_->hide();

  escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape_->setContext(Qt::WindowShortcut);
  escape_->setEnabled(false);
}

void frmQuorrel::SetTabOrder() {
  QWidget* const order[] = {cmdCancel_,
                            cmdBack_,
                            cmdNext_,
                            cmdFinish_,
                            &DBGrid1(),
                            &frameSelectFiles_->cmdAdd(0),
                            &frameSelectFiles_->cmdAdd(1),
                            &frameSelectFiles_->cmdAdd(2),
                            cmdBegin_,
                            &DBGrid2(),
                            cmdClearLog_};
  for (std::size_t i = 1; i < std::size(order); ++i)
    setTabOrder(order[i - 1], order[i]);
}

}  // namespace quorrel
