#include "host/session/captures.h"

#include "host/image/png_writer.h"
#include "host/session/crc32.h"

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

TraceWriter::TraceWriter(const std::filesystem::path& path)
    : path_(path), file_(std::fopen(path.c_str(), "w"), std::fclose) {
    if (!file_) throw std::runtime_error("cannot create trace file " + path.string());
}

void TraceWriter::retrace_observed(const machine::Machine& m, std::uint64_t n) {
    std::fprintf(file_.get(), "%llu %08x %08x\n", static_cast<unsigned long long>(n),
                 picture_crc(m), dac_crc(m));
}

void TraceWriter::finish() {
    if (!file_) return;
    bool ok = std::fflush(file_.get()) == 0 && !std::ferror(file_.get());
    file_.reset();
    if (!ok) throw std::runtime_error("could not write all of " + path_.string());
}

FrameWriter::FrameWriter(std::filesystem::path dir, std::uint64_t first, std::uint64_t last)
    : dir_(std::move(dir)), first_(first), last_(last) {}

void FrameWriter::retrace_observed(const machine::Machine& m, std::uint64_t n) {
    if (n < first_ || n > last_) return;
    m.vga().render(m.memory(), machine::Vga::frame_at(m.now()), image_);
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(n));
    write_png(dir_ / name, image_);
    ++written_;
}

} // namespace host
