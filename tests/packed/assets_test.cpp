// The asset files the build generates: always the same bytes, loaded as the demo loads them.
#include "machine/pc.h"
#include "packed/packed.h"
#include "tests/packed/packed_support.h"
#include "tools/pakfile/picture.h"
#include "tools/pakfile/reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>

using namespace packed_test;

namespace {

// A missing file is reported but does not stop the test: the result is then empty, and the
// caller's own checks fail as well.
Bytes asset(const std::string& name) {
    std::ifstream in(test_support::asset_dir() / name, std::ios::binary);
    EXPECT_TRUE(in) << name << " was not generated";
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string crc_of(const Bytes& b) {
    // Eight hexadecimal digits and the terminating zero.
    char text[9];
    std::snprintf(text, sizeof text, "%08x",
                  static_cast<unsigned>(crc32(0, b.data(), static_cast<uInt>(b.size()))));
    return text;
}

} // namespace

// Every build, with every compiler, must make these very bytes. When a generator is changed on
// purpose, look at the pictures and listen to the music, then put the new CRCs here.
TEST(AssetFiles, AreTheSameBytesOnEveryBuild) {
    const std::vector<std::pair<std::string, std::string>> expected{
        {"skull.pak", "9dee927e"},
        {"zupip.pak", "2aae4e63"},
        {"flat1.pak", "5f45d6c3"},
        {"flat2.pak", "83d2b1ca"},
    };
    for (const auto& [name, crc] : expected) EXPECT_EQ(crc_of(asset(name)), crc) << name;
}

TEST(AssetFiles, LoadIntoTheDemosBuffersAsStartUpLoadsThem) {
    machine::MachineConfig config;
    config.dos_directory = test_support::asset_dir();
    machine::Machine m(config);
    FarPtr skull, zupip, music;
    {
        machine::MachineScope scope(m);
        // These two blocks are never used. They take their heap space first, so that the three
        // buffers below are allocated after them, and all five must fit together.
        heap_alloc(64000);
        heap_alloc(64000);
        skull = heap_alloc(65535);
        zupip = heap_alloc(65535);
        music = heap_alloc(65535);
        load_packed("skull.pak", skull);
        load_packed("zupip.pak", zupip);
        // Three copies of flat1 at offsets 0, 14812 and 29624; flat2 follows at 44436, which is 3
        // * 14812. The four pieces take 59248 bytes of the 65535.
        for (std::uint16_t k = 0; k < 3; ++k) load_packed("flat1.pak", music + k * 14812);
        load_packed("flat2.pak", music + 44436);
    }
    // Reads by linear address straight from the machine, so it works after the MachineScope has
    // ended.
    auto memory = [&](FarPtr p, std::size_t n) {
        auto s = m.memory().span(p.linear(), n);
        return Bytes(s.begin(), s.end());
    };

    for (auto [name, where] : {std::pair{"skull.pak", skull}, std::pair{"zupip.pak", zupip}}) {
        Bytes decoded = pakfile::unpack(asset(name)).data;
        // At least, not exactly: the fill bits of a stream's last byte can decode to a few more
        // bytes.
        EXPECT_GE(decoded.size(), pakfile::kPictureBytes) << name;
        EXPECT_EQ(memory(where, decoded.size()), decoded) << name;
        pakfile::Picture picture = pakfile::picture_from(decoded);
        // The OR is 0 only when all three components are, so colour 0 must be black.
        EXPECT_EQ(picture.palette[0] | picture.palette[1] | picture.palette[2], 0) << name;
        EXPECT_LE(*std::max_element(picture.pixels.begin(), picture.pixels.end()), 30) << name;
    }

    Bytes flat1 = pakfile::unpack(asset("flat1.pak")).data;
    Bytes flat2 = pakfile::unpack(asset("flat2.pak")).data;
    // The length has to match the step used for loading: a shorter piece would leave a gap in the
    // loop, and a longer flat2 would run on past its end.
    ASSERT_EQ(flat1.size(), 14812u);
    ASSERT_EQ(flat2.size(), 14812u);
    Bytes loop;
    for (const Bytes* piece : {&flat1, &flat1, &flat1, &flat2})
        loop.insert(loop.end(), piece->begin(), piece->end());
    EXPECT_EQ(memory(music, loop.size()), loop);
    // Headroom: no sample at either end of the range. Each bar fades out into silence, so any
    // bar may follow any other, the loop's wrap included.
    EXPECT_GT(*std::min_element(loop.begin(), loop.end()), 0);
    EXPECT_LT(*std::max_element(loop.begin(), loop.end()), 255);
    // 0x80 is the middle of the unsigned 8-bit range, which is silence.
    for (const Bytes* piece : {&flat1, &flat2}) EXPECT_NEAR(piece->back(), 0x80, 1);
}

TEST(AssetFiles, TheSkullFillsMostOfTheFrame) {
    pakfile::Picture skull = pakfile::picture_from(pakfile::unpack(asset("skull.pak")).data);
    // The box starts inside out, so the first covered pixel sets all four sides. With no covered
    // pixel the height below comes out negative and the test fails.
    int top = pakfile::kPictureHeight, bottom = -1, left = pakfile::kPictureWidth, right = -1,
        covered = 0;
    for (int y = 0; y < pakfile::kPictureHeight; ++y) {
        for (int x = 0; x < pakfile::kPictureWidth; ++x) {
            // Pixel value 0 counts as background.
            if (skull.at(x, y) == 0) continue;
            ++covered;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    // Both edges are inclusive, hence the + 1.
    EXPECT_GE(bottom - top + 1, pakfile::kPictureHeight * 9 / 10);
    EXPECT_GE(right - left + 1, pakfile::kPictureWidth * 8 / 10);
    EXPECT_GE(covered, pakfile::kPictureWidth * pakfile::kPictureHeight / 2);
}
