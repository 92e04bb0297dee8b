#include "host/inspector/panel_text.h"

#include "host/inspector/panel_format.h"

#include <algorithm>
#include <cstdio>

namespace host::inspector {

namespace {

std::string clip(std::string s, int columns) {
    if (static_cast<int>(s.size()) > columns) s.resize(static_cast<std::size_t>(columns));
    return s;
}

// The busy share of each of the last frames as a bar of eighths; blank where none is known.
std::string bars(const InspectorView& v, int width) {
    static constexpr const char* kEighths[] = {" ",      "\u2581", "\u2582", "\u2583", "\u2584",
                                               "\u2585", "\u2586", "\u2587", "\u2588"};
    std::string out;
    int n = static_cast<int>(v.times.size());
    for (int i = n - width; i < n; ++i) {
        if (i < 0) {
            out += ' ';
            continue;
        }
        float busy = v.times[static_cast<std::size_t>(i)].busy;
        out += kEighths[std::clamp(static_cast<int>(busy * 8.f + 0.5f), 0, 8)];
    }
    return out;
}

std::vector<std::string> figures(const InspectorView& v, int columns) {
    std::vector<std::string> lines;
    int i = v.selected;
    lines.push_back(
        clip(format("retrace %llu  frame %llu  %.3f s  entry %d r%d g%d b%d  %zu new",
                    static_cast<unsigned long long>(v.retrace),
                    static_cast<unsigned long long>(v.frame), static_cast<double>(v.time) / 1e9, i,
                    v.dac[3 * i], v.dac[3 * i + 1], v.dac[3 * i + 2], v.written.count()),
             columns));
    const SoundView& s = v.sound;
    if (s.card) {
        lines.push_back(
            clip(format("sound %u Hz speaker %s %s block %u irqs %llu  DMA%d %05X "
                        "count %04X mode %02X",
                        static_cast<unsigned>(s.rate_hz), s.speaker ? "on" : "off",
                        s.playing ? "playing" : "stopped", static_cast<unsigned>(s.block_length),
                        static_cast<unsigned long long>(s.interrupts), s.dma_channel,
                        static_cast<unsigned>(s.address), static_cast<unsigned>(s.count),
                        static_cast<unsigned>(s.mode)),
                 columns));
    } else {
        lines.emplace_back("sound: no card");
    }
    FrameTime last = v.times.empty() ? FrameTime{} : v.times.back();
    lines.push_back(
        clip(format("busy %.0f%% waiting %.0f%%  bus %lld/%lld/%lld ns", last.busy * 100.0,
                    last.waiting * 100.0, static_cast<long long>(v.costs.port_access),
                    static_cast<long long>(v.costs.display_byte),
                    static_cast<long long>(v.costs.display_block_byte)),
             columns));
    std::string hooked;
    for (std::uint8_t n : v.hooked_vectors) hooked += format(" %02X", static_cast<unsigned>(n));
    lines.push_back(
        clip(format("PIC mask %02X  hooked%s  POST %02Xh", static_cast<unsigned>(v.pic_mask),
                    hooked.empty() ? " none" : hooked.c_str(), static_cast<unsigned>(v.post_code)),
             columns));
    return lines;
}

} // namespace

std::vector<std::string> panel_text(const InspectorView& v, int columns) {
    std::vector<std::string> lines;
    for (int row = 0; row < 16; ++row) {
        std::string line;
        for (int col = 0; col < 16 && 2 * (col + 1) <= columns; ++col) {
            int i = row * 16 + col;
            std::uint8_t r = expand(v.dac[3 * i]), g = expand(v.dac[3 * i + 1]),
                         b = expand(v.dac[3 * i + 2]);
            bool light = r * 3 + g * 6 + b > 1200;
            line += format("\x1b[48;2;%d;%d;%dm\x1b[38;2;%s", r, g, b,
                           light ? "0;0;0m" : "255;255;255m");
            line += i == v.selected                               ? "[]"
                    : v.written.test(static_cast<std::size_t>(i)) ? "<>"
                                                                  : "  ";
        }
        line += "\x1b[0m";
        lines.push_back(std::move(line));
    }
    lines.push_back(bars(v, std::min(columns, 70)));
    for (std::string& l : figures(v, columns)) lines.push_back(std::move(l));
    return lines;
}

std::vector<std::string> panel_plain_text(const InspectorView& v, int columns) {
    std::vector<std::string> lines;
    for (int row = 0; row < 16; ++row) {
        std::string line;
        for (int col = 0; col < 16; ++col) {
            int i = row * 16 + col;
            line +=
                format("%c%02X%02X%02X", v.written.test(static_cast<std::size_t>(i)) ? '*' : ' ',
                       v.dac[3 * i], v.dac[3 * i + 1], v.dac[3 * i + 2]);
        }
        lines.push_back(clip(line, columns));
    }
    for (std::string& l : figures(v, columns)) lines.push_back(std::move(l));
    return lines;
}

} // namespace host::inspector
