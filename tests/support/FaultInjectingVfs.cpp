/*
 * Puts a shim in front of SQLite's default VFS so that tests can count, observe and fail chosen
 * file operations. The constructor registers the shim as the default, so connections that name no
 * VFS open their files through it. Open decides once per file whether the filter matches; reads,
 * writes, truncates and syncs on a matching file then pass through FaultInjectingVfs::Enter before
 * reaching the inner VFS. Enter returns either an injected result code, which ends the operation,
 * or SQLITE_OK to let it go on. The shim must outlive the connections opened through it, because
 * their files point back to it.
 */
#include "tests/support/FaultInjectingVfs.h"

#include <stdexcept>
#include <utility>

namespace quorrel::test {

namespace {

// The one live shim: SQLite's C callbacks find it through the VFS's pAppData, files opened
// through it keep their own pointer.
FaultInjectingVfs* Owner(sqlite3_vfs* vfs) {
  return static_cast<FaultInjectingVfs*>(vfs->pAppData);
}

// What SQLite allocates for a file opened through the shim: this header, then the default
// VFS's own file object (szOsFile of the shim is the sum of both). SQLite guarantees that the
// name passed to xOpen stays valid until xClose.
struct ShimFile {
  // Must stay the first member: SQLite handles the file as a sqlite3_file*, and Shim casts that
  // same address back to the header.
  sqlite3_file base;
  FaultInjectingVfs* owner;
  const char* path;
  bool matches;
  alignas(8) unsigned char pad[1];
};
// The inner file object starts here, and alignas(8) keeps the offset a multiple of 8. With 8-byte
// pointers the fields before pad end at byte 25, so the header takes 32 bytes.
constexpr std::size_t kHeader = offsetof(ShimFile, pad);

sqlite3_file* Real(sqlite3_file* file) {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<unsigned char*>(file) + kHeader);
}
ShimFile* Shim(sqlite3_file* file) {
  return reinterpret_cast<ShimFile*>(file);
}

// The fault for `op` on `file`, or SQLITE_OK to go on to the default VFS.
int Enter(sqlite3_file* file, VfsOp op) {
  ShimFile* shim = Shim(file);
  // Files outside the filter are neither counted nor shown to the observer, so ordinals refer to
  // matching files only.
  if (!shim->matches) {
    return SQLITE_OK;
  }
  return shim->owner->Enter(op, shim->path == nullptr ? "" : shim->path);
}

int Close(sqlite3_file* file) {
  sqlite3_file* real = Real(file);
  const int rc = real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
  // A null pMethods marks the file as closed to SQLite.
  file->pMethods = nullptr;
  return rc;
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  if (const int rc = Enter(file, VfsOp::Read); rc != SQLITE_OK) {
    return rc;
  }
  return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  if (const int rc = Enter(file, VfsOp::Write); rc != SQLITE_OK) {
    return rc;
  }
  return Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  if (const int rc = Enter(file, VfsOp::Truncate); rc != SQLITE_OK) {
    return rc;
  }
  return Real(file)->pMethods->xTruncate(Real(file), size);
}

int Sync(sqlite3_file* file, int flags) {
  if (const int rc = Enter(file, VfsOp::Sync); rc != SQLITE_OK) {
    return rc;
  }
  return Real(file)->pMethods->xSync(Real(file), flags);
}

// From here to DeviceCharacteristics the calls go straight to the inner file, with no counting and
// no faults.
int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  return Real(file)->pMethods->xFileSize(Real(file), size);
}
int Lock(sqlite3_file* file, int level) {
  return Real(file)->pMethods->xLock(Real(file), level);
}
int Unlock(sqlite3_file* file, int level) {
  return Real(file)->pMethods->xUnlock(Real(file), level);
}
int CheckReservedLock(sqlite3_file* file, int* out) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
  return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int SectorSize(sqlite3_file* file) {
  return Real(file)->pMethods->xSectorSize(Real(file));
}
int DeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  sqlite3_file* real = Real(file);
  // kMethods announces version 3 whatever the inner file supports, so SQLite may ask for shared
  // memory the inner VFS lacks. The check turns that into an error code instead of a call through
  // a missing pointer.
  if (real->pMethods->iVersion < 2 || real->pMethods->xShmMap == nullptr) {
    return SQLITE_IOERR_SHMMAP;
  }
  return real->pMethods->xShmMap(real, region, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) {
  Real(file)->pMethods->xShmBarrier(Real(file));
}
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
  return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag);
}

// No memory map: SQLite then reads every page with xRead, which the shim sees.
int Fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  return SQLITE_OK;
}
int Unfetch(sqlite3_file*, sqlite3_int64, void*) {
  return SQLITE_OK;
}

// The entries are positional and must follow the member order of sqlite3_io_methods. Version 3 is
// what makes SQLite look at the shared-memory and fetch entries at the end.
const sqlite3_io_methods kMethods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  FaultInjectingVfs* owner = Owner(vfs);
  ShimFile* shim = Shim(file);
  // Cleared first, because SQLite calls xClose after a failed open only when pMethods is set. An
  // injected open fault returns with it still null, and there is no inner file to close.
  shim->base.pMethods = nullptr;
  shim->owner = owner;
  shim->path = name;
  // SQLite passes a null name for temporary files; those never match.
  shim->matches = name != nullptr && owner->Matches(name);
  if (shim->matches) {
    if (const int rc = owner->Enter(VfsOp::Open, name); rc != SQLITE_OK) {
      return rc;
    }
  }
  sqlite3_file* real = Real(file);
  // Cleared so that the test after xOpen shows whether the inner VFS set it, not what happened to
  // be in the memory.
  real->pMethods = nullptr;
  const int rc = owner->Inner()->xOpen(owner->Inner(), name, real, flags, outFlags);
  if (real->pMethods != nullptr) {
    // Also after a failed open: SQLite then calls xClose, which closes the inner file.
    shim->base.pMethods = &kMethods;
  }
  return rc;
}

int Delete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  FaultInjectingVfs* owner = Owner(vfs);
  // Deletion works on a name, not an open file, so the filter is asked again here. This is the
  // path by which SQLite removes a rollback journal.
  if (name != nullptr && owner->Matches(name)) {
    if (const int rc = owner->Enter(VfsOp::Delete, name); rc != SQLITE_OK) {
      return rc;
    }
  }
  return owner->Inner()->xDelete(owner->Inner(), name, syncDir);
}

int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  // This and the following forwarders pass the inner VFS as the first argument, not the shim,
  // since the inner functions expect their own structure and pAppData.
  return Owner(vfs)->Inner()->xAccess(Owner(vfs)->Inner(), name, flags, out);
}
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return Owner(vfs)->Inner()->xFullPathname(Owner(vfs)->Inner(), name, size, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name) {
  return Owner(vfs)->Inner()->xDlOpen(Owner(vfs)->Inner(), name);
}
void DlError(sqlite3_vfs* vfs, int size, char* out) {
  Owner(vfs)->Inner()->xDlError(Owner(vfs)->Inner(), size, out);
}
void (*DlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return Owner(vfs)->Inner()->xDlSym(Owner(vfs)->Inner(), handle, symbol);
}
void DlClose(sqlite3_vfs* vfs, void* handle) {
  Owner(vfs)->Inner()->xDlClose(Owner(vfs)->Inner(), handle);
}
int Randomness(sqlite3_vfs* vfs, int size, char* out) {
  return Owner(vfs)->Inner()->xRandomness(Owner(vfs)->Inner(), size, out);
}
int Sleep(sqlite3_vfs* vfs, int micros) {
  return Owner(vfs)->Inner()->xSleep(Owner(vfs)->Inner(), micros);
}
int CurrentTime(sqlite3_vfs* vfs, double* out) {
  return Owner(vfs)->Inner()->xCurrentTime(Owner(vfs)->Inner(), out);
}
int GetLastError(sqlite3_vfs* vfs, int size, char* out) {
  return Owner(vfs)->Inner()->xGetLastError(Owner(vfs)->Inner(), size, out);
}
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return Owner(vfs)->Inner()->xCurrentTimeInt64(Owner(vfs)->Inner(), out);
}
int SetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
  return Owner(vfs)->Inner()->xSetSystemCall(Owner(vfs)->Inner(), name, call);
}
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs* vfs, const char* name) {
  return Owner(vfs)->Inner()->xGetSystemCall(Owner(vfs)->Inner(), name);
}
const char* NextSystemCall(sqlite3_vfs* vfs, const char* name) {
  return Owner(vfs)->Inner()->xNextSystemCall(Owner(vfs)->Inner(), name);
}

// Whether `path` is `base` or one of its journal, WAL and shared-memory files.
bool NamesFileOf(std::string_view path, std::string_view base) {
  // Compares only the last path component, so the folder plays no part. For base "Files.mdb",
  // "/tmp/Files.mdb-wal" leaves "-wal" and matches, while "/tmp/Files.mdb2" leaves "2" and does
  // not.
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.substr(0, base.size()) != base) {
    return false;
  }
  const std::string_view rest = name.substr(base.size());
  return rest.empty() || rest == "-journal" || rest == "-wal" || rest == "-shm";
}

}  // namespace

const char* VfsOpName(VfsOp op) {
  switch (op) {
    case VfsOp::Open:
      return "open";
    case VfsOp::Read:
      return "read";
    case VfsOp::Write:
      return "write";
    case VfsOp::Sync:
      return "sync";
    case VfsOp::Truncate:
      return "truncate";
    case VfsOp::Delete:
      return "delete";
  }
  return "?";
}

bool IsMutating(VfsOp op) {
  return op == VfsOp::Write || op == VfsOp::Sync || op == VfsOp::Truncate || op == VfsOp::Delete;
}

FaultInjectingVfs::Filter FaultInjectingVfs::Under(const std::filesystem::path& directory) {
  // Resolves symbolic links in the existing part of the path, since the prefix is compared as
  // plain text with the full names SQLite passes to the VFS.
  std::string prefix = std::filesystem::weakly_canonical(directory).string();
  // The closing slash keeps sibling folders out: "/tmp/a/" does not match "/tmp/ab/x.db", which
  // "/tmp/a" would.
  if (prefix.empty() || prefix.back() != '/') {
    prefix += '/';
  }
  return [prefix](std::string_view path) { return path.substr(0, prefix.size()) == prefix; };
}

// Spares the database of this name and its journal, WAL and shared-memory files, in whatever
// folder they lie.
FaultInjectingVfs::Filter FaultInjectingVfs::Except(std::string baseName) {
  return [baseName = std::move(baseName)](std::string_view path) {
    return !NamesFileOf(path, baseName);
  };
}

FaultInjectingVfs::Filter FaultInjectingVfs::Both(Filter a, Filter b) {
  return [a = std::move(a), b = std::move(b)](std::string_view path) { return a(path) && b(path); };
}

FaultInjectingVfs::FaultInjectingVfs(Filter filter) : filter_(std::move(filter)) {
  // Looked up before registration; afterwards the default would be the shim itself and its calls
  // would recurse.
  inner_ = sqlite3_vfs_find(nullptr);
  if (inner_ == nullptr) {
    throw std::runtime_error("SQLite has no default VFS");
  }
  // SQLite finds a VFS by name, so only one shim can be registered at a time.
  if (sqlite3_vfs_find(kName) != nullptr) {
    throw std::logic_error("a FaultInjectingVfs is already registered");
  }
  vfs_.iVersion = 3;
  // SQLite allocates this many bytes per file, which must hold the header and the inner file
  // object behind it.
  vfs_.szOsFile = static_cast<int>(kHeader) + inner_->szOsFile;
  vfs_.mxPathname = inner_->mxPathname;
  vfs_.zName = kName;
  vfs_.pAppData = this;
  vfs_.xOpen = Open;
  vfs_.xDelete = Delete;
  vfs_.xAccess = Access;
  vfs_.xFullPathname = FullPathname;
  vfs_.xDlOpen = DlOpen;
  vfs_.xDlError = DlError;
  vfs_.xDlSym = DlSym;
  vfs_.xDlClose = DlClose;
  vfs_.xRandomness = Randomness;
  vfs_.xSleep = Sleep;
  vfs_.xCurrentTime = CurrentTime;
  vfs_.xGetLastError = GetLastError;
  // Left null for an inner VFS below version 2, which has no such function; SQLite then falls back
  // to xCurrentTime.
  vfs_.xCurrentTimeInt64 = inner_->iVersion >= 2 ? CurrentTimeInt64 : nullptr;
  if (inner_->iVersion >= 3) {
    vfs_.xSetSystemCall = SetSystemCall;
    vfs_.xGetSystemCall = GetSystemCall;
    vfs_.xNextSystemCall = NextSystemCall;
  }
  if (const int rc = sqlite3_vfs_register(&vfs_, 1); rc != SQLITE_OK) {
    throw std::runtime_error(std::string("cannot register the VFS: ") + sqlite3_errstr(rc));
  }
}

FaultInjectingVfs::~FaultInjectingVfs() {
  // The inner VFS becomes the default again before the shim is removed, so the default does not
  // depend on which one SQLite would pick by itself.
  sqlite3_vfs_register(inner_, 1);
  sqlite3_vfs_unregister(&vfs_);
}

// nth counts from 1 and is compared with the running total for op, not with calls made after this
// one. To fail the next call, pass Count(op) + 1.
void FaultInjectingVfs::Fail(VfsOp op, std::uint64_t nth, int result, std::uint64_t count) {
  const std::lock_guard lock(mutex_);
  // Fault holds count before result, the reverse of the parameter order.
  faults_.push_back(Fault{op, nth, count, result});
}

// Drops the planned faults only; the operation and failure counters keep their values.
void FaultInjectingVfs::Heal() {
  const std::lock_guard lock(mutex_);
  faults_.clear();
}

void FaultInjectingVfs::Observe(Observer observer) {
  const std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

std::uint64_t FaultInjectingVfs::Count(VfsOp op) const {
  const std::lock_guard lock(mutex_);
  return counts_[static_cast<std::size_t>(op)];
}

std::uint64_t FaultInjectingVfs::Failures() const {
  const std::lock_guard lock(mutex_);
  return failures_;
}

int FaultInjectingVfs::Enter(VfsOp op, std::string_view path) {
  std::uint64_t ordinal = 0;
  Observer observer;
  {
    // Number the call and copy the observer under one lock, so that a concurrent Observe cannot
    // replace the function while it runs.
    const std::lock_guard lock(mutex_);
    ordinal = ++counts_[static_cast<std::size_t>(op)];
    observer = observer_;
  }
  // Outside the lock: the observer may read the counters, set faults, or end the process.
  if (observer) {
    observer(op, path, ordinal);
  }
  // Locked again only after the observer has returned, so a fault it sets can already hit this
  // same call.
  const std::lock_guard lock(mutex_);
  for (const Fault& fault : faults_) {
    // The test against first also keeps the unsigned subtraction from wrapping. With first = 3 and
    // count = 2, calls 3 and 4 give 0 and 1 and fail, and call 5 gives 2 and passes. When several
    // faults apply, the one added first decides the result.
    if (fault.op == op && ordinal >= fault.first &&
        (fault.count == kForever || ordinal - fault.first < fault.count)) {
      ++failures_;
      return fault.result;
    }
  }
  return SQLITE_OK;
}

}  // namespace quorrel::test
