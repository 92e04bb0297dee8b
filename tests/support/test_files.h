#pragma once
// Files for tests: a scratch directory of their own, the asset files the build generated, and
// what a test reads back from the files a run wrote.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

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

// A whole file's bytes; empty when there is none.
std::string read_file(const std::filesystem::path& path);

// The little-endian numbers at `at`, as a WAV file holds its sizes and samples.
std::uint16_t le16(std::string_view bytes, std::size_t at);
std::uint32_t le32(std::string_view bytes, std::size_t at);

} // namespace test_support
