#include "ui/frmAddItem.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "data/ReportedProcedure.h"
#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/toolkit/CommonDialog.h"
#include "platform/toolkit/DataControl.h"
#include "platform/toolkit/FixedWindow.h"
#include "platform/toolkit/HelpSystem.h"
#include "platform/toolkit/HelpWindow.h"
#include "platform/toolkit/MessageBox.h"
#include "platform/toolkit/MousePointer.h"
#include "platform/toolkit/Twips.h"
#include "ui/TypedPath.h"

namespace quorrel {

namespace {

constexpr int kHelpContext = 40;
constexpr double kFontPoints = 8.25;
constexpr const char* kEditItemTitle = "Edit Item";
constexpr const char* kAddNewItemTitle = "Add New Item";
constexpr const char* kFileFilter = "All Files(*.mdb)|*.mdb";
constexpr const char* kFileDialogTitle = "Select a Data File...";

// The outer size the dialog is drawn for, and the extent of its controls: Frame1 reaches
// 2649 twips down, the buttons 6600 to the right. The outer height leaves a client area of
// only 2370 twips under the title bar, which would cut off the bottom of Frame1; the client
// area grows to the frame's bottom plus the frame's own margin above it.
constexpr int kOuterWidth = 6750;
constexpr int kOuterHeight = 2775;
constexpr int kControlsRight = 5400 + 1200;
constexpr int kControlsBottom = 174 + 2475;
constexpr int kBottomMargin = 120;

struct TextRow {
  const char* caption;
  int top;
  int height;
};
// Label1(i) and Text1(i) share a row: File Name, Version, Description.
constexpr TextRow kTextRows[] = {
    {"File Name:", 360, 285}, {"Version:", 720, 285}, {"Description:", 1080, 615}};

QString FieldText(const platform::Recordset& cursor, const char* field) {
  return QString::fromStdString(cursor.Field(field).ToText());
}

platform::Variant TextValue(const QLineEdit& box) {
  return platform::Variant(box.text().toStdString());
}

}  // namespace

frmAddItem& frmAddItem::Show(platform::DataControl& data1, platform::CommonDialog& commonDialog1,
                             QWidget& owner) {
  frmAddItem* dialog = OpenFor(owner);
  if (dialog == nullptr)
    dialog = new frmAddItem(data1, commonDialog1, &owner);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  return *dialog;
}

// A dialog that has been closed is on its way out (it is deleted from the event loop) and no
// longer counts as open, so that a Show() before its deletion makes a new one.
frmAddItem* frmAddItem::OpenFor(const QWidget& owner) {
  for (frmAddItem* dialog :
       owner.findChildren<frmAddItem*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!dialog->closing_)
      return dialog;
  }
  return nullptr;
}

frmAddItem::frmAddItem(platform::DataControl& data1, platform::CommonDialog& commonDialog1,
                       QWidget* owner)
    : QWidget(owner), data1_(data1), commonDialog1_(commonDialog1) {
  setObjectName("frmAddItem");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Quorrel");
  setWindowIcon(QIcon(":/icons/additem.svg"));
  platform::SetHelpContextId(*this, kHelpContext);
  // The places were drawn for an 8.25-point sans serif; at the system's larger default the
  // captions would not fit their labels.
  QFont font = this->font();
  font.setPointSizeF(kFontPoints);
  setFont(font);

  BuildControls();
  SetTabOrder();

  platform::MakeFixedWindow(*this, 2100, 3990, kOuterWidth, kOuterHeight, kControlsRight,
                            kControlsBottom + kBottomMargin);
  // Given to File Name when the window is first activated.
  text1_[0]->setFocus();
}

frmAddItem::~frmAddItem() = default;

void frmAddItem::BuildControls() {
  frame1_ = new QGroupBox("Add New Database", this);
  frame1_->setObjectName("Frame1");
  platform::PlaceTwips(*frame1_, 120, 174, 5055, 2475);

  for (std::size_t index = 0; index < text1_.size(); ++index) {
    const TextRow& row = kTextRows[index];
    auto* label = new QLabel(row.caption, frame1_);
    label->setObjectName(QString("Label1(%1)").arg(index));
    platform::PlaceTwips(*label, 240, row.top, 975, 255);
    label1_[index] = label;

    auto* box = new QLineEdit(frame1_);
    box->setObjectName(QString("Text1(%1)").arg(index));
    platform::PlaceTwips(*box, 1320, row.top, 2775, row.height);
    // A single line of text at the top of the box, however tall the box is.
    box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text1_[index] = box;
  }

  cmdOpen_ = new QPushButton("...", frame1_);
  cmdOpen_->setObjectName("cmdOpen");
  platform::PlaceTwips(*cmdOpen_, 4200, 360, 255, 255);
  cmdOpen_->setAutoDefault(false);
  connect(cmdOpen_, &QPushButton::clicked, this, &frmAddItem::cmdOpenClick);

  frame2_ = new QGroupBox("Include", frame1_);
  frame2_->setObjectName("Frame2");
  platform::PlaceTwips(*frame2_, 1320, 1800, 2775, 615);

  // Siblings in one frame, so they exclude each other; neither is chosen until the user or
  // EditItem() chooses one.
  option1_ = new QRadioButton("Yes", frame2_);
  option1_->setObjectName("Option1");
  platform::PlaceTwips(*option1_, 360, 240, 1215, 195);
  option2_ = new QRadioButton("No", frame2_);
  option2_->setObjectName("Option2");
  platform::PlaceTwips(*option2_, 1680, 240, 855, 195);
  // The frame's box moves with its caption's font and style; the options follow it.
  frame2_->installEventFilter(this);
  PlaceIncludeOptions();

  const char* const captions[] = {"&Ok", "Cancel"};
  const int tops[] = {414, 894};
  for (std::size_t index = 0; index < cmdOk_.size(); ++index) {
    auto* button = new QPushButton(captions[index], this);
    button->setObjectName(QString("cmdOk(%1)").arg(index));
    platform::PlaceTwips(*button, 5400, tops[index], 1200, 330);
    // Neither is the default or the cancel button: Enter and Esc press neither.
    button->setAutoDefault(false);
    button->setDefault(false);
    // The handler's index is an int, as the control array's; there are two elements.
    const int element = static_cast<int>(index);
    connect(button, &QPushButton::clicked, this, [this, element] { cmdOkClick(element); });
    cmdOk_[index] = button;
  }
}

// The places were drawn for a frame whose caption sits on its top border, so that 240 twips
// down is below the caption and inside the frame. Here the caption stands above the frame's
// box, which begins lower: the options keep their left edges and sizes and stand in the box,
// in the middle of its height, never higher than drawn.
void frmAddItem::PlaceIncludeOptions() {
  struct OptionPlace {
    QRadioButton* button;
    int left;
    int width;
  };
  const int height = platform::TwipsToPixelsY(195);
  const QRect box = frame2_->contentsRect();
  const int top = std::max(platform::TwipsToPixelsY(240), box.top() + (box.height() - height) / 2);
  for (const OptionPlace& place :
       {OptionPlace{option1_, 360, 1215}, OptionPlace{option2_, 1680, 855}}) {
    place.button->setGeometry(platform::TwipsToPixelsX(place.left), top,
                              platform::TwipsToPixelsX(place.width), height);
  }
}

bool frmAddItem::eventFilter(QObject* watched, QEvent* event) {
  // The frame announces a new box (after a change of its font or style) by the change of its
  // contents rectangle.
  if (watched == frame2_ &&
      (event->type() == QEvent::ContentsRectChange || event->type() == QEvent::Resize)) {
    PlaceIncludeOptions();
  }
  return QWidget::eventFilter(watched, event);
}

void frmAddItem::SetTabOrder() {
  QWidget* const order[] = {text1_[0], text1_[1], text1_[2], cmdOk_[0],
                            cmdOk_[1], cmdOpen_,  option1_,  option2_};
  for (std::size_t i = 1; i < std::size(order); ++i)
    setTabOrder(order[i - 1], order[i]);
}

// The pointer is set inside the guarded steps and put back by the exit step, so that it
// returns to the default whichever step fails.
void frmAddItem::EditItem() {
  RunReportingErrors(
      kEditItemTitle,
      [this] {
        platform::SetMousePointer(platform::pointer::kHourglass);
        const platform::Recordset& cursor = data1_.Recordset();
        const platform::Recordset::Bookmark row = cursor.GetBookmark();
        text1_[0]->setText(FieldText(cursor, "DataFileName"));
        loadedRow_ = row;
        text1_[1]->setText(FieldText(cursor, "Version"));
        const platform::Variant description = cursor.Field("FileDescription");
        text1_[2]->setText(description.IsNull() ? QString(" ")
                                                : QString::fromStdString(description.ToText()));
        const platform::Variant include = cursor.Field("Include");
        if (!include.IsNull() && include.ToLong() == -1) {
          option1_->setChecked(true);
        } else {
          option2_->setChecked(true);
        }
        tag_ = kEditModeTag;
      },
      [] { platform::SetMousePointer(platform::pointer::kDefault); });
}

// In edit mode the cursor is first put on the loaded row, so that the save cannot reach a row
// the user chose in the grid meanwhile; it stays there, and the list shows the row that was
// changed as the current one. In add mode the cursor stays where it was.
void frmAddItem::AddNewItem() {
  RunReportingErrors(kAddNewItemTitle, [this] {
    platform::Recordset& cursor = data1_.Recordset();
    if (tag_ == kEditModeTag) {
      GoToLoadedRow(cursor);
      cursor.Edit();
    } else {
      cursor.AddNew();
    }
    StoreFields(cursor);
  });
}

void frmAddItem::GoToLoadedRow(platform::Recordset& cursor) const {
  const platform::Error gone(platform::err::kRecordDeleted,
                             tr("The database entry opened for editing is no longer in the list; "
                                "nothing was saved.")
                                 .toStdString());
  if (!loadedRow_)
    throw gone;
  if (cursor.AbsolutePosition() >= 0 && cursor.GetBookmark() == *loadedRow_)
    return;
  try {
    cursor.SetBookmark(*loadedRow_);
  } catch (const platform::Error& error) {
    if (error.Number() != platform::err::kRecordDeleted)
      throw;
    throw gone;
  }
}

// A change the database refuses is dropped from the cursor's edit buffer before the error
// goes on to be reported, so that the grid shows the row as it is stored and the next change
// starts clean. Dropping the buffer of an open cursor cannot fail; if it ever did, that error
// would be the one reported.
void frmAddItem::StoreFields(platform::Recordset& cursor) {
  try {
    // The program speaks in drive paths: a host path typed here is stored as its drive path,
    // so that the run finds the file by the name it knows.
    cursor.SetField("DataFileName",
                    platform::Variant(DriveFormOfTypedPath(text1_[0]->text().toStdString())));
    cursor.SetField("Version", TextValue(*text1_[1]));
    cursor.SetField("FileDescription", TextValue(*text1_[2]));
    cursor.SetField("Include", platform::Variant(std::int32_t{option1_->isChecked() ? -1 : 0}));
    cursor.Update();
  } catch (const platform::Error&) {
    if (cursor.IsOpen() && cursor.EditMode() != platform::Recordset::EditModeKind::None)
      cursor.CancelUpdate();
    throw;
  }
}

std::string frmAddItem::SelectDataFile() {
  commonDialog1_.SetFilter(kFileFilter);
  commonDialog1_.SetDialogTitle(kFileDialogTitle);
  // The dialog opens where the file being edited lies; the name it offers stays its own.
  commonDialog1_.SetInitDir(FolderOfPath(DriveFormOfTypedPath(text1_[0]->text().toStdString())));
  try {
    commonDialog1_.ShowOpen();
  } catch (const platform::Error& error) {
    if (error.Number() != platform::err::kDialogCancelled) {
      platform::MsgBox(platform::StandardDescription(error.Number()),
                       platform::msgbox::kExclamation);
    }
    return {};
  }
  return commonDialog1_.FileName();
}

// SelectDataFile() reports its own failures and raises none, so nothing here can fail.
void frmAddItem::cmdOpenClick() {
  const std::string path = SelectDataFile();
  if (!path.empty())
    text1_[0]->setText(QString::fromStdString(path));
}

// Ok closes the dialog whether or not the save succeeded: AddNewItem() has said why not.
void frmAddItem::cmdOkClick(int index) {
  if (index == 0) {
    AddNewItem();
    close();
  } else if (index == 1) {
    close();
  }
}

void frmAddItem::closeEvent(QCloseEvent* event) {
  closing_ = true;
  event->accept();
}

}  // namespace quorrel
