#include "platform/toolkit/DataControl.h"

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/Database.h"
#include "platform/engine/DatabaseEngine.h"
#include "platform/engine/RecordsetObserver.h"

namespace platform {

// Hears the cursor's changes and re-announces them as the control's signals. Observers must
// not throw; emitting a signal runs the connected slots, which catch their own errors.
class DataControl::Relay : public RecordsetObserver {
 public:
  explicit Relay(DataControl& owner) : owner_(owner) {}
  void CurrentChanged() override { emit owner_.CurrentChanged(); }
  void RowChanged(std::int32_t position) override { emit owner_.RowChanged(position); }
  void RowsChanged() override { emit owner_.RowsChanged(); }
  void Closed() override { emit owner_.Closed(); }

 private:
  DataControl& owner_;
};

DataControl::DataControl(QWidget* parent)
    : QWidget(parent), relay_(std::make_unique<Relay>(*this)) {}

// The cursor goes first, without telling the relay: the grids bound to this control may be
// gone already (they are siblings under the same window).
DataControl::~DataControl() {
  if (recordset_ != nullptr && recordset_->IsOpen())
    recordset_->SetObserver(nullptr);
}

void DataControl::Refresh() {
  // Everything that can fail comes first; the previous cursor is touched only once the new
  // one is open.
  if (!database_ || databaseOpened_ != databaseName_) {
    database_ = DBEngine().Workspaces(0).OpenDatabase(databaseName_);
    databaseOpened_ = databaseName_;
  }
  auto fresh =
      std::make_unique<platform::Recordset>(database_->OpenRecordset(recordSource_, type_));

  if (recordset_ != nullptr) {
    if (recordset_->IsOpen()) {
      recordset_->SetObserver(nullptr);
      recordset_->Close();
    }
    retired_.push_back(std::move(recordset_));
  }
  recordset_ = std::move(fresh);
  recordset_->SetObserver(relay_.get());
  emit Reopened();
}

platform::Recordset& DataControl::Recordset() {
  if (recordset_ == nullptr)
    throw Error(err::kObjectNotSet);
  return *recordset_;
}

}  // namespace platform
