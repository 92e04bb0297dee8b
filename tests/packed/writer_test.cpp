// The writer: the worked examples byte for byte, its fill, its refusals and its choice of mode.
#include "tests/packed/packed_support.h"
#include "tools/pakfile/reader.h"
#include "tools/pakfile/writer.h"

#include <gtest/gtest.h>

using namespace packed_test;
using pakfile::Mode;

TEST(PackedWriter, AbracadabraPlainIsTheWorkedExampleByteForByte) {
    Bytes file = pakfile::pack(text_bytes("abracadabra"), Mode::Plain);
    EXPECT_EQ(file, packed_file(0, 0, {{'a', 5}, {'b', 2}, {'c', 1}, {'d', 1}, {'r', 2}},
                                {0xA2, 0x72, 0xA2}));
    EXPECT_EQ(file.size(), 1037u);
}

TEST(PackedWriter, WhenNoCodeIsLongerThanTheFillAsFewExtraBytesAsPossibleFollow) {
    // Delta-coded abracadabra: 33 code bits, 7 fill bits, no code longer than 4. The fill takes a
    // whole 4-bit code and then 3 leading bits of one: one extra byte instead of the two that
    // fill bits 0 would give.
    Bytes file = pakfile::pack(text_bytes("abracadabra"), Mode::Delta);
    ASSERT_EQ(file.size(), 1034u + 5);
    EXPECT_EQ(Bytes(file.begin() + 1034, file.begin() + 1038), Bytes({0x50, 0x79, 0x51, 0x83}));
    EXPECT_EQ(file[1038] & 0x80, 0x80); // the last code bit
    Bytes decoded = pakfile::unpack(file).data;
    EXPECT_EQ(decoded.size(), 12u);
    EXPECT_EQ(Bytes(decoded.begin(), decoded.begin() + 11), text_bytes("abracadabra"));
}

TEST(PackedWriter, RefusesInputWithFewerThanTwoDifferentSymbols) {
    const std::vector<std::pair<Bytes, Mode>> refused{
        {{}, Mode::Plain},
        {{}, Mode::Delta},
        {Bytes(50, 'x'), Mode::Plain},
        {Bytes(50, 0), Mode::Delta},
        {Bytes(1, 'x'), Mode::Delta},
    };
    for (const auto& [data, mode] : refused) {
        try {
            pakfile::pack(data, mode);
            ADD_FAILURE() << data.size() << " bytes packed";
        } catch (const pakfile::Error& e) {
            EXPECT_NE(std::string(e.what()).find("fewer than two different"), std::string::npos)
                << e.what();
        }
    }
    // One repeated value still has two delta symbols: the first byte and the zeros.
    EXPECT_EQ(pakfile::pack_smallest(Bytes(50, 'x')).mode, Mode::Delta);
}

TEST(PackedWriter, SmallestPicksDeltaForSmoothDataAndPlainForNoise) {
    Bytes ramp(5000), noise(5000);
    std::uint32_t state = 1;
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<std::uint8_t>(i / 3);
        state = state * 1664525u + 1013904223u;
        noise[i] = static_cast<std::uint8_t>(state >> 24) & 0x0F;
    }
    pakfile::Packed smooth = pakfile::pack_smallest(ramp);
    EXPECT_EQ(smooth.mode, Mode::Delta);
    EXPECT_EQ(smooth.file, pakfile::pack(ramp, Mode::Delta));
    EXPECT_LT(smooth.file.size(), pakfile::pack(ramp, Mode::Plain).size());
    EXPECT_EQ(pakfile::pack_smallest(noise).mode, Mode::Plain);
}
