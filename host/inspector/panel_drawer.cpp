/*
 * Paints an InspectorView into an RGB image as the inspector panel. Positions are fixed on a grid
 * that draw_panel multiplies by a whole scale; Canvas scales and clips fills and text, while the
 * page pictures and the waveform write output pixels directly. draw_panel clears the areas that
 * are not repainted whole and then calls one function per section, each working from the view
 * alone. An image that already has the right size is not cleared completely, so the caller should
 * keep one image for the panel between calls.
 */
#include "host/inspector/panel_drawer.h"

#include "host/inspector/panel_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace host::inspector {

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

constexpr Rgb kBackground{20, 22, 30};
constexpr Rgb kFrameBack{34, 38, 50};
constexpr Rgb kText{200, 204, 214};
constexpr Rgb kHeading{120, 200, 255};
constexpr Rgb kSelected{255, 220, 60};
constexpr Rgb kBusy{255, 150, 60};
constexpr Rgb kWaiting{70, 110, 200};
constexpr Rgb kWave{150, 230, 150};
constexpr Rgb kInFlight{50, 64, 60};
constexpr Rgb kPosition{255, 70, 70};
constexpr Rgb kLoop{255, 220, 60};

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 14;
// One unit more than a glyph's height, which leaves a blank row between lines of text.
constexpr int kLine = 15;

// Layout on the 640 x 480 grid.
constexpr int kMargin = 8;
// Includes the one-unit gap after each swatch, where the selection frame is drawn.
constexpr int kSwatchPitch = 12;
constexpr int kPaletteX = kMargin, kPaletteY = 36;
constexpr int kPagesX = 216, kPagesY = 36;
// The pitches leave 12 units between columns and 20 between rows, and the 20 must hold the 15-unit
// label above the next picture.
constexpr int kPageWidth = 128, kPageHeight = 80, kPagePitchX = 140, kPagePitchY = 100;
// Each strip below is placed from the one above it: 252, 284, 356, 373 and 437. Changing one
// height moves all that follow, and the last line of text must still end above the panel's bottom
// edge; now it ends at 466.
constexpr int kSoundY = 252;
constexpr int kWaveY = kSoundY + 2 * kLine + 2, kWaveHeight = 64;
constexpr int kTimeY = kWaveY + kWaveHeight + 8;
constexpr int kChartY = kTimeY + kLine + 2, kChartHeight = 56;
constexpr int kMachineY = kChartY + kChartHeight + 8;
constexpr int kStripWidth = kPanelWidth - 2 * kMargin;

// Draws on the caller's image, held by reference, so the image must outlive it. fill and text take
// grid units; fill_px, row and put take output pixels. Only fill_px clips, and fill and text go
// through it, so callers of row and put must stay inside the image themselves.
class Canvas {
  public:
    Canvas(machine::Image& out, int scale) : out_(out), s_(scale) {}

    int scale() const { return s_; }

    // In output pixels, clipped.
    void fill_px(int x, int y, int w, int h, Rgb c) {
        int x0 = std::max(x, 0), y0 = std::max(y, 0);
        int x1 = std::min(x + w, out_.width), y1 = std::min(y + h, out_.height);
        // Also ends fills of zero size, which draw_time relies on for a share of 0.
        if (x0 >= x1 || y0 >= y1) return;
        std::uint8_t* first = row(y0) + 3 * x0;
        if (x1 - x0 <= 8) { // narrow: a few stores a row beat a copy
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx) put(xx, yy, c);
            return;
        }
        // Only the top row is set pixel by pixel; the rows below are copied from it, which is why
        // the copying starts at y0 + 1.
        for (int i = 0; i < x1 - x0; ++i) {
            first[3 * i] = c.r;
            first[3 * i + 1] = c.g;
            first[3 * i + 2] = c.b;
        }
        std::size_t bytes = static_cast<std::size_t>(x1 - x0) * 3;
        for (int yy = y0 + 1; yy < y1; ++yy) std::memcpy(row(yy) + 3 * x0, first, bytes);
    }
    // In grid units.
    void fill(int x, int y, int w, int h, Rgb c) { fill_px(x * s_, y * s_, w * s_, h * s_, c); }

    void text(int x, int y, std::string_view s, Rgb c, const std::array<std::uint8_t, 3584>& font) {
        for (char ch : s) {
            // Stops before a character that would cross the panel's right edge, so long lines are
            // cut at a whole character.
            if (x + kGlyphWidth > kPanelWidth) return;
            // The cast keeps characters above 127 from becoming a negative index. 'A' is 65, so
            // its 14 rows start at byte 910.
            const std::uint8_t* glyph = &font[static_cast<std::uint8_t>(ch) * kGlyphHeight];
            for (int gy = 0; gy < kGlyphHeight; ++gy) {
                std::uint8_t bits = glyph[gy];
                // Bit 7 is the leftmost pixel, and the loop ends once no set bits remain: 18h
                // draws columns 3 and 4. Clear bits paint nothing, so the area under text must be
                // cleared beforehand.
                for (int gx = 0; bits; ++gx, bits = static_cast<std::uint8_t>(bits << 1))
                    if (bits & 0x80) fill(x + gx, y + gy, 1, 1, c);
            }
            x += kGlyphWidth;
        }
    }

    std::uint8_t* row(int y) {
        return out_.rgb.data() + static_cast<std::size_t>(y) * out_.width * 3;
    }
    void put(int x, int y, Rgb c) {
        std::uint8_t* p = row(y) + 3 * x;
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }

  private:
    machine::Image& out_;
    int s_;
};

std::string hex_address(std::uint32_t linear) {
    return format("%05X", static_cast<unsigned>(linear));
}

void draw_palette(Canvas& c, const InspectorView& v) {
    const auto& font = v.font;
    c.text(kPaletteX, kPaletteY - kLine - 1, "palette", kHeading, font);
    for (int i = 0; i < 256; ++i) {
        picture::Rect r = palette_swatch(i);
        Rgb colour{expand(v.dac[3 * i]), expand(v.dac[3 * i + 1]), expand(v.dac[3 * i + 2])};
        c.fill(r.x, r.y, r.w, r.h, colour);
        if (v.written.test(static_cast<std::size_t>(i))) {
            // The weights add up to 10, so the range is 0 to 2550. Pure green gives 1530 and a
            // black mark, pure red 765 and a white one.
            int luma = colour.r * 3 + colour.g * 6 + colour.b;
            Rgb mark = luma > 1200 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
            c.fill(r.x + 1, r.y + 1, 3, 3, mark);
        }
    }
    picture::Rect r = palette_swatch(v.selected);
    // The four bars lie in the gaps around the swatch and cover no neighbour. The frame of an
    // earlier selection is gone because draw_panel clears this area first.
    c.fill(r.x - 1, r.y - 1, r.w + 2, 1, kSelected);
    c.fill(r.x - 1, r.y + r.h, r.w + 2, 1, kSelected);
    c.fill(r.x - 1, r.y, 1, r.h, kSelected);
    c.fill(r.x + r.w, r.y, 1, r.h, kSelected);

    // Shows the values as the DAC holds them, not the expanded ones. With two-digit components the
    // line has 24 characters, 192 units, exactly the width of the 16 swatches.
    int i = v.selected;
    int y = kPaletteY + 16 * kSwatchPitch + 4;
    c.text(kPaletteX, y,
           format("%3d r%2d g%2d b%2d  %3zu new", i, v.dac[3 * i], v.dac[3 * i + 1],
                  v.dac[3 * i + 2], v.written.count()),
           kText, font);
}

// Colours packed for one 4-byte store per pixel (the fourth byte is overwritten next).
using Packed = std::array<std::uint32_t, 256>;

// Scales the page to r by taking the nearest source pixel at or before each position; at scale 1,
// output column 3 reads source column 3 * 320 / 128 = 7. The rows are written without clipping, so
// r must lie inside the image, and page.pixels must hold at least kBytes, which draw_pages checks.
void draw_page(Canvas& c, const PageView& page, picture::Rect r, const Packed& colours) {
    int s = c.scale();
    int w = r.w * s, h = r.h * s;
    std::array<int, kPanelWidth * 4> columns{};
    w = std::min(w, static_cast<int>(columns.size()));
    // Worked out once per page, so that the inner loop needs no division.
    for (int x = 0; x < w; ++x) columns[static_cast<std::size_t>(x)] = x * PageView::kWidth / w;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src =
            page.pixels.data() +
            static_cast<std::size_t>(y * PageView::kHeight / h) * PageView::kWidth;
        std::uint8_t* out = c.row(r.y * s + y) + 3 * r.x * s;
        for (int x = 0; x + 1 < w; ++x)
            std::memcpy(out + 3 * x, &colours[src[columns[static_cast<std::size_t>(x)]]], 4);
        // The last pixel gets exactly three bytes: a fourth would spill into the pixel right of
        // the picture or, at the image's end, past the buffer.
        std::memcpy(out + 3 * (w - 1), &colours[src[columns[static_cast<std::size_t>(w - 1)]]], 3);
    }
}

void draw_pages(Canvas& c, const InspectorView& v) {
    c.text(kPagesX, kPagesY - kLine - 1, "pages: display memory and heap blocks", kHeading, v.font);
    Packed colours;
    // Red goes into the lowest byte, so on a little-endian host a copy from memory yields red,
    // green, blue, as the image stores them.
    for (int i = 0; i < 256; ++i)
        colours[static_cast<std::size_t>(i)] = std::uint32_t{expand(v.dac[3 * i])} |
                                               std::uint32_t{expand(v.dac[3 * i + 1])} << 8 |
                                               std::uint32_t{expand(v.dac[3 * i + 2])} << 16;
    // Slots without a page are wiped, label included, because draw_panel leaves this area alone
    // and a page from an earlier call would remain.
    for (int i = static_cast<int>(v.pages.size()); i < kPageSlots; ++i) {
        picture::Rect r = page_picture(i);
        c.fill(r.x, r.y - kLine, r.w, r.h + kLine, kBackground);
    }
    // Pages beyond the last slot are not shown.
    for (std::size_t i = 0; i < v.pages.size() && i < kPageSlots; ++i) {
        const PageView& page = v.pages[i];
        picture::Rect r = page_picture(static_cast<int>(i));
        // Heap blocks are labelled with their segment and size in bytes: one at linear 12340h
        // shows as 1234.
        std::string label = page.display
                                ? "A000 screen"
                                : format("%04X %u", static_cast<unsigned>(page.linear / 16),
                                         static_cast<unsigned>(page.bytes));
        c.fill(r.x, r.y - kLine, r.w, kLine, kBackground);
        c.text(r.x, r.y - kLine, label, kText, v.font);
        if (page.pixels.size() >= PageView::kBytes) draw_page(c, page, r, colours);
    }
}

void draw_sound(Canvas& c, const InspectorView& v) {
    const SoundView& s = v.sound;
    if (!s.card) {
        c.text(kMargin, kSoundY, "sound: no card", kHeading, v.font);
        return;
    }
    c.text(kMargin, kSoundY,
           format("sound %03Xh IRQ%d DMA%d  %u Hz  speaker %s  %s  block %u  irqs %llu",
                  static_cast<unsigned>(s.base_port), s.irq, s.dma_channel,
                  static_cast<unsigned>(s.rate_hz), s.speaker ? "on" : "off",
                  s.playing ? "playing" : "stopped", static_cast<unsigned>(s.block_length),
                  static_cast<unsigned long long>(s.interrupts)),
           kHeading, v.font);
    c.text(kMargin, kSoundY + kLine,
           format("DMA  address %s  count %04X  mode %02X %s  block at %s  loop %s",
                  hex_address(s.address).c_str(), static_cast<unsigned>(s.count),
                  static_cast<unsigned>(s.mode), s.masked ? "masked" : "open",
                  hex_address(s.block_start).c_str(),
                  s.loop_end ? hex_address(*s.loop_end).c_str() : "?"),
           kText, v.font);

    // Painted before the test for an empty buffer, so that an old waveform disappears when there
    // is nothing to draw.
    c.fill(kMargin, kWaveY, kStripWidth, kWaveHeight, kFrameBack);
    if (s.buffer.empty()) return;
    int sc = c.scale();
    int w = kStripWidth * sc, h = kWaveHeight * sc;
    int x0 = kMargin * sc, y0 = kWaveY * sc;
    // Maps a linear address to an output column of the strip, or -1 outside the buffer. With 4096
    // bytes on 624 columns, offset 2048 lands on column 312. The product is taken in 64 bits so
    // that it cannot overflow.
    auto column = [&](std::uint32_t linear) -> int {
        if (linear < s.buffer_start) return -1;
        std::uint64_t off = linear - s.buffer_start;
        if (off >= s.buffer.size()) return -1;
        return static_cast<int>(off * static_cast<std::uint64_t>(w) / s.buffer.size());
    };
    int fly0 = column(s.block_start);
    // The block's last byte; a length of 0 counts as 1, so the end never falls before the start.
    int fly1 = column(s.block_start + std::max<std::uint32_t>(s.block_length, 1) - 1);
    if (fly0 >= 0) c.fill_px(x0 + fly0, y0, std::max(fly1 - fly0 + 1, 1), h, kInFlight);
    std::size_t n = s.buffer.size();
    const std::uint8_t* bytes = s.buffer.data();
    for (int x = 0; x < w; ++x) {
        std::size_t a = static_cast<std::size_t>(x) * n / static_cast<std::size_t>(w);
        // Each column covers the bytes from a up to b, and b is where the next column starts: with
        // 4096 bytes on 624 columns, column 0 takes bytes 0 to 5 and column 1 bytes 6 to 12. When
        // there are fewer bytes than columns, a + 1 still gives every column one byte, and b never
        // passes n.
        std::size_t b = std::max(a + 1, static_cast<std::size_t>(x + 1) * n / w);
        // Starts reversed, so that the first byte sets both limits.
        std::uint8_t lo = 255, hi = 0;
        for (std::size_t i = a; i < b; ++i) {
            lo = std::min(lo, bytes[i]);
            hi = std::max(hi, bytes[i]);
        }
        // Larger samples are higher: 255 falls on the strip's first row and 0 on its last, so put,
        // which does not clip, stays inside. At a height of 64, sample 128 is on row 127 * 63 /
        // 255 = 31.
        int top = y0 + (255 - hi) * (h - 1) / 255;
        int bottom = y0 + (255 - lo) * (h - 1) / 255;
        for (int y = top; y <= bottom; ++y) c.put(x0 + x, y, kWave);
    }
    // The markers come after the waveform so that they lie on top of it.
    if (int x = column(s.address); x >= 0) c.fill_px(x0 + x, y0, std::max(sc, 1), h, kPosition);
    if (s.loop_end)
        if (int x = column(*s.loop_end - 1); x >= 0) c.fill_px(x0 + x, y0, sc, h, kLoop);
}

void draw_time(Canvas& c, const InspectorView& v) {
    // Before any frame has been measured, the heading shows zeros.
    FrameTime last = v.times.empty() ? FrameTime{} : v.times.back();
    c.text(kMargin, kTimeY,
           format("time  busy %3.0f%%  waiting %3.0f%%   bus ns: port %lld  pixel %lld  "
                  "block byte %lld",
                  last.busy * 100.0, last.waiting * 100.0,
                  static_cast<long long>(v.costs.port_access),
                  static_cast<long long>(v.costs.display_byte),
                  static_cast<long long>(v.costs.display_block_byte)),
           kHeading, v.font);
    c.fill(kMargin, kChartY, kStripWidth, kChartHeight, kFrameBack);
    int sc = c.scale();
    int h = kChartHeight * sc;
    int bar = 2 * sc; // one frame
    // 312 bars at any scale, more than the 280 frames Inspector keeps, so a full history fits.
    int frames = kStripWidth * sc / bar;
    int first = std::max(0, static_cast<int>(v.times.size()) - frames);
    int right = (kMargin + kStripWidth) * sc;
    int y0 = kChartY * sc;
    // Runs from the newest frame back, with the newest against the right edge and each older one a
    // bar further left.
    for (int i = static_cast<int>(v.times.size()) - 1, k = 1; i >= first; --i, ++k) {
        const FrameTime& t = v.times[static_cast<std::size_t>(i)];
        // Rounded to the nearest pixel. At a height of 56, a busy share of 0.75 gives 42 pixels
        // and the waiting 0.25 gives 14, stacked on top to fill the strip.
        int busy = static_cast<int>(t.busy * static_cast<float>(h) + 0.5f);
        int waiting = static_cast<int>(t.waiting * static_cast<float>(h) + 0.5f);
        int x = right - k * bar;
        c.fill_px(x, y0 + h - busy, bar, busy, kBusy);
        c.fill_px(x, y0 + h - busy - waiting, bar, waiting, kWaiting);
    }
}

void draw_machine(Canvas& c, const InspectorView& v) {
    std::string served;
    for (int line = 0; line < 8; ++line)
        if (v.interrupts[static_cast<std::size_t>(line)])
            served += format(
                " IRQ%d %llu", line,
                static_cast<unsigned long long>(v.interrupts[static_cast<std::size_t>(line)]));
    c.text(kMargin, kMachineY,
           format("PIC mask %02X  served%s", static_cast<unsigned>(v.pic_mask),
                  served.empty() ? " none" : served.c_str()),
           kText, v.font);
    std::string hooked;
    for (std::uint8_t n : v.hooked_vectors) hooked += format(" %02X", static_cast<unsigned>(n));
    c.text(kMargin, kMachineY + kLine,
           format("vectors hooked%s   POST %02Xh", hooked.empty() ? " none" : hooked.c_str(),
                  static_cast<unsigned>(v.post_code)),
           kText, v.font);
}

} // namespace

// The largest whole scale at which the panel fits, and at least 1: 1920 x 1080 allows 3 across but
// 2 down, so 2. In a window smaller than the grid the panel does not fit.
int panel_scale(int width, int height) {
    return std::max(1, std::min(width / kPanelWidth, height / kPanelHeight));
}

// Rows of 16: entry 17 is in column 1 of row 1, at (20, 48). palette_entry_at is the inverse and
// must change with it.
picture::Rect palette_swatch(int entry) {
    return {kPaletteX + (entry % 16) * kSwatchPitch, kPaletteY + (entry / 16) * kSwatchPitch,
            kSwatchPitch - 1, kSwatchPitch - 1};
}

// Three slots to a row, each moved down by kLine to leave room for its label: slot 4 is at (356,
// 151).
picture::Rect page_picture(int slot) {
    return {kPagesX + (slot % 3) * kPagePitchX, kPagesY + kLine + (slot / 3) * kPagePitchY,
            kPageWidth, kPageHeight};
}

// Takes output pixels, and refuses a scale below 1 before dividing by it. At scale 2, (45, 101) is
// grid (22, 50), which is 14 units into the palette both ways, so entry 17. The gap right of and
// below a swatch counts as part of it.
std::optional<int> palette_entry_at(int x, int y, int scale) {
    if (scale < 1 || x < 0 || y < 0) return std::nullopt;
    int gx = x / scale - kPaletteX, gy = y / scale - kPaletteY;
    if (gx < 0 || gy < 0 || gx >= 16 * kSwatchPitch || gy >= 16 * kSwatchPitch) return std::nullopt;
    return gy / kSwatchPitch * 16 + gx / kSwatchPitch;
}

void draw_panel(const InspectorView& view, machine::Image& out, int scale) {
    scale = std::max(scale, 1);
    bool resized = out.width != kPanelWidth * scale || out.height != kPanelHeight * scale;
    if (resized) out.resize(kPanelWidth * scale, kPanelHeight * scale);
    Canvas c(out, scale);
    // What is drawn over whole each time (swatches, pages, strips) is not cleared first.
    if (resized) c.fill_px(0, 0, out.width, out.height, kBackground);
    // These bands leave out the pages, the waveform and the chart, whose functions repaint their
    // own backgrounds. Clearing has to come before the sections, since text is drawn without a
    // background.
    c.fill(0, 0, kPanelWidth, kPaletteY, kBackground);
    c.fill(0, kPaletteY, kPagesX, kSoundY - kPaletteY, kBackground);
    c.fill(0, kSoundY, kPanelWidth, kWaveY - kSoundY, kBackground);
    c.fill(0, kTimeY, kPanelWidth, kChartY - kTimeY, kBackground);
    c.fill(0, kMachineY, kPanelWidth, kPanelHeight - kMachineY, kBackground);
    c.text(kMargin, 2,
           format("inspector   retrace %llu   frame %llu   %.3f s",
                  static_cast<unsigned long long>(view.retrace),
                  static_cast<unsigned long long>(view.frame),
                  static_cast<double>(view.time) / 1e9),
           kText, view.font);
    draw_palette(c, view);
    draw_pages(c, view);
    draw_sound(c, view);
    draw_time(c, view);
    draw_machine(c, view);
}

} // namespace host::inspector
