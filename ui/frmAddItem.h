#pragma once

#include <QWidget>
#include <array>
#include <optional>
#include <string>

#include "platform/engine/Recordset.h"
#include "ui/ControlArray.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace platform {
class CommonDialog;
class DataControl;
}  // namespace platform

namespace quorrel {

// The entry dialog: one listed database file (its full path, a version, a description and
// whether the run includes it), added to tblFiles or changed there through the main window's
// Data1 cursor, the very cursor the list grid shows. Its "..." button picks the file through
// the main window's open-file dialog, which remembers the name chosen last.
//
// The dialog is not modal and exists at most once per owner window: Show() makes it when
// none is open and otherwise brings the open one to the front as it is. It is destroyed when
// it closes (Ok, Cancel, the close box, or its owner closing), so the next Show() starts
// afresh, in add mode with empty fields.
//
// Mode is held in Tag(): "Add Item Form" when the dialog opens (add mode), "EditMode" once
// EditItem() has loaded a row. Any tag other than "EditMode" is add mode.
class frmAddItem : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kAddModeTag = "Add Item Form";
  static constexpr const char* kEditModeTag = "EditMode";

  // Shows the dialog of `owner` and returns it: the open one, raised and activated with its
  // fields and mode unchanged, or a new one. `data1` and `commonDialog1` are the owner's
  // controls; they must live as long as the owner does.
  static frmAddItem& Show(platform::DataControl& data1, platform::CommonDialog& commonDialog1,
                          QWidget& owner);
  // The dialog of `owner` that is open, or nullptr.
  static frmAddItem* OpenFor(const QWidget& owner);

  // A new, hidden dialog in add mode. With an owner the dialog is a window of its own that
  // stays above the owner and is destroyed with it.
  frmAddItem(platform::DataControl& data1, platform::CommonDialog& commonDialog1,
             QWidget* owner = nullptr);
  ~frmAddItem() override;

  const std::string& Tag() const { return tag_; }

  // Loads the current row of Data1's cursor into the fields and switches to edit mode, under
  // the busy pointer. A failure (no current row, a Null file name or version, a closed or
  // unbound cursor) is reported as "Error:" and its description, titled "Edit Item": the
  // fields keep what was loaded before it and the mode stays as it was. Always returns.
  void EditItem();

  // Saves the fields through Data1's cursor (a host path typed as File Name stored as its
  // drive path): in add mode as a new row (the current row stays
  // current), in edit mode into the row EditItem() loaded, wherever the cursor stood (it is
  // left on the saved row). A loaded row that is gone is refused and nothing is written. A
  // change the database refuses is cancelled, so the list shows the row as stored. Failures
  // are reported as "Error:" and the description, titled "Add New Item". Always returns.
  void AddNewItem();

  // Lets the user pick a database file through the open-file dialog, opened in the folder of
  // the File Name box's path when it names one that exists. Returns its full path,
  // or an empty text when the user cancelled (no message) or the dialog failed (its error's
  // standard description shown, style 48, titled "Quorrel").
  std::string SelectDataFile();

  // The click handlers: "..." puts a picked file into File Name; cmdOk(0) saves and closes,
  // cmdOk(1) closes without saving; any other index does nothing.
  void cmdOpenClick();
  void cmdOkClick(int index);

  // Element `index` (0 File Name, 1 Version, 2 Description) of the Text1 control array.
  QLineEdit& Text1(int index) { return ControlAt(text1_, index); }
  QRadioButton& Option1() { return *option1_; }
  QRadioButton& Option2() { return *option2_; }
  QPushButton& cmdOpen() { return *cmdOpen_; }
  QPushButton& cmdOk(int index) { return ControlAt(cmdOk_, index); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void SetTabOrder();
  // Yes and No in the Include frame's box, below its caption (see the definition).
  void PlaceIncludeOptions();
  // Stands the cursor on the row EditItem() loaded; refuses (3167, nothing moved) when that
  // row is no longer in the cursor.
  void GoToLoadedRow(platform::Recordset& cursor) const;
  void StoreFields(platform::Recordset& cursor);

  platform::DataControl& data1_;
  platform::CommonDialog& commonDialog1_;
  std::string tag_ = kAddModeTag;
  // The row whose values the fields show, from the moment EditItem() put the first of them
  // there; the save in edit mode goes to it.
  std::optional<platform::Recordset::Bookmark> loadedRow_;
  bool closing_ = false;

  QGroupBox* frame1_ = nullptr;
  QGroupBox* frame2_ = nullptr;
  std::array<QLabel*, 3> label1_{};
  std::array<QLineEdit*, 3> text1_{};
  QPushButton* cmdOpen_ = nullptr;
  QRadioButton* option1_ = nullptr;
  QRadioButton* option2_ = nullptr;
  std::array<QPushButton*, 2> cmdOk_{};
};

}  // namespace quorrel
