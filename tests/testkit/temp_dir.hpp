#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <filesystem>
#include <string>

namespace testkit {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

/// Writes `data` to `path`, creating parent folders.
void write(const std::filesystem::path& path, const std::string& data);
/// The whole file, or "<missing>" when it cannot be read.
std::string read(const std::filesystem::path& path);

}  // namespace testkit
