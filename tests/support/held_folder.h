#pragma once

#include <filesystem>
#include <memory>

namespace marlowen::testing {

// A folder's lock as another run holds it while the program starts: on POSIX a process of its
// own holding what `flock FOLDER COMMAND` takes (not the test itself, which would be the
// program's caller), on Windows the program's named mutex. Held until release() or the end of
// the object.
class HeldFolder {
 public:
  explicit HeldFolder(const std::filesystem::path& folder);
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  void release();

  struct Holder;

 private:
  std::unique_ptr<Holder> holder_;
};

}  // namespace marlowen::testing
