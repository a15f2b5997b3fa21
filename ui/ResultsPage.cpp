#include "ui/ResultsPage.h"

#include "data/MaintenanceLog.h"
#include "platform/toolkit/DBGrid.h"
#include "platform/toolkit/GridColumn.h"
#include "platform/toolkit/HelpSystem.h"
#include "platform/toolkit/HelpWindow.h"
#include "platform/toolkit/MessageBox.h"
#include "platform/toolkit/Twips.h"

namespace quorrel {

namespace {

constexpr int kGridHelpContext = 90;

// The log query's four columns, bound by name in this order. A path too long for its cell
// keeps its file name in view.
std::vector<platform::GridColumn> LogColumns() {
  using Align = platform::GridColumn::Alignment;
  constexpr bool kElideInMiddle = true;
  return {
      {"Date Time", "LogDateTime", "General Date", 1665, Align::Left, true},
      {"File Name", "FileName", "", 2460, Align::Left, true, kElideInMiddle},
      {"Action", "Action", "", 2370, Align::Left, true},
      {"Outcome", "Outcome", "", 795, Align::Left, true},
  };
}

}  // namespace

ResultsPage::ResultsPage(platform::DataControl& data2, QWidget* parent)
    : QGroupBox(parent), grid_(new platform::DBGrid(this)) {
  setObjectName("Results");
  setTitle("Results");
  // Opaque, like every frame: the page covers the pictures beneath it.
  setAutoFillBackground(true);

  grid_->setObjectName("DBGrid2");
  platform::PlaceTwips(*grid_, 120, 240, 7695, 3615);
  grid_->SetColumns(LogColumns());
  // Updates stay allowed in the grid; the snapshot beneath it refuses every change, so the
  // log cannot be altered from here.
  grid_->SetAllowUpdate(true);
  grid_->SetAllowAddNew(false);
  grid_->SetAllowDelete(false);
  grid_->SetRecordSelectors(true);
  grid_->SetRowDividerStyle(platform::DBGrid::DividerStyle::Inset);
  grid_->SetColumnDividerStyle(platform::DBGrid::DividerStyle::DarkGreyLine);
  // Tab leaves the grid for the next control of the window, as it does for the buttons.
  grid_->setTabKeyNavigation(false);
  platform::SetHelpContextId(*grid_, kGridHelpContext);
  grid_->SetDataSource(&data2);
}

void ResultsPage::ClearLog(ResultsView& view) {
  if (platform::MsgBox("Are You Sure You Whould Like To Clear The Log Table ?",
                       platform::msgbox::kYesNo + platform::msgbox::kCritical,
                       "Confim Record Delete") == platform::msgbox::kYes) {
    ClearLogTable(view);
  }
}

}  // namespace quorrel
