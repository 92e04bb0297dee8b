#pragma once
#include "machine/clock.h"
#include "machine/image.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace host {

// "globz-20250131-235959-r000120-f000345.png": local time, observed retrace, monitor frame.
std::string screenshot_name(std::chrono::system_clock::time_point when, std::uint64_t retrace,
                            std::uint64_t frame);

// Saves screenshots into one folder, made when the first is taken and reported once.
class ScreenshotFolder {
  public:
    ScreenshotFolder(std::filesystem::path dir, std::ostream& console);
    // The file written; none, after a warning line, when the picture could not be saved.
    std::optional<std::filesystem::path> save(const machine::Image& picture, std::uint64_t retrace,
                                              std::uint64_t frame);

  private:
    std::filesystem::path dir_;
    std::ostream& console_;
    bool reported_ = false;
};

} // namespace host
