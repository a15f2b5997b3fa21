/*
 * Passes cursor operations on to the implementation object that the handle owns. Whether the
 * cursor is open is nothing but whether that pointer is set, and forwarding goes through
 * Checked(), which turns an empty handle into an error. Close(), the destructor and move
 * assignment all end a cursor through CloseQuietly(), so its observer hears of the close in each
 * case.
 */
#include "platform/engine/Recordset.h"

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/RecordsetImpl.h"

namespace platform {

Recordset::Recordset() noexcept = default;

Recordset::Recordset(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Only the pointer changes hands: the position, a change under way and the observer go along, and
// no close is reported.
Recordset::Recordset(Recordset&& other) noexcept : impl_(std::move(other.impl_)) {}

namespace {

// Closes the cursor a handle holds, if any. The cursor is taken out of the handle before
// the observer hears of the close, so that an observer that asks the handle during
// Closed() already finds it closed.
void CloseQuietly(std::unique_ptr<Recordset::Impl>& held) noexcept {
  if (!held)
    return;
  // The local owner keeps the cursor alive while the observer runs; it is destroyed when this
  // function returns.
  const std::unique_ptr<Recordset::Impl> impl = std::move(held);
  impl->NotifyClosed();
}

}  // namespace

Recordset& Recordset::operator=(Recordset&& other) noexcept {
  // Without this test, assigning a handle to itself would close its cursor and then move an empty
  // pointer back in.
  if (this != &other) {
    CloseQuietly(impl_);
    impl_ = std::move(other.impl_);
  }
  return *this;
}

Recordset::~Recordset() {
  CloseQuietly(impl_);
}

bool Recordset::IsOpen() const noexcept {
  return impl_ != nullptr;
}

void Recordset::Close() {
  // Called for its exception alone: CloseQuietly() accepts an empty handle in silence, but closing
  // twice has to raise.
  Checked();
  CloseQuietly(impl_);
}

// Const, yet it gives out a mutable Impl, so const and changing operations can share the one
// check.
Recordset::Impl& Recordset::Checked() const {
  if (!impl_)
    throw Error(err::kObjectInvalid);
  return *impl_;
}

RecordsetType Recordset::Type() const {
  return Checked().Type();
}
bool Recordset::Updatable() const {
  return Checked().Updatable();
}
bool Recordset::Eof() const {
  return Checked().Eof();
}
bool Recordset::Bof() const {
  return Checked().Bof();
}
void Recordset::MoveFirst() {
  Checked().MoveFirst();
}
void Recordset::MoveLast() {
  Checked().MoveLast();
}
void Recordset::MoveNext() {
  Checked().MoveNext();
}
void Recordset::MovePrevious() {
  Checked().MovePrevious();
}
std::int32_t Recordset::RecordCount() const {
  return Checked().RecordCount();
}
void Recordset::AddNew() {
  Checked().AddNew();
}
void Recordset::Edit() {
  Checked().Edit();
}
void Recordset::Update() {
  Checked().Update();
}
void Recordset::CancelUpdate() {
  Checked().CancelUpdate();
}
void Recordset::Delete() {
  Checked().Delete();
}
Recordset::EditModeKind Recordset::EditMode() const {
  return Checked().EditMode();
}

Variant Recordset::Field(std::string_view name) const {
  return Checked().Field(name);
}

void Recordset::SetField(std::string_view name, const Variant& value) {
  Checked().SetField(name, value);
}

std::vector<std::string> Recordset::FieldNames() const {
  return Checked().FieldNames();
}
Recordset::Bookmark Recordset::GetBookmark() const {
  return Checked().GetBookmark();
}
void Recordset::SetBookmark(Bookmark bookmark) {
  Checked().SetBookmark(bookmark);
}
std::int32_t Recordset::AbsolutePosition() const {
  return Checked().AbsolutePosition();
}

void Recordset::SetAbsolutePosition(std::int32_t position) {
  Checked().SetAbsolutePosition(position);
}

Variant Recordset::ValueAt(std::int32_t position, std::string_view name) const {
  return Checked().ValueAt(position, name);
}

void Recordset::SetObserver(RecordsetObserver* observer) {
  Checked().SetObserver(observer);
}

}  // namespace platform
