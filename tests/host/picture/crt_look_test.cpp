// The CRT look: its scanlines follow the 400 lines of the mode and bright lines fill the gaps.
#include "host/picture/picture_drawer.h"
#include "host/picture/shader_textures.h"
#include "tests/host/picture/luminance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using crt_test::draw;
using crt_test::luminance;

// The mean luminance of each row.
std::vector<double> row_luminance(const std::vector<std::uint32_t>& pixels, int w) {
    std::vector<double> rows(pixels.size() / static_cast<std::size_t>(w));
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (int x = 0; x < w; ++x) rows[y] += luminance(pixels[y * w + x]) / w;
    return rows;
}

machine::Image flat(int w, int h, std::uint8_t level) {
    machine::Image image;
    image.resize(w, h);
    std::fill(image.rgb.begin(), image.rgb.end(), level);
    return image;
}

} // namespace

TEST(CrtLook, ScanlinesFollowTheFourHundredLinesAndBrightLinesFillTheGaps) {
    struct Case {
        int source_height;
        std::uint8_t level;
        int output_height;
        double least, most; // the range of brightest row over darkest row
    };
    const Case cases[] = {
        {200, 128, 960, 2.0, 100}, // mode 13h: 400 lines of 2.4 rows, deep gaps
        {400, 128, 960, 2.0, 100}, // text: the same lines
        {200, 255, 960, 1.0, 1.3}, // white: the beam fills the gaps
        {200, 128, 480, 1.0, 1.3}, // 1.2 rows a line: the lines fade rather than beat
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source_height << " rows of " << int(c.level)
                                        << " into " << c.output_height);
        int w = c.output_height * 4 / 3;
        auto rows = row_luminance(
            draw(flat(c.source_height * 8 / 5, c.source_height, c.level), true, w, c.output_height),
            w);
        double brightest = *std::max_element(rows.begin(), rows.end());
        double darkest = *std::min_element(rows.begin(), rows.end());
        EXPECT_GE(brightest / darkest, c.least);
        EXPECT_LE(brightest / darkest, c.most);
        // A line's brightness comes back every 2.4 rows: 12 rows hold 5 lines.
        if (c.output_height != 960) continue;
        for (std::size_t y = 0; y + 12 < rows.size(); ++y)
            ASSERT_NEAR(rows[y], rows[y + 12], 1e-9) << "row " << y;
    }
}

TEST(CrtLook, TheGrilleIsOneColumnPerColour) {
    auto out = draw(flat(320, 200, 160), true, 1280, 960);
    const std::uint32_t* row = &out[480 * 1280];
    // Each column lets its own colour through more than the other two.
    for (int x = 0; x < 12; ++x) {
        int own = static_cast<int>((row[x] >> (16 - 8 * (x % 3))) & 0xFF);
        int next = static_cast<int>((row[x] >> (16 - 8 * ((x + 1) % 3))) & 0xFF);
        EXPECT_GT(own, next + 10) << "column " << x;
    }
}

// The page's shader draws from the textures: for every row, stripe and level they give the
// pixel apply_row() gives.
TEST(CrtLook, TheTexturesGiveThePixelsOfTheRows) {
    struct Case {
        int height, source_rows;
    };
    const Case cases[] = {
        {960, 200},  // mode 13h, 2.4 rows a line
        {480, 200},  // too few rows: the lines fade
        {768, 400},  // text
        {2532, 200}, // a phone's, more than one texture row of classes
    };
    const int width = 3 * 256; // each level in each stripe
    std::vector<std::uint32_t> in(width), out(width);
    for (int x = 0; x < width; ++x) in[x] = 0x010101u * static_cast<std::uint32_t>(x / 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source_rows << " rows into " << c.height);
        int lines = host::picture::CrtLook::scanlines(c.source_rows);
        host::picture::CrtLook look;
        look.prepare(width, c.height, lines);
        auto t = host::picture::crt_textures(width, c.height, lines);
        ASSERT_EQ(t.levels.texels.size(), std::size_t{256 * 32});
        ASSERT_EQ(t.classes.width, host::picture::kTextureRow);
        ASSERT_GE(t.classes.height * t.classes.width, c.height);
        ASSERT_EQ(t.classes.texels.size(),
                  static_cast<std::size_t>(t.classes.width * t.classes.height));
        for (int y = 0; y < c.height; ++y) {
            look.apply_row(in.data(), out.data(), y);
            int row = 2 * t.classes.texels[static_cast<std::size_t>(y)];
            for (int x = 0; x < width; ++x) {
                std::uint32_t expected = 0xFF000000u;
                for (int k = 0; k < 3; ++k) {
                    int bright = x % 3 == k ? 1 : 0;
                    std::uint32_t v =
                        t.levels.texels[static_cast<std::size_t>(256 * (row + bright) + x / 3)];
                    expected |= v << (16 - 8 * k);
                }
                ASSERT_EQ(out[x], expected) << "row " << y << ", column " << x;
            }
        }
    }
}
