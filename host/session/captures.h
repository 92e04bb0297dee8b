#pragma once
#include "host/image/staged_file.h"
#include "machine/machine.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace host {

// CRC-32 (zlib) of the first 64000 bytes at A000:0000 and of the 768 DAC components.
std::uint32_t picture_crc(const machine::Machine& m);
std::uint32_t dac_crc(const machine::Machine& m);
// The trace's line for observed retrace n, "N SSSSSSSS DDDDDDDD": the number and both CRCs in
// hex, without the line's end.
std::string trace_line(const machine::Machine& m, std::uint64_t n);

// One trace_line per observed retrace, written under a hidden name and renamed
// by finish(), so that the file has whole lines only.
class TraceWriter : public machine::DisplayObserver {
  public:
    explicit TraceWriter(const std::filesystem::path& path); // throws when it cannot create it
    void retrace_observed(const machine::Machine& m, std::uint64_t n) override;
    // Completes the file under its name; when it could not be written completely, removes it
    // and throws std::runtime_error saying why.
    void finish();
    // Removes what was written; the file named stays as it was.
    void abandon() {
        file_.reset();
        staged_.discard();
    }

  private:
    StagedFile staged_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    int error_ = 0; // errno of the first failed write
};

// Writes one picture file, whole or not at all. The session writes none itself: the front end
// that can (a PNG writer natively; the page has no files) hands it one.
using PictureWriter = std::function<void(const std::filesystem::path&, const machine::Image&)>;

// A picture of what the display shows at each observed retrace in [first, last], written by
// `write`. The folder is made with the first one. A write that fails ends the capture;
// finish() then says why.
class FrameWriter : public machine::DisplayObserver {
  public:
    // Throws when `dir` names something that is not a folder.
    FrameWriter(std::filesystem::path dir, std::uint64_t first, std::uint64_t last,
                PictureWriter write);
    void retrace_observed(const machine::Machine& m, std::uint64_t n) override;
    std::uint64_t written() const { return written_; }
    void finish() const; // throws std::runtime_error when a frame could not be written

  private:
    std::filesystem::path dir_;
    std::uint64_t first_;
    std::uint64_t last_;
    std::uint64_t written_ = 0;
    PictureWriter write_;
    std::string failure_;
    machine::Image image_;
};

} // namespace host
