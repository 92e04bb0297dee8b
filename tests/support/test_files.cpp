#include "tests/support/test_files.h"

#include <random>
#include <string>

namespace test_support {

ScratchDir::ScratchDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("globz-test-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path asset_dir() {
    return std::filesystem::path(GLOBZ_BINARY_DIR) / "data";
}

} // namespace test_support
