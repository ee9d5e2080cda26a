/*
 * Gives tests a folder of their own and helpers to fill and read it. The constructor claims a new
 * random name under the system's temporary directory, the member functions work on paths below it,
 * and the destructor makes its contents writable and removes them.
 */
#include "support/temp_folder.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace marlowen::testing {

TempFolder::TempFolder() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const auto base = std::filesystem::temp_directory_path();
  // A name already taken costs one attempt; other errors of create_directory are thrown at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = base / ("marlowen-test-" + std::to_string(random() % 1000000000));
    // False when the folder is there already: another test's.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder() {
  // The error code overloads report failure without throwing, as a destructor must not let an
  // exception escape.
  std::error_code ignored;
  // Read-only fixtures must not keep their folder alive.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    makeOrdinary(entry.path());
  }
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::makeFolder(const std::string& relative) const {
  // `relative` must not start at a root: operator/ would then drop path_ and leave the temporary
  // folder.
  const auto folder = path_ / relative;
  std::filesystem::create_directories(folder);
  return folder;
}

std::filesystem::path TempFolder::writeFile(const std::string& relative,
                                            const std::string& bytes) const {
  const auto file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Closing flushes the last bytes, so the check comes after it and also catches a write that
  // fails only then.
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + file.string());
  }
  return file;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string dosPath(const std::filesystem::path& path) {
  std::string text = path.string();
  // Only the separators change; the rest of the path keeps its bytes and case.
  for (char& byte : text) {
    if (byte == '/') {
      byte = '\\';
    }
  }
  return text;
}

}  // namespace marlowen::testing
