#pragma once
// Files for tests: a scratch directory of their own, and the asset files the build generated.
#include <filesystem>

namespace test_support {

// An empty scratch directory, removed with the object.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Where the build put the generated asset files.
std::filesystem::path asset_dir();

} // namespace test_support
