/*
 * Models the display adapter's frame timing, palette and modes, and turns display memory into
 * pictures. Frame numbers and start times are computed from virtual time by integer arithmetic, so
 * there is no running counter to keep in step. set_mode prepares the memory window, palette and
 * cursor that a mode starts with; render_indexed later reads that same state to produce colour
 * indices, and render expands these to RGB. Rendering changes neither the adapter nor the memory.
 */
#include "machine/vga.h"

#include <algorithm>
#include <cstdint>

namespace machine {

// Sixteen bytes per character, one per scan line from the top, with bit 7 as the leftmost pixel.
extern const std::array<std::uint8_t, 4096> font_8x16;

namespace {

constexpr std::int64_t kFrameNumerator = 14368000000; // ns per frame = 14368000000 / 1007
// The period is kept as a ratio because it is no whole number of nanoseconds (about 14268123.138);
// adding up a rounded period would drift.
constexpr std::int64_t kFrameDenominator = 1007;

// The colour table the BIOS loads with mode 13h: 16 EGA colours, 16 greys, then nine
// 24-step hue circles (three intensities by three saturations), then 8 blacks.
std::array<std::uint8_t, 768> default_graphics_dac() {
    std::array<std::uint8_t, 768> dac{};
    auto set = [&](int e, int r, int g, int b) {
        dac[3 * e] = static_cast<std::uint8_t>(r);
        dac[3 * e + 1] = static_cast<std::uint8_t>(g);
        dac[3 * e + 2] = static_cast<std::uint8_t>(b);
    };
    for (int e = 0; e < 16; ++e) {
        // Bit 3 brightens all three components: entry 12 becomes 63, 21, 21.
        int i = (e & 8) ? 21 : 0;
        int r = ((e & 4) ? 42 : 0) + i, g = ((e & 2) ? 42 : 0) + i, b = ((e & 1) ? 42 : 0) + i;
        if (e == 6) g = 21; // brown
        set(e, r, g, b);
    }
    constexpr int greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int e = 0; e < 16; ++e) set(16 + e, greys[e], greys[e], greys[e]);
    constexpr int levels[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                  {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                  {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    // Nine rows of 24 colours fill entries 32 to 247; the last 8 stay black from the zero
    // initialisation.
    int e = 32;
    for (const auto& l : levels) {
        // Blue to magenta, red, yellow, green, cyan and back: five-level ramps on one axis at a
        // time.
        int r = 0, g = 0, b = 4;
        auto emit = [&] { set(e++, l[r], l[g], l[b]); };
        for (r = 0; r < 5; ++r) emit();
        // The loop leaves r at 5, past the end of the row, so it must come back to 4 before the
        // next emit. The other resets below do the same for their axis.
        r = 4;
        for (b = 3; b >= 0; --b) emit();
        b = 0;
        for (g = 1; g < 5; ++g) emit();
        g = 4;
        for (r = 3; r >= 0; --r) emit();
        r = 0;
        for (b = 1; b < 5; ++b) emit();
        b = 4;
        // Stops at 1, since g = 0 would repeat the blue that the circle began with.
        for (g = 3; g >= 1; --g) emit();
    }
    return dac;
}

// Text mode's table: the 64 EGA colours rgbRGB.
std::array<std::uint8_t, 768> default_text_dac() {
    std::array<std::uint8_t, 768> dac{};
    for (int e = 0; e < 64; ++e) {
        // The first bit adds 42 and the second 21. Entry 20 has bits 2 and 4 set, which gives red
        // 42, green 21, blue 0: brown.
        auto level = [&](int hi, int lo) { return ((e >> hi) & 1) * 42 + ((e >> lo) & 1) * 21; };
        dac[3 * e] = static_cast<std::uint8_t>(level(2, 5));
        dac[3 * e + 1] = static_cast<std::uint8_t>(level(1, 4));
        dac[3 * e + 2] = static_cast<std::uint8_t>(level(0, 3));
    }
    return dac;
}

// Text pictures take their colours from here and not from dac_, so palette writes do not alter
// them.
constexpr std::uint8_t kTextColours[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},  {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},  {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};

// Repeating the top bits at the bottom maps the six-bit range onto the full eight-bit one: 63
// becomes 255, 42 becomes 170 and 0 stays 0.
std::uint8_t widen(std::uint8_t six_bits) {
    return static_cast<std::uint8_t>((six_bits << 2) | (six_bits >> 4));
}

} // namespace

// Wide enough for a frame count times the frame period's numerator.
__extension__ using Wide = __int128;

// Below these (106 days, 4 days) the products fit in 64 bits, whose division by a constant is
// a multiply; every status read asks, so the wide division is kept for longer runs only.
constexpr std::uint64_t kNarrowFrames = INT64_MAX / kFrameNumerator;
constexpr Nanoseconds kNarrowTime = INT64_MAX / kFrameDenominator;

// Rounds down to a whole nanosecond, always from frame 0, so the rounding error stays below 1 ns
// however long the run.
Nanoseconds Vga::frame_start(std::uint64_t frame) {
    if (frame < kNarrowFrames)
        return static_cast<Nanoseconds>(static_cast<std::int64_t>(frame) * kFrameNumerator /
                                        kFrameDenominator);
    return static_cast<Nanoseconds>(static_cast<Wide>(frame) * kFrameNumerator / kFrameDenominator);
}

// The inverse of frame_start. The division is only an estimate, because frame_start rounds down:
// at t = 14268123 it gives 0, although frame 1 starts at exactly that time, and the first loop
// then corrects k to 1. Times at or before zero belong to frame 0.
std::uint64_t Vga::frame_at(Nanoseconds t) {
    if (t <= 0) return 0;
    auto k = t < kNarrowTime ? static_cast<std::uint64_t>(t * kFrameDenominator / kFrameNumerator)
                             : static_cast<std::uint64_t>(static_cast<Wide>(t) * kFrameDenominator /
                                                          kFrameNumerator);
    while (frame_start(k + 1) <= t) ++k;
    while (k > 0 && frame_start(k) > t) --k;
    return k;
}

// The retrace occupies the beginning of each frame, so the next change is its end or, once that
// has passed, the start of the following frame.
Nanoseconds Vga::next_status_change(Nanoseconds t) {
    std::uint64_t k = frame_at(t);
    Nanoseconds retrace_end = frame_start(k) + kRetraceLength;
    return t < retrace_end ? retrace_end : frame_start(k + 1);
}

std::uint8_t Vga::port_read(std::uint16_t port) {
    switch (port) {
    case kInputStatus: {
        // Bit 3 vertical retrace; bit 0 display disabled, which includes the retrace.
        std::uint8_t value = in_retrace(now_) ? 0x09 : 0x00;
        // Both this comparison and the edge test need the previous answer, so last_status_ is
        // replaced only after them. A rise exists only between two reads: a retrace during which
        // the port is not read goes unreported.
        status_repeated_ = value == last_status_;
        bool rising = (value & 0x08) && !(last_status_ & 0x08);
        last_status_ = value;
        if (rising) retrace_observed_();
        return value;
    }
    case kDacData: {
        // Three reads deliver red, green and blue before the index moves on; from index 5 they
        // take bytes 15, 16 and 17.
        std::uint8_t v = dac_[3 * read_index_ + read_component_];
        if (++read_component_ == 3) {
            read_component_ = 0;
            ++read_index_;
        }
        return v;
    }
    case kDacWriteIndex:
        return write_index_;
    default:
        return 0xFF;
    }
}

void Vga::write_register(std::uint16_t port, std::uint8_t value) {
    if (port == kDacReadIndex) {
        read_index_ = value;
        // Starts again at red, even if the previous entry was only partly read.
        read_component_ = 0;
    }
}

void Vga::set_mode(Mode mode, Memory& memory) {
    mode_ = mode;
    write_component_ = read_component_ = 0;
    if (mode == Mode::Graphics320x200) {
        // Memory is filled directly, not through poke, so no display bus time is charged here.
        std::fill_n(memory.at(Memory::kGraphicsBase), Memory::kGraphicsSize, 0);
        dac_ = default_graphics_dac();
    } else {
        std::uint8_t* text = memory.at(Memory::kTextBase);
        // Fills the whole text window with character and attribute pairs. Attribute 07h is needed
        // because zero would make later characters black on black if only their codes were stored.
        for (std::uint32_t i = 0; i < Memory::kTextSize; i += 2) {
            text[i] = ' ';
            text[i + 1] = 0x07;
        }
        dac_ = default_text_dac();
    }
    cursor_row_ = cursor_column_ = 0;
}

void Vga::render_indexed(const Memory& memory, std::uint64_t frame, IndexedImage& out) const {
    if (mode_ == Mode::Graphics320x200) {
        out.resize(320, 200);
        const std::uint8_t* pixels = memory.at(Memory::kGraphicsBase);
        // 320 x 200 pixels take 64000 bytes; the remainder of the 64 KiB window is not shown.
        std::copy(pixels, pixels + 64000, out.index.begin());
        for (int i = 0; i < 768; ++i) out.colours[i] = widen(dac_[i]);
        return;
    }
    out.resize(kTextColumns * 8, kTextRows * 16);
    // Only the first 16 colours are set. Text pixels stay within 0 to 15, so whatever an earlier
    // graphics picture left in the other entries does no harm.
    for (int c = 0; c < 16; ++c)
        for (int k = 0; k < 3; ++k) out.colours[3 * c + k] = kTextColours[c][k];
    const std::uint8_t* cells = memory.at(Memory::kTextBase);
    // The cursor shows for 16 frames and hides for 16: on in frames 0 to 15, off in 16 to 31.
    bool cursor_on = (frame / 16) % 2 == 0;
    for (int row = 0; row < kTextRows; ++row) {
        for (int col = 0; col < kTextColumns; ++col) {
            std::uint8_t ch = cells[2 * (row * kTextColumns + col)];
            std::uint8_t attr = cells[2 * (row * kTextColumns + col) + 1];
            std::uint8_t fg = attr & 15;
            // Bit 7 of the attribute is dropped, so backgrounds are limited to the first eight
            // colours: 9Fh gives foreground 15 on background 1.
            std::uint8_t bg = (attr >> 4) & 7;
            bool cursor_here = cursor_on && row == cursor_row_ && col == cursor_column_;
            for (int y = 0; y < 16; ++y) {
                std::uint8_t bits = font_8x16[ch * 16 + y];
                // The cursor is a solid bar over the cell's bottom two scan lines, in the
                // character's foreground colour.
                if (cursor_here && (y == 14 || y == 15)) bits = 0xFF;
                std::uint8_t* dst = &out.index[(row * 16 + y) * out.width + col * 8];
                for (int x = 0; x < 8; ++x) dst[x] = (bits & (0x80 >> x)) ? fg : bg;
            }
        }
    }
}

// The page has no threads, and its build's fast memory copies (bulk memory) link only
// without thread-local storage: there a plain static serves.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define GLOBZ_PER_THREAD static
#else
#define GLOBZ_PER_THREAD thread_local
#endif

void Vga::render(const Memory& memory, std::uint64_t frame, Image& out) const {
    // Kept between calls to reuse its storage; with one per thread, simultaneous renders do not
    // overwrite each other's indices.
    GLOBZ_PER_THREAD IndexedImage indexed;
    render_indexed(memory, frame, indexed);
    out.resize(indexed.width, indexed.height);
    const std::uint8_t* colours = indexed.colours.data();
    std::uint8_t* rgb = out.rgb.data();
    for (std::uint8_t i : indexed.index) {
        const std::uint8_t* c = colours + 3 * i;
        rgb[0] = c[0];
        rgb[1] = c[1];
        rgb[2] = c[2];
        rgb += 3;
    }
}

} // namespace machine
