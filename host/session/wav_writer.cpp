#include "host/session/wav_writer.h"

#include "host/session/bounded_resampling.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unistd.h>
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
    : staged_(path), file_(std::fopen(staged_.path().c_str(), "wb"), std::fclose) {
    if (!file_)
        throw std::runtime_error("cannot create WAV file " + path.string() + ": " +
                                 std::strerror(errno));
    if (output_stage) stage_.emplace(static_cast<int>(kRate));
    stream_ = ::lseek(fileno(file_.get()), 0, SEEK_CUR) < 0 && errno == ESPIPE;
    auto h = header(stream_ ? static_cast<std::uint32_t>(kMaxDataBytes) : 0);
    if (std::fwrite(h.data(), 1, h.size(), file_.get()) != h.size()) note_error(errno);
}

void WavWriter::note_error(int error) {
    if (!error_) error_ = error ? error : EIO;
}

void WavWriter::output_level(machine::Nanoseconds time, std::uint8_t sample) {
    advance_in_steps(resampler_, time, kFlushSamples, [this] { flush_samples(); });
    resampler_.level(time, sample);
    if (resampler_.output().size() >= kFlushSamples) flush_samples();
}

void WavWriter::flush_samples() {
    std::vector<std::int16_t>& samples = resampler_.output();
    if (stage_) stage_->process(samples);
    if (error_ || too_long_ || !file_) {
        samples.clear();
        return;
    }
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        put16(bytes.data() + 2 * i, static_cast<std::uint16_t>(samples[i]));
    samples.clear();
    if (data_bytes_ + bytes.size() > kMaxDataBytes) {
        too_long_ = true;
        return;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
        note_error(errno);
        return;
    }
    data_bytes_ += bytes.size();
}

void WavWriter::finish(machine::Nanoseconds end) {
    if (!file_) return;
    advance_in_steps(resampler_, end, kFlushSamples, [this] { flush_samples(); });
    flush_samples();
    if (stream_) {
        if (std::fflush(file_.get()) != 0) note_error(errno);
    } else if (!error_ && !too_long_) {
        auto h = header(static_cast<std::uint32_t>(data_bytes_));
        if (std::fflush(file_.get()) != 0 || std::fseek(file_.get(), 0, SEEK_SET) != 0 ||
            std::fwrite(h.data(), 1, h.size(), file_.get()) != h.size() ||
            std::fflush(file_.get()) != 0)
            note_error(errno);
    }
    if (std::fclose(file_.release()) != 0) note_error(errno);
    if (too_long_ || error_) {
        staged_.discard();
        throw std::runtime_error("cannot write WAV file " + staged_.target().string() + ": " +
                                 (too_long_
                                      ? std::string("longer than a WAV file can hold (13.5 hours)")
                                      : std::string(std::strerror(error_))));
    }
    staged_.commit();
}

void WavWriter::abandon() {
    file_.reset();
    staged_.discard();
}

} // namespace host
