#include "host/session/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> bytes_of(const std::string& s) {
    return {s.begin(), s.end()};
}

// The trace's CRCs were zlib's; every input must give zlib's value.
TEST(Crc32, MatchesZlib) {
    std::vector<std::uint8_t> ramp(64000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        {0x00},
        {0xFF},
        bytes_of("123456789"),
        std::vector<std::uint8_t>(768, 0),
        ramp,
        // around the steps of 8, 16 and 64 bytes, then what is left
        {ramp.begin(), ramp.begin() + 7},
        {ramp.begin(), ramp.begin() + 15},
        {ramp.begin() + 3, ramp.begin() + 20},
        {ramp.begin(), ramp.begin() + 63},
        {ramp.begin(), ramp.begin() + 64},
        {ramp.begin() + 1, ramp.begin() + 101},
        {ramp.begin() + 5, ramp.begin() + 1208}};
    for (const auto& bytes : cases) {
        auto expected =
            static_cast<std::uint32_t>(::crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
        EXPECT_EQ(host::crc32(bytes), expected) << bytes.size() << " bytes";
    }
    EXPECT_EQ(host::crc32(bytes_of("123456789")), 0xCBF43926u); // the standard check value
}

} // namespace
