#pragma once
#include "machine/image.h"

#include <filesystem>

namespace host {

// Writes an RGB PNG under a hidden name beside `path` and renames it when it is complete, so
// that `path` is whole or as it was; throws std::runtime_error naming the file and the reason.
void write_png(const std::filesystem::path& path, const machine::Image& image);

} // namespace host
