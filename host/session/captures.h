#pragma once
#include "machine/machine.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace host {

// CRC-32 (zlib) of the first 64000 bytes at A000:0000 and of the 768 DAC components.
std::uint32_t picture_crc(const machine::Machine& m);
std::uint32_t dac_crc(const machine::Machine& m);

// One line "N SSSSSSSS DDDDDDDD" per observed retrace.
class TraceWriter : public machine::DisplayObserver {
  public:
    explicit TraceWriter(const std::filesystem::path& path); // throws when it cannot create it
    void retrace_observed(const machine::Machine& m, std::uint64_t n) override;
    void finish(); // throws when the file could not be written completely

  private:
    std::filesystem::path path_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

// A PNG of what the display shows at each observed retrace in [first, last].
class FrameWriter : public machine::DisplayObserver {
  public:
    FrameWriter(std::filesystem::path dir, std::uint64_t first, std::uint64_t last);
    void retrace_observed(const machine::Machine& m, std::uint64_t n) override;
    std::uint64_t written() const { return written_; }

  private:
    std::filesystem::path dir_;
    std::uint64_t first_;
    std::uint64_t last_;
    std::uint64_t written_ = 0;
    machine::Image image_;
};

} // namespace host
