#pragma once
#include "machine/image.h"

#include <filesystem>

namespace host {

// Writes an RGB PNG; throws std::runtime_error naming the file when it cannot.
void write_png(const std::filesystem::path& path, const machine::Image& image);

} // namespace host
