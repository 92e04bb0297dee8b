#include "host/session/captures.h"

#include "host/session/crc32.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace host {

std::uint32_t picture_crc(const machine::Machine& m) {
    auto bytes = m.memory().graphics().first(64000);
    return crc32(bytes);
}

std::uint32_t dac_crc(const machine::Machine& m) {
    const auto& dac = m.vga().dac();
    return crc32(dac);
}

std::string trace_line(const machine::Machine& m, std::uint64_t n) {
    char line[48];
    const int length =
        std::snprintf(line, sizeof line, "%llu %08x %08x", static_cast<unsigned long long>(n),
                      picture_crc(m), dac_crc(m));
    return {line, static_cast<std::size_t>(length)};
}

TraceWriter::TraceWriter(const std::filesystem::path& path)
    : staged_(path), file_(std::fopen(staged_.path().c_str(), "w"), std::fclose) {
    if (!file_)
        throw std::runtime_error("cannot create trace file " + path.string() + ": " +
                                 std::strerror(errno));
}

void TraceWriter::retrace_observed(const machine::Machine& m, std::uint64_t n) {
    if (!file_ || error_) return;
    if (std::fprintf(file_.get(), "%s\n", trace_line(m, n).c_str()) < 0)
        error_ = errno ? errno : EIO;
}

void TraceWriter::finish() {
    if (!file_) return;
    if (!error_ && std::fflush(file_.get()) != 0) error_ = errno;
    if (std::fclose(file_.release()) != 0 && !error_) error_ = errno;
    if (error_) {
        staged_.discard();
        throw std::runtime_error("cannot write trace file " + staged_.target().string() + ": " +
                                 std::strerror(error_));
    }
    staged_.commit();
}

FrameWriter::FrameWriter(std::filesystem::path dir, std::uint64_t first, std::uint64_t last,
                         PictureWriter write)
    : dir_(std::move(dir)), first_(first), last_(last), write_(std::move(write)) {
    if (!write_)
        throw std::runtime_error("cannot write frames into " + dir_.string() +
                                 ": this program writes no picture files");
    std::error_code ec;
    if (std::filesystem::exists(dir_, ec) && !std::filesystem::is_directory(dir_, ec))
        throw std::runtime_error("cannot write frames into " + dir_.string() +
                                 ": it is not a folder");
}

void FrameWriter::retrace_observed(const machine::Machine& m, std::uint64_t n) {
    if (n < first_ || n > last_ || !failure_.empty()) return;
    try {
        if (written_ == 0) {
            std::error_code ec;
            std::filesystem::create_directories(dir_, ec);
            if (!std::filesystem::is_directory(dir_))
                throw std::runtime_error("cannot create frames folder " + dir_.string() +
                                         (ec ? ": " + ec.message() : ""));
        }
        m.vga().render(m.memory(), machine::Vga::frame_at(m.now()), image_);
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(n));
        write_(dir_ / name, image_);
        ++written_;
    } catch (const std::runtime_error& e) {
        failure_ = e.what();
    }
}

void FrameWriter::finish() const {
    if (!failure_.empty())
        throw std::runtime_error(failure_ + " (" + std::to_string(written_) +
                                 " frames written before it)");
}

} // namespace host
