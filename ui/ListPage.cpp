#include "ui/ListPage.h"

#include <QPushButton>

#include "platform/core/Error.h"
#include "platform/toolkit/DBGrid.h"
#include "platform/toolkit/DataControl.h"
#include "platform/toolkit/GridColumn.h"
#include "platform/toolkit/MessageBox.h"
#include "platform/toolkit/Twips.h"
#include "ui/frmAddItem.h"

namespace quorrel {

namespace {

using Align = platform::GridColumn::Alignment;
constexpr bool kElideInMiddle = true;

// tblFiles in its column order. The key and the description travel with each row but are not
// shown; the description is seen and changed through the entry dialog. A path too long for
// its cell keeps its file name in view.
std::vector<platform::GridColumn> FileColumns() {
  return {
      {"FileID", "FileID", "", 735, Align::Right, false},
      {"DataFileName", "DataFileName", "", 2600, Align::Left, true, kElideInMiddle},
      {"FileDescription", "FileDescription", "", 700, Align::Left, false},
      {"Version", "Version", "", 700, Align::Center, true},
      {"Include", "Include", "Yes/No", 810, Align::General, true},
  };
}

struct ButtonPlace {
  const char* caption;
  int top;
};

// Indexed by the element's index: Add, Delete, Edit, laid out as Add, Edit, Delete.
constexpr ButtonPlace kButtons[] = {{"&Add", 480}, {"Delete", 1440}, {"Edit", 960}};

}  // namespace

ListPage::ListPage(platform::DataControl& data1, platform::CommonDialog& commonDialog1,
                   QWidget* parent)
    : QGroupBox(parent),
      data1_(data1),
      commonDialog1_(commonDialog1),
      grid_(new platform::DBGrid(this)) {
  setObjectName("FrameSelectFiles");
  setTitle("Database Names");
  // Opaque, like every frame: the page covers the pictures beneath it.
  setAutoFillBackground(true);

  grid_->setObjectName("DBGrid1");
  platform::PlaceTwips(*grid_, 120, 480, 4455, 3375);
  grid_->SetColumns(FileColumns());
  grid_->SetAllowUpdate(true);
  grid_->SetAllowAddNew(true);
  grid_->SetAllowDelete(true);
  grid_->SetRecordSelectors(true);
  grid_->SetRowDividerStyle(platform::DBGrid::DividerStyle::DarkGreyLine);
  grid_->SetColumnDividerStyle(platform::DBGrid::DividerStyle::Inset);
  // Tab leaves the grid for the next control of the window, as it does for the buttons.
  grid_->setTabKeyNavigation(false);
  grid_->SetDataSource(&data1);
  connect(grid_, &platform::DBGrid::DblClick, this, &ListPage::EditGesture);

  for (std::size_t index = 0; index < buttons_.size(); ++index) {
    auto* button = new QPushButton(kButtons[index].caption, this);
    button->setObjectName(QString("cmdAdd(%1)").arg(index));
    platform::PlaceTwips(*button, 4680, kButtons[index].top, 1200, 330);
    // The handler's index is an int, as the control array's; there are three elements.
    const int element = static_cast<int>(index);
    connect(button, &QPushButton::clicked, this, [this, element] { AddButtonClick(element); });
    buttons_[index] = button;
  }
}

void ListPage::AddButtonClick(int index) {
  switch (index) {
    case 0:
      ShowEntryDialog(false);
      break;
    case 1:
      DeleteCurrentRow();
      break;
    case 2:
      ShowEntryDialog(true);
      break;
    default:
      break;
  }
}

// Neither step raises: showing a window cannot fail in the platform's sense, and EditItem
// reports its own errors. So the gesture is Edit exactly, with nothing to ignore.
void ListPage::EditGesture() {
  ShowEntryDialog(true);
}

// The dialog belongs to the main window, not to this page: it is a window of its own above
// the main window and closes with it.
void ListPage::ShowEntryDialog(bool loadCurrentRow) {
  frmAddItem& dialog = frmAddItem::Show(data1_, commonDialog1_, *window());
  if (loadCurrentRow)
    dialog.EditItem();
}

// The cursor is asked for only after the confirmation, so that an unbound Data1 is reported
// like any other failure of the delete. A failing MoveNext after a successful Delete cannot
// bring the row back; it is reported all the same.
void ListPage::DeleteCurrentRow() {
  if (platform::MsgBox("Are you sure you want to delete this record?",
                       platform::msgbox::kYesNo + platform::msgbox::kQuestion,
                       "Confirm Delete") != platform::msgbox::kYes) {
    return;
  }
  try {
    platform::Recordset& cursor = data1_.Recordset();
    cursor.Delete();
    cursor.MoveNext();
  } catch (const platform::Error& error) {
    platform::MsgBox("Error:" + error.Description(), platform::msgbox::kExclamation);
  }
}

}  // namespace quorrel
