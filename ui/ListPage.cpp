#include "ui/ListPage.h"

#include <QPushButton>

#include "platform/toolkit/DBGrid.h"
#include "platform/toolkit/GridColumn.h"
#include "platform/toolkit/Twips.h"

namespace quorrel {

namespace {

using Align = platform::GridColumn::Alignment;

// tblFiles in its column order. The key and the description travel with each row but are not
// shown; the description is seen and changed through the entry dialog.
std::vector<platform::GridColumn> FileColumns() {
  return {
      {"FileID", "FileID", "", 735, Align::Right, false},
      {"DataFileName", "DataFileName", "", 2600, Align::Left, true},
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

ListPage::ListPage(platform::DataControl& data1, QWidget* parent)
    : QGroupBox(parent), grid_(new platform::DBGrid(this)) {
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
  // Tab leaves the grid for the next control of the window, as it does for the buttons.
  grid_->setTabKeyNavigation(false);
  grid_->SetDataSource(&data1);

  for (int index = 0; index < static_cast<int>(buttons_.size()); ++index) {
    auto* button = new QPushButton(kButtons[index].caption, this);
    button->setObjectName(QString("cmdAdd(%1)").arg(index));
    platform::PlaceTwips(*button, 4680, kButtons[index].top, 1200, 330);
    connect(button, &QPushButton::clicked, this, [this, index] { AddButtonClick(index); });
    buttons_[index] = button;
  }
}

void ListPage::AddButtonClick(int /*index*/) {}

}  // namespace quorrel
