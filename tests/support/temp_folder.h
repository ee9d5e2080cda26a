#pragma once

#include <filesystem>
#include <string>

namespace marlowen::testing {

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Creates `relative` (and its parents) inside the folder; returns its full path.
  std::filesystem::path makeFolder(const std::string& relative) const;
  // Writes `bytes` to `relative`, creating folders on the way; returns the full path.
  std::filesystem::path writeFile(const std::string& relative, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);

// Makes a file read-only as DOS knew it: no write bit for anyone on POSIX, the read-only
// attribute on Windows.
void makeReadOnly(const std::filesystem::path& file);
// Undoes makeReadOnly (and, on Windows, the hidden and system attributes too).
void makeOrdinary(const std::filesystem::path& file);

// The path written DOS-style, as a sysop puts it on the command line: "/tmp/x" -> "\tmp\x".
std::string dosPath(const std::filesystem::path& path);

}  // namespace marlowen::testing
