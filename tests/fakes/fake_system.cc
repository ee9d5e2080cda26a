#include "fakes/fake_system.h"

#include <algorithm>
#include <stdexcept>

#include "run/marlowen.h"

namespace marlowen::testing {
namespace {

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

bool endsWithIgnoringCase(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() &&
         sameIgnoringCase(name.substr(name.size() - ending.size()), ending);
}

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
  if (file.size() < start + bytes.size()) {
    file.resize(start + bytes.size(), '\0');
  }
  file.replace(start, bytes.size(), bytes);
}

}  // namespace

// An open file: the bytes stay with it when the file is deleted while open, as on POSIX.
class FakeFile final : public File {
 public:
  FakeFile(FakeSystem& system, std::string path, std::shared_ptr<FakeSystem::Node> node,
           bool writable)
      : system_(system), path_(std::move(path)), node_(std::move(node)), writable_(writable) {}

  std::string readAt(std::int64_t offset, std::size_t count) override {
    const auto start = static_cast<std::size_t>(offset);
    return start >= node_->bytes.size() ? std::string() : node_->bytes.substr(start, count);
  }

  void writeAt(std::int64_t offset, std::string_view bytes) override {
    if (!writable_) {
      throw RunError(ErrorNumber::pathFileAccessError);
    }
    system_.write(path_, *node_, offset, bytes);
  }

  std::int64_t length() override { return static_cast<std::int64_t>(node_->bytes.size()); }

  void setLength(std::int64_t newLength) override {
    if (!writable_) {
      throw RunError(ErrorNumber::pathFileAccessError);
    }
    node_->bytes.resize(static_cast<std::size_t>(newLength), '\0');
  }

  bool writable() const override { return writable_; }

 private:
  FakeSystem& system_;
  std::string path_;
  std::shared_ptr<FakeSystem::Node> node_;
  bool writable_;
};

FakeSystem::FakeSystem() : console_(std::make_unique<TextConsole>(output_)) {
  nodes_["/"] = std::make_shared<Node>(Node{.folder = true});
}

FakeSystem::~FakeSystem() = default;

void FakeSystem::makeFolder(std::string_view path) {
  std::string folder;
  for (const std::string& part : partsOf(fullPath(path))) {
    folder += "/" + part;
    const std::shared_ptr<Node> node = find(folder);
    if (!node) {
      nodes_[folder] = std::make_shared<Node>(Node{.folder = true, .created = nextCreated_++});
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
  if (node) {
    node->bytes = std::move(bytes);
    return;
  }
  nodes_[full] = std::make_shared<Node>(Node{.bytes = std::move(bytes), .created = nextCreated_++});
}

void FakeSystem::setReadOnly(std::string_view path, bool readOnly) {
  const std::shared_ptr<Node> node = find(fullPath(path));
  if (!node) {
    throw std::logic_error("no such file: " + std::string(path));
  }
  node->readOnly = readOnly;
}

void FakeSystem::removeFile(std::string_view path) {
  nodes_.erase(fullPath(path));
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

void FakeSystem::vanishBeforeOpen(std::string_view path) {
  vanishing_.insert(fullPath(path));
}

void FakeSystem::clearFaults() {
  writeFaults_.clear();
  openFaults_.clear();
  deleteFaults_.clear();
  vanishing_.clear();
}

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
  console_.reset();
  output_.bytes_.clear();
  console_ = std::make_unique<TextConsole>(output_);
}

void FakeSystem::selectDrive(char letter) {
  if (!isLetter(letter)) {
    throw RunError(ErrorNumber::illegalFunctionCall);
  }
}

void FakeSystem::changeDirectory(std::string_view path) {
  if (path.empty() || path.find_first_of("*?") != std::string_view::npos) {
    throw RunError(ErrorNumber::pathNotFound);
  }
  const std::string full = resolve(path, NameCase::anyCase);
  if (!isFolder(full)) {
    throw RunError(ErrorNumber::pathNotFound);
  }
  currentDirectory_ = full;
}

std::vector<std::string> FakeSystem::listFiles(std::string_view extension) {
  std::vector<std::pair<std::uint64_t, std::string>> listed;
  for (const auto& [path, node] : nodes_) {
    if (node->folder || path == "/" || parentOf(path) != currentDirectory_) {
      continue;
    }
    const std::string name = nameOf(path);
    if (name.front() != '.' && name.size() > extension.size() &&
        endsWithIgnoringCase(name, extension)) {
      listed.emplace_back(node->created, name);
    }
  }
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
  const std::string full = resolve(path, nameCase);
  if (const CallFault* fault = matching(openFaults_, full)) {
    throw RunError(fault->number);
  }
  if (vanishing_.erase(full) > 0) {
    nodes_.erase(full);
  }
  std::shared_ptr<Node> node = find(full);
  if (mode == OpenMode::updateOrRead) {
    if (!node) {
      return nullptr;
    }
    if (node->folder) {
      throw RunError(ErrorNumber::pathFileAccessError);
    }
    return std::make_unique<FakeFile>(*this, full, node, !node->readOnly);
  }
  if (!node) {
    if (!isFolder(parentOf(full))) {
      throw RunError(ErrorNumber::pathNotFound);
    }
    node = std::make_shared<Node>(Node{.created = nextCreated_++});
    nodes_[full] = node;
  }
  if (node->folder || node->readOnly) {
    throw RunError(ErrorNumber::pathFileAccessError);
  }
  return std::make_unique<FakeFile>(*this, full, node, true);
}

DeleteOutcome FakeSystem::deleteFile(std::string_view path, NameCase nameCase) {
  const std::string full = resolve(path, nameCase);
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
  nodes_.erase(full);
  return DeleteOutcome::deleted;
}

std::string FakeSystem::fullPath(std::string_view path) const {
  std::string mapped(path);
  if (mapped.size() >= 2 && mapped[1] == ':' && isLetter(mapped[0])) {
    mapped.erase(0, 2);
  }
  std::replace(mapped.begin(), mapped.end(), '\\', '/');
  if (mapped.empty() || mapped.front() != '/') {
    mapped = currentDirectory_ + "/" + mapped;
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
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
  for (WriteFault& fault : writeFaults_) {
    if (path.find(fault.pathPart) == std::string::npos) {
      continue;
    }
    const bool grows = static_cast<std::size_t>(offset) + bytes.size() > node.bytes.size();
    if (fault.number == ErrorNumber::diskFull && !grows) {
      continue;
    }
    if (fault.writesSeen < fault.passingWrites) {
      ++fault.writesSeen;
      continue;
    }
    putDown(node.bytes, offset, bytes.substr(0, std::min(fault.bytesWritten, bytes.size())));
    throw RunError(fault.number);
  }
  putDown(node.bytes, offset, bytes);
}

FakeRun runOnFake(FakeSystem& system) {
  system.restartConsole();
  const int exitStatus = runMarlowen(system);
  return {exitStatus, system.consoleText()};
}

}  // namespace marlowen::testing
