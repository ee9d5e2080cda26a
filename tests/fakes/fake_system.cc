/*
 * Keeps a file system in memory on which the program can run, meet failures, be stopped dead or
 * lose power at a chosen point. Two maps from full path to shared nodes hold the state: nodes_ is
 * what the program sees now, namesOnDisk_ the names a power cut can fall back on. Calls from the
 * program check that it is still alive, then look up the path and the faults; a change normally
 * passes operation(), which counts, logs and may stop it, before a node is touched. Set-up calls
 * such as writeFile go round that and fill both maps. Open files and locks refer back to the
 * system, so it must outlive them.
 */
#include "fakes/fake_system.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <utility>

#include "common/letter_case.h"
#include "common/publish_temporary.h"
#include "run/marlowen.h"

namespace marlowen::testing {
namespace {

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "/queue/X" gives "/queue" and "/mail" gives "/". The root comes out as its own parent, which is
// why the loops that look for a folder's entries leave "/" out by name.
std::string parentOf(const std::string& fullPath) {
  const std::size_t slash = fullPath.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : fullPath.substr(0, slash);
}

std::string nameOf(const std::string& fullPath) {
  return fullPath.substr(fullPath.rfind('/') + 1);
}

std::string childPath(const std::string& folder, std::string_view name) {
  return (folder == "/" ? "" : folder) + "/" + std::string(name);
}

// Starts past the leading slash, so "/queue/X" gives "queue" and "X", and "/" gives no parts at
// all. Expects a path already normalised by fullPath; a doubled slash would yield an empty part.
std::vector<std::string> partsOf(const std::string& fullPath) {
  std::vector<std::string> parts;
  std::size_t start = 1;
  while (start < fullPath.size()) {
    const std::size_t end = std::min(fullPath.find('/', start), fullPath.size());
    parts.push_back(fullPath.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Writes `bytes` at `offset`, filling a gap before it with NULs as a positioned write does.
void putDown(std::string& file, std::int64_t offset, std::string_view bytes) {
  const auto start = static_cast<std::size_t>(offset);
  // The file must reach the end of the write before replace(), which throws when its start lies
  // past the end. With "abc", offset 5 and "xy", the file grows from 3 to 7 bytes, two NULs fill
  // the gap, and "xy" lands on bytes 5 and 6.
  if (file.size() < start + bytes.size()) {
    file.resize(start + bytes.size(), '\0');
  }
  file.replace(start, bytes.size(), bytes);
}

}  // namespace

// An open file: the bytes stay with it when the file is deleted while open, as on POSIX.
class FakeFile final : public File {
 public:
  // The path is the name at the time of opening and serves the log, the faults and the check in
  // writeAccess. The bytes are reached through the node alone, so they stay readable whatever
  // happens to the name.
  FakeFile(FakeSystem& system, std::string path, std::shared_ptr<FakeSystem::Node> node,
           bool writable)
      : system_(system), path_(std::move(path)), node_(std::move(node)), writable_(writable) {}

  std::string readAt(std::int64_t offset, std::size_t count) override {
    system_.checkAlive();
    const auto start = static_cast<std::size_t>(offset);
    // A read at or past the end gives an empty string; substr would throw for a start beyond the
    // size. A read that begins inside the file is cut short at its end. Reads are not counted as
    // operations.
    return start >= node_->bytes.size() ? std::string() : node_->bytes.substr(start, count);
  }

  void writeAt(std::int64_t offset, std::string_view bytes) override {
    system_.checkAlive();
    if (!writable_) {
      throw RunError(ErrorNumber::pathFileAccessError);
    }
    system_.write(path_, *node_, offset, bytes);
  }

  std::int64_t length() override {
    system_.checkAlive();
    return static_cast<std::int64_t>(node_->bytes.size());
  }

  void setLength(std::int64_t newLength) override {
    system_.checkAlive();
    if (!writable_) {
      throw RunError(ErrorNumber::pathFileAccessError);
    }
    // A cut does not go through FakeSystem::write, so faults set with failWrite leave it alone,
    // but it counts as an operation and can be the one the program dies at. A longer length pads
    // the file with NULs.
    system_.operation("cut", path_);
    node_->bytes.resize(static_cast<std::size_t>(newLength), '\0');
    node_->modified = system_.wallClock_;
    FakeSystem::changed(*node_);
  }

  void append(std::string_view bytes) override {
    system_.checkAlive();
    if (!writable_) {
      throw RunError(ErrorNumber::pathFileAccessError);
    }
    system_.write(path_, *node_, static_cast<std::int64_t>(node_->bytes.size()), bytes);
  }

  // A program stopped dead puts nothing back, and a stop during the put-back ends it there.
  void putBack(std::int64_t length, std::string_view bytes) noexcept override {
    if (system_.killed_) {
      return;
    }
    // The method is noexcept, so a ProgramKilled that got out of it would end the whole test
    // process through std::terminate. The program still notices the stop, because checkAlive
    // throws again at its next call.
    try {
      File::putBack(length, bytes);
    } catch (const ProgramKilled&) {
      // Stopped: every later call throws it again.
    }
  }

  WriteAccess writeAccess() override {
    // Compares nodes, not names: a file deleted and written anew under the same path has another
    // node and so counts as vanished too. The granted or read-only answer dates from the opening;
    // a later setReadOnly does not change it.
    if (system_.find(path_) != node_) {
      return WriteAccess::vanished;
    }
    return writable_ ? WriteAccess::granted : WriteAccess::readOnly;
  }
  // The creation number sits in the same place as in fileAt, so the two can be compared. It stays
  // the same when the bytes change and differs once another file takes the name.
  FileIdentity identity() override { return {0, node_->created, 0}; }

  void flush() override {
    system_.checkAlive();
    system_.flushNode(path_, *node_);
  }

  void close() override {
    system_.checkAlive();
    if (const FakeSystem::CallFault* fault = FakeSystem::matching(system_.closeFaults_, path_)) {
      throw RunError(fault->number);
    }
  }

 private:
  FakeSystem& system_;
  std::string path_;
  std::shared_ptr<FakeSystem::Node> node_;
  bool writable_;
};

// A folder's lock, by its full path; its identity is the folder's creation number.
class FakeFolderLock final : public FolderLock {
 public:
  FakeFolderLock(FakeSystem& system, std::string folder, std::uint64_t created)
      : system_(system), folder_(std::move(folder)), created_(created) {}
  // Gives the lock back when its holder goes out of scope, also while ProgramKilled unwinds the
  // program. For that reason release() does not call checkAlive: a destructor that threw then
  // would end the process.
  ~FakeFolderLock() override {
    if (held_) {
      release();
    }
  }
  FakeFolderLock(const FakeFolderLock&) = delete;
  FakeFolderLock& operator=(const FakeFolderLock&) = delete;

  FolderIdentity identity() const override { return {0, created_}; }

  LockOutcome take(bool wait) override {
    system_.checkAlive();
    if (system_.noLockOn_.contains(folder_)) {
      system_.lockLog_.push_back("unavailable " + folder_);
      return LockOutcome::unavailable;
    }
    const auto elsewhere = system_.heldElsewhere_.find(folder_);
    if (elsewhere != system_.heldElsewhere_.end()) {
      if (!wait) {
        return LockOutcome::busy;
      }
      system_.lockLog_.push_back("wait " + folder_);
      // The callback is moved out and its entry erased before it runs, so the lock is already free
      // for whatever the other run does, and the callback may register a new holder without
      // disturbing the one being run. A wait on "/queue" logs "wait /queue", then "take /queue".
      const std::function<void()> otherRun = std::move(elsewhere->second);
      system_.heldElsewhere_.erase(elsewhere);
      otherRun();
    }
    system_.lockLog_.push_back("take " + folder_);
    system_.heldByProgram_.insert(folder_);
    held_ = true;
    return LockOutcome::taken;
  }

  void release() override {
    system_.lockLog_.push_back("release " + folder_);
    system_.heldByProgram_.erase(folder_);
    held_ = false;
  }

 private:
  FakeSystem& system_;
  std::string folder_;
  std::uint64_t created_;
  bool held_ = false;
};

FakeSystem::FakeSystem() : console_(std::make_unique<TextConsole>(output_)) {
  // The root takes creation number 0, so whatever is made later has a higher one.
  nodes_["/"] = std::make_shared<Node>(Node{.folder = true, .created = nextCreated_++});
  namesOnDisk_["/"] = nodes_["/"];  // the root stands whatever a power cut takes
}

FakeSystem::~FakeSystem() = default;

void FakeSystem::makeFolder(std::string_view path) {
  std::string folder;
  for (const std::string& part : partsOf(fullPath(path))) {
    folder += "/" + part;
    const std::shared_ptr<Node> node = find(folder);
    if (!node) {
      // The same node goes into both maps, so a folder made in set-up survives a power cut without
      // a flush. Nothing is counted or logged, and a folder that already stands is left as it is.
      nodes_[folder] = std::make_shared<Node>(Node{.folder = true, .created = nextCreated_++});
      namesOnDisk_[folder] = nodes_[folder];
    } else if (!node->folder) {
      throw std::logic_error("a file stands where a folder is wanted: " + folder);
    }
  }
}

void FakeSystem::writeFile(std::string_view path, std::string bytes) {
  const std::string full = fullPath(path);
  makeFolder(parentOf(full));
  const std::shared_ptr<Node> node = find(full);
  if (node && node->folder) {
    throw std::logic_error("a folder stands where a file is wanted: " + full);
  }
  // An existing file keeps its node, and with it its creation number, its place in the listings,
  // its read-only flag and the File objects open on it. The new bytes count as flushed, and the
  // history of changes is dropped so that a power cut cannot bring an older state back.
  if (node) {
    node->bytes = std::move(bytes);
    node->modified = wallClock_;
    node->flushedBytes = node->bytes;
    node->unflushedChanges.clear();
    return;
  }
  nodes_[full] = std::make_shared<Node>(
      Node{.bytes = bytes, .created = nextCreated_++, .modified = wallClock_});
  // The node was given a copy of the bytes above, which leaves the original free to be moved here;
  // moving it any earlier would leave one of the two empty.
  nodes_[full]->flushedBytes = std::move(bytes);
  namesOnDisk_[full] = nodes_[full];
}

void FakeSystem::setReadOnly(std::string_view path, bool readOnly) {
  const std::shared_ptr<Node> node = find(fullPath(path));
  if (!node) {
    // A mistake in the test's own set-up is a std::logic_error, kept apart from the RunError that
    // the program is meant to handle.
    throw std::logic_error("no such file: " + std::string(path));
  }
  node->readOnly = readOnly;
}

void FakeSystem::removeFile(std::string_view path) {
  nodes_.erase(fullPath(path));
  namesOnDisk_.erase(fullPath(path));
}

void FakeSystem::beforeOperation(std::string operation, std::function<void()> elsewhere) {
  // The key is the exact text that operation() logs, such as "delete /queue/X". A second hook for
  // the same text replaces the first.
  beforeOperation_[std::move(operation)] = std::move(elsewhere);
}

FileAtName FakeSystem::fileAt(std::string_view path) const {
  const std::shared_ptr<Node> node = find(fullPath(path));
  if (!node) {
    throw std::logic_error("no such file: " + std::string(path));
  }
  return {std::string(path), {0, node->created, 0}};
}

void FakeSystem::replaceFile(std::string_view path, std::string bytes) {
  // Removing first makes writeFile build a new node with a new creation number. Writing over the
  // old one would keep its identity, and deleteFileRead and writeToFiles would take it for the
  // file already read.
  removeFile(path);
  writeFile(path, std::move(bytes));
}

void FakeSystem::failWrite(std::string pathPart, ErrorNumber number, int passingWrites,
                           std::size_t bytesWritten) {
  writeFaults_.push_back({std::move(pathPart), number, passingWrites, bytesWritten});
}

void FakeSystem::failOpen(std::string pathPart, ErrorNumber number) {
  openFaults_.push_back({std::move(pathPart), number});
}

void FakeSystem::failDelete(std::string pathPart, ErrorNumber number) {
  deleteFaults_.push_back({std::move(pathPart), number});
}

void FakeSystem::failFlush(std::string pathPart, ErrorNumber number) {
  flushFaults_.push_back({std::move(pathPart), number});
}

void FakeSystem::failClose(std::string pathPart, ErrorNumber number) {
  closeFaults_.push_back({std::move(pathPart), number});
}

void FakeSystem::vanishBeforeOpen(std::string_view path) {
  vanishing_.insert(fullPath(path));
}

void FakeSystem::vanishAfterOpen(std::string_view path) {
  vanishingAfterOpen_.insert(fullPath(path));
}

// Hooks from beforeOperation, a stop that has been set, held locks and a pending break are not
// touched.
void FakeSystem::clearFaults() {
  writeFaults_.clear();
  openFaults_.clear();
  deleteFaults_.clear();
  flushFaults_.clear();
  closeFaults_.clear();
  vanishing_.clear();
  vanishingAfterOpen_.clear();
}

// Looks up the path in its exact letter case, unlike the calls of the program, which go through
// resolve. A relative path starts at the current directory, which the program may have changed
// during its run.
std::optional<std::string> FakeSystem::file(std::string_view path) const {
  const std::shared_ptr<Node> node = find(fullPath(path));
  if (!node || node->folder) {
    return std::nullopt;
  }
  return node->bytes;
}

bool FakeSystem::isReadOnly(std::string_view path) const {
  const std::shared_ptr<Node> node = find(fullPath(path));
  return node && node->readOnly;
}

std::vector<std::string> FakeSystem::filePaths() const {
  std::vector<std::string> paths;
  for (const auto& [path, node] : nodes_) {
    if (!node->folder) {
      paths.push_back(path);
    }
  }
  return paths;
}

void FakeSystem::restartConsole() {
  // The old console goes first, so anything it sent while being destroyed is cleared as well. A
  // break already requested stays in force, which lets a test ask for it before runOnFake restarts
  // the console.
  console_.reset();
  output_.bytes_.clear();
  console_ = std::make_unique<TextConsole>(output_);
}

void FakeSystem::stopAfter(std::uint64_t count) {
  // With count 0 the very first operation kills the program. The break point and the torn write
  // are reset too, so requestBreakAfter and stopMidWrite's byte count have to be set after this,
  // never before. The lock log goes on.
  stopAfter_ = count;
  tornBytes_.reset();
  breakAfter_ = noStop;
  killed_ = false;
  operations_ = 0;
  operationLog_.clear();
}

void FakeSystem::stopMidWrite(std::uint64_t count, std::size_t bytesWritten) {
  stopAfter(count);
  tornBytes_ = bytesWritten;
}

void FakeSystem::holdLockElsewhere(std::string_view folder, std::function<void()> whileWaiting) {
  heldElsewhere_[fullPath(folder)] = std::move(whileWaiting);
}

bool FakeSystem::holdsLock(std::string_view folder) const {
  return heldByProgram_.contains(fullPath(folder));
}

std::unique_ptr<FolderLock> FakeSystem::folderLock(std::string_view path) {
  checkAlive();
  // The lock is keyed by the folder's name as it stands in nodes_, whatever letter case the
  // program used. holdLockElsewhere, offerNoLock and holdsLock do no such matching, so a test must
  // name the folder in its real case.
  const std::string full = resolve(path, NameCase::anyCase);
  const std::shared_ptr<Node> node = find(full);
  if (!node || !node->folder) {
    return nullptr;
  }
  return std::make_unique<FakeFolderLock>(*this, full, node->created);
}

void FakeSystem::powerCut(PowerCut model, std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto coin = [&random] { return std::uniform_int_distribution<int>(0, 1)(random) == 1; };
  // Gathers the names from both maps: one only in nodes_ is a creation not yet flushed, one only
  // in namesOnDisk_ a delete not yet flushed. The set is sorted, so with one seed and the same
  // files the random draws fall on the same names again.
  std::set<std::string> names;
  for (const auto& [path, node] : nodes_) {
    names.insert(path);
  }
  for (const auto& [path, node] : namesOnDisk_) {
    names.insert(path);
  }
  std::map<std::string, std::shared_ptr<Node>> survivors;
  for (const std::string& path : names) {
    const std::shared_ptr<Node> now = find(path);
    const auto onDisk = namesOnDisk_.find(path);
    const std::shared_ptr<Node> flushed = onDisk == namesOnDisk_.end() ? nullptr : onDisk->second;
    std::shared_ptr<Node> kept = now;
    if (now != flushed) {
      // Only names on which the two maps disagree come here. Under allLost the disk's view wins: a
      // new name disappears and a deleted one returns. Under keptEach a coin decides, and it is
      // tossed for these names alone.
      kept = model == PowerCut::keptEach && coin() ? now : flushed;
    }
    if (!kept) {
      continue;
    }
    if (!kept->folder) {
      // Counts how many changes since the last flush survive, oldest first. With flushed bytes "a"
      // and later states "ab" and "abc", the draw is 0 to 2: 0 gives "a", 1 gives entry 0, "ab",
      // and 2 gives "abc". A later change is thus never kept without those before it.
      std::size_t changesKept = 0;
      if (model == PowerCut::keptEach) {
        changesKept =
            std::uniform_int_distribution<std::size_t>(0, kept->unflushedChanges.size())(random);
      }
      kept->bytes = changesKept == 0 ? kept->flushedBytes : kept->unflushedChanges[changesKept - 1];
      kept->flushedBytes = kept->bytes;
      kept->unflushedChanges.clear();
    }
    survivors[path] = kept;
  }
  // Both maps end up with the same nodes, so nothing is left unflushed. runFreely then also
  // revives a program that had been stopped.
  nodes_ = survivors;
  namesOnDisk_ = std::move(survivors);
  runFreely();
}

void FakeSystem::selectDrive(char letter) {
  checkAlive();
  // The letter is only checked. Selecting a drive changes nothing, since fullPathFrom drops drive
  // prefixes and there is one tree for them all.
  if (!isLetter(letter)) {
    throw RunError(ErrorNumber::illegalFunctionCall);
  }
}

void FakeSystem::changeDirectory(std::string_view path) {
  checkAlive();
  if (path.empty() || path.find_first_of("*?") != std::string_view::npos) {
    throw RunError(ErrorNumber::pathNotFound);
  }
  const std::string full = resolve(path, NameCase::anyCase);
  if (!isFolder(full)) {
    throw RunError(ErrorNumber::pathNotFound);
  }
  // Stores the spelling found in nodes_, not the one passed in. listFiles compares parent paths
  // exactly and would find no files if the directory were kept in another letter case.
  currentDirectory_ = full;
}

std::vector<std::string> FakeSystem::listFiles(std::string_view extension) {
  checkAlive();
  std::vector<std::pair<std::uint64_t, std::string>> listed;
  for (const auto& [path, node] : nodes_) {
    if (node->folder || path == "/" || parentOf(path) != currentDirectory_) {
      continue;
    }
    const std::string name = nameOf(path);
    if (name.front() != '.' && hasListedName(name, extension)) {
      listed.emplace_back(node->created, name);
    }
  }
  // Pairs sort by their first member, so the names come out in order of creation. A file whose
  // bytes are rewritten keeps its place; one that is deleted and made again moves to the end.
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> names;
  names.reserve(listed.size());
  for (auto& entry : listed) {
    names.push_back(std::move(entry.second));
  }
  return names;
}

std::unique_ptr<File> FakeSystem::openFile(std::string_view path, OpenMode mode,
                                           NameCase nameCase) {
  checkAlive();
  const std::string full = resolve(path, nameCase);
  if (const CallFault* fault = matching(openFaults_, full)) {
    throw RunError(fault->number);
  }
  // The mark is used up by one open of that exact full path. The name leaves nodes_ only, so until
  // the folder is flushed a power cut can still bring it back.
  if (vanishing_.erase(full) > 0) {
    nodes_.erase(full);
  }
  std::shared_ptr<Node> node = find(full);
  if (mode == OpenMode::updateOrRead) {
    clock_ += messageStep_;
    if (!node) {
      return nullptr;
    }
    if (node->folder) {
      throw RunError(ErrorNumber::pathFileAccessError);
    }
    // A read-only file still opens in this mode, but its File refuses to write.
    auto opened = std::make_unique<FakeFile>(*this, full, node, !node->readOnly);
    // The File already shares the node, so its bytes outlive the name; from here on its
    // writeAccess() reports the file as vanished.
    if (vanishingAfterOpen_.erase(full) > 0) {
      nodes_.erase(full);
    }
    return opened;
  }
  if (!node) {
    if (!isFolder(parentOf(full))) {
      throw RunError(ErrorNumber::pathNotFound);
    }
    // Called before the node exists, so a program stopped here leaves no trace of the file. The
    // new name enters nodes_ alone and needs flushFolder before a power cut is sure to spare it.
    operation("create", full);
    node = std::make_shared<Node>(Node{.created = nextCreated_++, .modified = wallClock_});
    nodes_[full] = node;
  }
  if (node->folder || node->readOnly) {
    throw RunError(ErrorNumber::pathFileAccessError);
  }
  return std::make_unique<FakeFile>(*this, full, node, true);
}

DeleteOutcome FakeSystem::deleteFile(std::string_view path, NameCase nameCase) {
  checkAlive();
  const std::string full = resolve(path, nameCase);
  // The fault is tried before the lookup, so it also hits a delete of a file that is not there. A
  // delete that fails, or finds nothing, is not counted as an operation.
  if (const CallFault* fault = matching(deleteFaults_, full)) {
    throw RunError(fault->number);
  }
  const std::shared_ptr<Node> node = find(full);
  if (!node) {
    return DeleteOutcome::notThere;
  }
  if (node->folder || node->readOnly) {
    throw RunError(ErrorNumber::pathFileAccessError);
  }
  operation("delete", full);
  nodes_.erase(full);
  return DeleteOutcome::deleted;
}

DeleteOutcome FakeSystem::deleteFileRead(const FileAtName& file) {
  checkAlive();
  const std::shared_ptr<Node> node = find(resolve(file.path, NameCase::exact));
  // If the file read had creation number 3 and the name now leads to number 7, the new file is
  // left alone. A missing name or a folder passes on to deleteFile, which answers notThere or
  // throws.
  if (node && !node->folder && node->created != file.identity.file) {
    return DeleteOutcome::otherFile;
  }
  return deleteFile(file.path, NameCase::exact);
}

void FakeSystem::flushFiles(const std::vector<std::string>& paths) {
  checkAlive();
  for (const std::string& path : paths) {
    const std::string full = resolve(path, NameCase::exact);
    const std::shared_ptr<Node> node = find(full);
    // Missing files and folders are passed over in silence. A flush that fails throws at once, so
    // the paths after it stay unflushed.
    if (node && !node->folder) {
      flushNode(full, *node);
    }
  }
}

void FakeSystem::writeToFiles(const std::vector<FileAtName>& files, std::int64_t offset,
                              std::string_view bytes) {
  checkAlive();
  std::optional<RunError> failure;
  for (const FileAtName& wanted : files) {
    try {
      // A mark's open is no message's work: the clock stays.
      const std::chrono::milliseconds step = std::exchange(messageStep_, {});
      const std::unique_ptr<File> file =
          openFile(wanted.path, OpenMode::updateOrRead, NameCase::exact);
      messageStep_ = step;
      // A name that is gone, or that now leads to another file, is skipped without an error.
      if (file && file->identity() == wanted.identity) {
        file->writeAt(offset, bytes);
        file->close();
      }
    } catch (const RunError& error) {
      // The first error is kept and the remaining files still get their bytes; it is thrown once
      // the loop is done. ProgramKilled is no RunError and leaves the loop at once.
      if (!failure) {
        failure = error;
      }
    }
  }
  if (failure) {
    throw *failure;
  }
}

void FakeSystem::flushFolder(std::string_view path) {
  checkAlive();
  const std::string full = resolve(path, NameCase::anyCase);
  if (!isFolder(full)) {
    throw RunError(ErrorNumber::pathNotFound);
  }
  if (const CallFault* fault = matching(flushFaults_, full)) {
    throw RunError(fault->number);
  }
  operation("flush folder", full);
  // Secures names, not contents. A file made with openFile needs its own flush as well, or a power
  // cut can leave the name with no bytes.
  flushNames(full);
}

std::string FakeSystem::fullPath(std::string_view path) const {
  return fullPathFrom(path, currentDirectory_);
}

std::string FakeSystem::fullPathFrom(std::string_view path, std::string_view currentDirectory) {
  std::string mapped(path);
  if (mapped.size() >= 2 && mapped[1] == ':' && isLetter(mapped[0])) {
    mapped.erase(0, 2);
  }
  std::replace(mapped.begin(), mapped.end(), '\\', '/');
  if (mapped.empty() || mapped.front() != '/') {
    mapped = std::string(currentDirectory) + "/" + mapped;
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Empty parts, from doubled or trailing slashes, and "." are dropped, and ".." at the root stays
  // at the root. "C:X" from "/mail" loses its prefix, becomes "/mail/X" and splits into an empty
  // part, "mail" and "X", which are joined again as "/mail/X".
  while (start <= mapped.size()) {
    const std::size_t end = std::min(mapped.find('/', start), mapped.size());
    const std::string part = mapped.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string full;
  for (const std::string& part : parts) {
    full += "/" + part;
  }
  return full.empty() ? "/" : full;
}

// An exact match wins. Otherwise the path is walked from the root, and a part not found as written
// takes the first entry in path order that differs only in letter case. A part that matches
// nothing is kept as written: with "/queue" present, "/QUEUE/New" becomes "/queue/New", the path a
// new file would get.
std::string FakeSystem::resolve(std::string_view path, NameCase nameCase) const {
  std::string full = fullPath(path);
  if (find(full)) {
    return full;
  }
  const std::vector<std::string> parts = partsOf(full);
  std::string resolved = "/";
  for (std::size_t index = 0; index < parts.size(); ++index) {
    std::string candidate = childPath(resolved, parts[index]);
    const bool last = index + 1 == parts.size();
    if (!find(candidate) && (!last || nameCase == NameCase::anyCase)) {
      for (const auto& [entryPath, node] : nodes_) {
        if (entryPath != "/" && parentOf(entryPath) == resolved &&
            sameIgnoringCase(nameOf(entryPath), parts[index])) {
          candidate = entryPath;
          break;
        }
      }
    }
    resolved = std::move(candidate);
  }
  return resolved;
}

std::shared_ptr<FakeSystem::Node> FakeSystem::find(const std::string& fullPath) const {
  const auto entry = nodes_.find(fullPath);
  return entry == nodes_.end() ? nullptr : entry->second;
}

bool FakeSystem::isFolder(const std::string& fullPath) const {
  const std::shared_ptr<Node> node = find(fullPath);
  return node && node->folder;
}

// Tests for a substring and returns the first fault in the order they were set. A part such as
// "/queue" therefore hits the folder itself and the files in it. The pointer leads into the vector
// and is good only until that vector changes.
const FakeSystem::CallFault* FakeSystem::matching(const std::vector<CallFault>& faults,
                                                  const std::string& path) {
  for (const CallFault& fault : faults) {
    if (path.find(fault.pathPart) != std::string::npos) {
      return &fault;
    }
  }
  return nullptr;
}

void FakeSystem::write(const std::string& path, Node& node, std::int64_t offset,
                       std::string_view bytes) {
  // Recognises that the operation() call below is about to kill the program, and puts down the
  // torn part beforehand, since that call throws. The bytes join the unflushed changes, so a power
  // cut can still take them back.
  if (tornBytes_ && !killed_ && operations_ >= stopAfter_) {
    putDown(node.bytes, offset, bytes.substr(0, std::min(*tornBytes_, bytes.size())));
    changed(node);
  }
  operation("write", path);
  node.modified = wallClock_;
  for (WriteFault& fault : writeFaults_) {
    if (path.find(fault.pathPart) == std::string::npos) {
      continue;
    }
    // In a file of 10 bytes, 4 bytes at offset 6 end at 10 and pass a full disk; at offset 8 they
    // end at 12 and meet it. Writes let through here do not use up passingWrites.
    const bool grows = static_cast<std::size_t>(offset) + bytes.size() > node.bytes.size();
    if (fault.number == ErrorNumber::diskFull && !grows) {
      continue;
    }
    // With passingWrites 2, the first two matching writes raise writesSeen to 1 and 2, and the
    // third fails. Each fault keeps its own count.
    if (fault.writesSeen < fault.passingWrites) {
      ++fault.writesSeen;
      continue;
    }
    putDown(node.bytes, offset, bytes.substr(0, std::min(fault.bytesWritten, bytes.size())));
    changed(node);
    throw RunError(fault.number);
  }
  putDown(node.bytes, offset, bytes);
  changed(node);
}

void FakeSystem::operation(std::string_view what, const std::string& path) {
  checkAlive();
  if (operations_ >= stopAfter_) {
    killed_ = true;
    throw ProgramKilled{};
  }
  ++operations_;
  operationLog_.push_back(std::string(what) + " " + path);
  if (const auto hook = beforeOperation_.find(operationLog_.back());
      hook != beforeOperation_.end()) {
    // The hook is moved out and erased before it runs, so it fires once and may safely set another
    // for the same operation. The operation is already counted and logged, but the caller has not
    // yet made its change.
    const std::function<void()> elsewhere = std::move(hook->second);
    beforeOperation_.erase(hook);
    elsewhere();
  }
  if (operations_ == breakAfter_) {
    output_.breakRequested_ = true;
  }
}

void FakeSystem::checkAlive() const {
  if (killed_) {
    throw ProgramKilled{};
  }
}

void FakeSystem::changed(Node& node) {
  node.unflushedChanges.push_back(node.bytes);
}

void FakeSystem::flushNode(const std::string& path, Node& node) {
  // The fault comes before operation(), so a failed flush is neither counted nor logged, whereas a
  // failed write is both.
  if (const CallFault* fault = matching(flushFaults_, path)) {
    throw RunError(fault->number);
  }
  operation("flush", path);
  node.flushedBytes = node.bytes;
  node.unflushedChanges.clear();
}

void FakeSystem::flushNames(const std::string& folder) {
  // Drops the folder's old names and then enters the present ones, so deletes become lasting along
  // with creations. Only direct entries are touched: a subfolder's contents need a flush of their
  // own, and the folder's own name belongs to its parent.
  for (auto entry = namesOnDisk_.begin(); entry != namesOnDisk_.end();) {
    entry = parentOf(entry->first) == folder && entry->first != "/" ? namesOnDisk_.erase(entry)
                                                                    : std::next(entry);
  }
  for (const auto& [path, node] : nodes_) {
    if (path != "/" && parentOf(path) == folder) {
      namesOnDisk_[path] = node;
    }
  }
}

void FakeSystem::setAge(std::string_view path, std::chrono::seconds age) {
  const std::shared_ptr<Node> node = find(fullPath(path));
  if (!node) {
    throw std::logic_error("no such file: " + std::string(path));
  }
  node->modified = wallClock_ - age;
}

std::vector<std::string> FakeSystem::listFolder(std::string_view path) {
  checkAlive();
  const std::string full = resolve(path, NameCase::anyCase);
  if (!isFolder(full)) {
    throw RunError(ErrorNumber::pathNotFound);
  }
  std::vector<std::pair<std::uint64_t, std::string>> listed;
  for (const auto& [entryPath, node] : nodes_) {
    // Unlike listFiles, takes a folder by path and leaves out neither names with a leading dot nor
    // other extensions.
    if (!node->folder && entryPath != "/" && parentOf(entryPath) == full) {
      listed.emplace_back(node->created, nameOf(entryPath));
    }
  }
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> names;
  for (auto& entry : listed) {
    names.push_back(std::move(entry.second));
  }
  return names;
}

void FakeSystem::createFolder(std::string_view path) {
  checkAlive();
  const std::string full = resolve(path, NameCase::exact);
  if (const std::shared_ptr<Node> node = find(full)) {
    if (!node->folder) {
      throw RunError(ErrorNumber::pathFileAccessError);
    }
    return;
  }
  // Makes one level only, where the set-up call makeFolder also makes the folders above. The new
  // name lasts through a power cut for certain only once its parent is flushed.
  if (!isFolder(parentOf(full))) {
    throw RunError(ErrorNumber::pathNotFound);
  }
  if (const CallFault* fault = matching(openFaults_, full)) {
    throw RunError(fault->number);
  }
  operation("make folder", full);
  nodes_[full] = std::make_shared<Node>(Node{.folder = true, .created = nextCreated_++});
}

// What a new file at `full` meets first, as on a real system: a fault set for the name, the
// name taken (true), or no folder for it.
bool FakeSystem::nameTakenForCreation(const std::string& full) {
  checkAlive();
  if (const CallFault* fault = matching(openFaults_, full)) {
    throw RunError(fault->number);
  }
  if (find(full)) {
    return true;
  }
  if (!isFolder(parentOf(full))) {
    throw RunError(ErrorNumber::pathNotFound);
  }
  return false;
}

CreateOutcome FakeSystem::createExclusive(std::string_view path) {
  const std::string full = resolve(path, NameCase::exact);
  if (nameTakenForCreation(full)) {
    return CreateOutcome::nameTaken;
  }
  operation("create", full);
  nodes_[full] = std::make_shared<Node>(Node{.created = nextCreated_++, .modified = wallClock_});
  return CreateOutcome::created;
}

CreateOutcome FakeSystem::publishFile(std::string_view path, std::string_view bytes) {
  const std::string full = resolve(path, NameCase::exact);
  if (nameTakenForCreation(full)) {
    return CreateOutcome::nameTaken;
  }
  // As the real ones do: written whole under a hidden name beside it (one left by a stopped
  // run is cleared first), then moved to its name. Its bytes are on disk at once; its names
  // only once its folder is flushed.
  const std::string temporary = publishTemporaryOf(full, "/");
  if (find(temporary)) {
    operation("delete", temporary);
    nodes_.erase(temporary);
  }
  // Publishing is two operations, or three when a leftover is cleared. A stop at the move leaves
  // the temporary file behind for the next publishing to delete, and the wanted name never shows a
  // half-written file. Faults from failWrite do not apply, as the bytes do not pass through
  // write().
  operation("write new", temporary);
  auto node = std::make_shared<Node>(
      Node{.bytes = std::string(bytes), .created = nextCreated_++, .modified = wallClock_});
  node->flushedBytes = node->bytes;
  nodes_[temporary] = node;
  operation("move", full);
  nodes_.erase(temporary);
  nodes_[full] = std::move(node);
  return CreateOutcome::created;
}

std::optional<std::chrono::system_clock::time_point> FakeSystem::modifiedTime(
    std::string_view path) {
  checkAlive();
  const std::shared_ptr<Node> node = find(resolve(path, NameCase::exact));
  if (!node) {
    return std::nullopt;
  }
  return node->modified;
}

std::optional<std::string> FakeSystem::realPath(std::string_view path) {
  checkAlive();
  const std::string full = resolve(path, NameCase::anyCase);
  const std::shared_ptr<Node> node = find(full);
  if (!node || node->folder) {
    return std::nullopt;
  }
  // Answers with the spelling that is really there: "\QUEUE\x" gives "/queue/X" when that is the
  // file's name.
  return full;
}

FakeRun runOnFake(FakeSystem& system) {
  system.restartConsole();
  const int exitStatus = runMarlowen(system);
  return {exitStatus, system.consoleText()};
}

FakeRun runOnFakeUntilStopped(FakeSystem& system) {
  try {
    return runOnFake(system);
  } catch (const ProgramKilled&) {
    return {-1, system.consoleText()};
  }
}

}  // namespace marlowen::testing
