/*
 * Finds out what a folder's file system can do by trying it on a throwaway file, so that tests can
 * skip or adapt. The checks share one fixed file name, whose guard object removes the file on
 * every return; the check of a given name removes its own file. A probe file that cannot be made
 * counts as a missing ability.
 */
#include "support/file_system_probe.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <fstream>
#include <system_error>

#include "support/temp_folder.h"

namespace marlowen::testing {

namespace fs = std::filesystem;

namespace {

// A name no test uses, removed again whatever happens.
class Probe {
 public:
  explicit Probe(const fs::path& folder) : path_(folder / "file-system-probe") {}
  // Asks for the link's own status, since a link to nowhere would otherwise count as absent.
  // Nothing may be thrown out of a destructor, hence the catch and the error codes.
  ~Probe() {
    std::error_code ignored;
    if (fs::exists(fs::symlink_status(path_, ignored))) {
      try {
        makeOrdinary(path_);
      } catch (const std::exception&) {
        // Removed below all the same, where it can be.
      }
    }
    fs::remove(path_, ignored);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  const fs::path& path() const { return path_; }
  bool make() const { return static_cast<bool>(std::ofstream(path_)); }

 private:
  fs::path path_;
};

}  // namespace

LetterCases letterCasesIn(const fs::path& folder) {
  const Probe probe(folder);
  std::error_code error;
  const fs::path otherCase = folder / "FILE-SYSTEM-PROBE";
  if (!probe.make() || !fs::exists(otherCase, error)) {
    return LetterCases::toldApart;
  }
  // The other spelling can also be a separate file that was already there, so finding it does not
  // yet prove that letter case is ignored.
  return fs::equivalent(probe.path(), otherCase, error) ? LetterCases::oneFile
                                                        : LetterCases::twoFiles;
}

bool makesLinks(const fs::path& folder) {
  const Probe probe(folder);
  std::error_code error;
  fs::create_symlink("nowhere", probe.path(), error);
  return !error;
}

bool keepsReadOnly(const fs::path& folder) {
  const Probe probe(folder);
  if (!probe.make()) {
    return false;
  }
  try {
    makeReadOnly(probe.path());
  } catch (const std::exception&) {
    return false;
  }
  std::error_code error;
  const fs::perms kept = fs::status(probe.path(), error).permissions();
  return !error && (kept & (fs::perms::owner_write | fs::perms::group_write |
                            fs::perms::others_write)) == fs::perms::none;
}

bool keepsModificationTimes(const fs::path& folder) {
  const Probe probe(folder);
  // Rounded down to two seconds, the step in which FAT keeps write times, so that coarse storage
  // still passes.
  const fs::file_time_type earlier =
      std::chrono::floor<std::chrono::duration<std::int64_t, std::ratio<2>>>(
          fs::file_time_type::clock::now() - std::chrono::hours(1));
  std::error_code error;
  if (!probe.make()) {
    return false;
  }
  fs::last_write_time(probe.path(), earlier, error);
  return !error && fs::last_write_time(probe.path(), error) == earlier && !error;
}

// The name must not be in use: opening it empties an existing file, and the file is then removed.
bool takesName(const fs::path& folder, const std::string& name) {
  const fs::path path = folder / name;
  const bool made = static_cast<bool>(std::ofstream(path));
  std::error_code ignored;
  fs::remove(path, ignored);
  return made;
}

}  // namespace marlowen::testing
