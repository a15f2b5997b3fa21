#pragma once

#include <QWidget>
#include <string>

namespace platform {

// The open-file dialog control. It has no visible part; it keeps the file name chosen last
// and offers it again the next time it opens. Paths are drive paths.
class CommonDialog : public QWidget {
  Q_OBJECT
 public:
  explicit CommonDialog(QWidget* parent = nullptr);

  void SetFilter(std::string filter) { filter_ = std::move(filter); }
  const std::string& Filter() const { return filter_; }
  void SetDialogTitle(std::string title) { title_ = std::move(title); }
  const std::string& DialogTitle() const { return title_; }
  void SetFileName(std::string name) { fileName_ = std::move(name); }
  const std::string& FileName() const { return fileName_; }
  // The folder (a drive path) the dialog opens in, where it exists; empty: the folder of
  // FileName(). The name offered is FileName()'s either way.
  void SetInitDir(std::string folder) { initDir_ = std::move(folder); }
  const std::string& InitDir() const { return initDir_; }

  // Shows the dialog and waits. On OK, FileName() is the chosen file. A cancel raises 32755
  // and leaves FileName() as it was; a dialog that cannot be shown raises its error.
  void ShowOpen();

 private:
  std::string filter_;
  std::string title_;
  std::string fileName_;
  std::string initDir_;
};

}  // namespace platform
