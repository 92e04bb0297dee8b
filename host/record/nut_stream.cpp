#include "host/record/nut_stream.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <string_view>

namespace host {

namespace {

constexpr std::uint64_t kMainStartcode = 0x4E4D7A561F5F04ADull;
constexpr std::uint64_t kStreamStartcode = 0x4E5311405BF2F9DBull;
constexpr std::uint64_t kSyncpointStartcode = 0x4E4BE4ADEECA4569ull;
constexpr std::uint64_t kInfoStartcode = 0x4E49AB68B596BA78ull;
constexpr int kVersion = 3;
// Frame flags.
constexpr std::uint64_t kKey = 1, kCodedPts = 8, kSizeMsb = 32, kChecksum = 64, kInvalid = 8192;
// The one frame code used: a key frame with its time and size written out in full.
constexpr std::uint8_t kFrameCode = 0;
constexpr int kMsbPtsShift = 14;

using Bytes = std::vector<std::uint8_t>;

// A number in sevens of bits, most significant first, each but the last with its top bit set.
void put_v(Bytes& out, std::uint64_t value) {
    int groups = 1;
    while (groups < 10 && (value >> (7 * groups)) != 0) ++groups;
    for (int g = groups - 1; g >= 0; --g) {
        auto bits = static_cast<std::uint8_t>((value >> (7 * g)) & 0x7F);
        out.push_back(g > 0 ? static_cast<std::uint8_t>(bits | 0x80) : bits);
    }
}

// Signed: 0, 1, -1, 2, -2 ... as 0, 1, 2, 3, 4 ...
void put_s(Bytes& out, std::int64_t value) {
    put_v(out, value > 0 ? static_cast<std::uint64_t>(2 * value - 1)
                         : static_cast<std::uint64_t>(-2 * value));
}

void put_string(Bytes& out, std::string_view text) {
    put_v(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

void put_be(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A packet: its start code, the length of what follows, the body and the body's checksum.
// The bodies here are short, so no checksum of the packet's own header is needed.
void put_packet(Bytes& out, std::uint64_t startcode, const Bytes& body) {
    put_be(out, startcode, 8);
    put_v(out, body.size() + 4);
    out.insert(out.end(), body.begin(), body.end());
    put_be(out, nut_checksum(body), 4);
}

} // namespace

std::uint32_t nut_checksum(std::span<const std::uint8_t> bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i << 24;
            for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::uint8_t b : bytes) crc = (crc << 8) ^ table[(crc >> 24) ^ b];
    return crc;
}

NutVideoStream::NutVideoStream(int width, int height, std::int64_t rate_numerator,
                               std::int64_t rate_denominator) {
    // One tick of the stream's clock is one frame.
    std::int64_t common = std::gcd(rate_numerator, rate_denominator);
    const std::int64_t tick_num = rate_denominator / common;
    const std::int64_t tick_den = rate_numerator / common;

    constexpr std::string_view id("nut/multimedia container\0", 25);
    header_.assign(id.begin(), id.end());

    Bytes main;
    put_v(main, kVersion);
    put_v(main, 1);     // streams
    put_v(main, 65536); // the most bytes from a syncpoint to a frame header
    put_v(main, 1);     // time bases
    put_v(main, static_cast<std::uint64_t>(tick_num));
    put_v(main, static_cast<std::uint64_t>(tick_den));
    // The table of frame codes: the one used, the other 254 (all but 'N') invalid. Each entry
    // gives flags, a field count, then pts delta, size multiplier, stream, size lsb, reserved
    // and how many codes it covers.
    auto entry = [&](std::uint64_t flags, std::uint64_t count) {
        put_v(main, flags);
        put_v(main, 6);
        put_s(main, 0);
        put_v(main, 1);
        put_v(main, 0);
        put_v(main, 0);
        put_v(main, 0);
        put_v(main, count);
    };
    entry(kKey | kCodedPts | kSizeMsb | kChecksum, 1);
    entry(kInvalid, 254);
    put_v(main, 0); // elision headers: only the empty one, which every frame uses
    put_packet(header_, kMainStartcode, main);

    Bytes stream;
    put_v(stream, 0); // its number
    put_v(stream, 0); // video
    put_string(stream, "I420");
    put_v(stream, 0); // its time base
    put_v(stream, kMsbPtsShift);
    // Frames a reader may go without a checksum: every frame has one.
    put_v(stream, static_cast<std::uint64_t>(std::max<std::int64_t>(1, tick_den / tick_num)));
    put_v(stream, 0); // no frame waits for a later one
    put_v(stream, 0); // flags
    put_v(stream, 0); // no codec data
    put_v(stream, static_cast<std::uint64_t>(width));
    put_v(stream, static_cast<std::uint64_t>(height));
    put_v(stream, 0); // the pixels' shape left unsaid, as for raw frames
    put_v(stream, 0);
    put_v(stream, 0); // colour space unsaid: the encoder's options say it
    put_packet(header_, kStreamStartcode, stream);

    // The frame rate, for the reader's guess of the stream's rate.
    Bytes info;
    put_v(info, 1); // stream 0, plus one
    put_s(info, 0); // no chapter
    put_v(info, 0);
    put_v(info, 0);
    put_v(info, 1); // one item
    put_string(info, "r_frame_rate");
    put_s(info, -1); // a text
    put_string(info, std::to_string(tick_den) + "/" + std::to_string(tick_num));
    put_packet(header_, kInfoStartcode, info);
}

std::span<const std::uint8_t> NutVideoStream::frame_header(std::uint64_t number, std::size_t size) {
    frame_header_.clear();
    Bytes sync;
    put_v(sync, number); // the time of the key frame that follows, in the one time base
    put_v(sync, 0);      // back to this syncpoint: the frame after it is a key frame
    put_packet(frame_header_, kSyncpointStartcode, sync);
    std::size_t start = frame_header_.size();
    frame_header_.push_back(kFrameCode);
    put_v(frame_header_, number + (std::uint64_t{1} << kMsbPtsShift)); // the time in full
    put_v(frame_header_, size);
    put_be(frame_header_, nut_checksum(std::span(frame_header_).subspan(start)), 4);
    return frame_header_;
}

} // namespace host
