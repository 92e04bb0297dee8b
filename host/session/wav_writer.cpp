#include "host/session/wav_writer.h"

#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace host {

namespace {

constexpr std::size_t kHeaderBytes = 44;
constexpr std::uint64_t kMaxDataBytes = std::numeric_limits<std::uint32_t>::max() - kHeaderBytes;
constexpr std::size_t kFlushSamples = 16384;

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, static_cast<std::uint16_t>(v));
    put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

std::array<std::uint8_t, kHeaderBytes> header(std::uint32_t data_bytes) {
    std::array<std::uint8_t, kHeaderBytes> h{};
    std::memcpy(h.data(), "RIFF", 4);
    put32(h.data() + 4, static_cast<std::uint32_t>(kHeaderBytes - 8 + data_bytes));
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h.data() + 16, 16);                   // fmt chunk size
    put16(h.data() + 20, 1);                    // PCM
    put16(h.data() + 22, 1);                    // mono
    put32(h.data() + 24, WavWriter::kRate);     // samples per second
    put32(h.data() + 28, WavWriter::kRate * 2); // bytes per second
    put16(h.data() + 32, 2);                    // bytes per frame
    put16(h.data() + 34, 16);                   // bits per sample
    std::memcpy(h.data() + 36, "data", 4);
    put32(h.data() + 40, data_bytes);
    return h;
}

} // namespace

WavWriter::WavWriter(const std::filesystem::path& path, bool output_stage)
    : path_(path), file_(std::fopen(path.c_str(), "wb"), std::fclose) {
    if (!file_) throw std::runtime_error("cannot create WAV file " + path.string());
    if (output_stage) stage_.emplace(static_cast<int>(kRate));
    auto h = header(0);
    if (std::fwrite(h.data(), 1, h.size(), file_.get()) != h.size())
        throw std::runtime_error("cannot write WAV file " + path.string());
}

void WavWriter::output_level(machine::Nanoseconds time, std::uint8_t sample) {
    resampler_.level(time, sample);
    if (resampler_.output().size() >= kFlushSamples) flush_samples();
}

void WavWriter::flush_samples() {
    std::vector<std::int16_t>& samples = resampler_.output();
    if (stage_) stage_->process(samples);
    if (failed_ || !file_) {
        samples.clear();
        return;
    }
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        put16(bytes.data() + 2 * i, static_cast<std::uint16_t>(samples[i]));
    samples.clear();
    if (data_bytes_ + bytes.size() > kMaxDataBytes ||
        std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
        failed_ = true;
        return;
    }
    data_bytes_ += bytes.size();
}

void WavWriter::finish(machine::Nanoseconds end) {
    if (!file_) return;
    resampler_.advance_to(end);
    flush_samples();
    if (!failed_) {
        auto h = header(static_cast<std::uint32_t>(data_bytes_));
        failed_ = std::fflush(file_.get()) != 0 || std::fseek(file_.get(), 0, SEEK_SET) != 0 ||
                  std::fwrite(h.data(), 1, h.size(), file_.get()) != h.size();
    }
    bool closed = std::fclose(file_.release()) == 0;
    if (failed_ || !closed)
        throw std::runtime_error("could not write all of WAV file " + path_.string() +
                                 "; its header says it holds no sound");
}

} // namespace host
