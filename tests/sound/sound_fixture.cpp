/*
 * Runs the sound unit on a simulated machine and turns its port accesses into something a test can
 * compare. Each access is stored in the trace and passed to watch, which rebuilds the DMA
 * registers and adds a Block when the DSP's play command is complete.
 */
#include "tests/sound/sound_fixture.h"

#include <array>
#include <cstdio>
#include <stdexcept>

namespace sound_test {

machine::MachineConfig SoundMachine::config_for(std::optional<std::string> blaster,
                                                machine::SoundCardConfig card) {
    machine::MachineConfig config;
    config.blaster = std::move(blaster);
    config.sound_card = card;
    return config;
}

// The callbacks hold this object's address, so it must stay where it was built.
SoundMachine::SoundMachine(std::optional<std::string> blaster, machine::SoundCardConfig card)
    : m(config_for(std::move(blaster), card)) {
    clear_sound_data();
    m.set_audio_sink(this);
    m.set_port_trace([this](const machine::PortAccess& a) {
        trace.push_back(a);
        watch(a);
    });
}

void SoundMachine::watch(const machine::PortAccess& a) {
    static constexpr std::array<std::uint16_t, 4> kPage{0x87, 0x83, 0x81, 0x82};
    // Channels above 3 have no entry in the page table.
    if (!a.write || dma_channel > 3) return;
    const std::uint8_t ch = dma_channel;
    // Low byte first: E7 and then 03 leave 03E7h, and nothing of the old value.
    auto shift_in = [&](std::uint16_t& word) {
        word = static_cast<std::uint16_t>(word >> 8 | a.value << 8);
    };
    if (a.port == 2 * ch)
        shift_in(address_);
    else if (a.port == 2 * ch + 1)
        shift_in(count_);
    else if (a.port == kPage[ch])
        page_ = a.value;
    else if (a.port == reset_port && a.value == 1)
        dsp_bytes_.clear();
    else if (a.port == write_port) {
        dsp_bytes_.push_back(a.value);
        // A block is recorded only on the fifth byte after a reset: 40h, time constant, 14h and
        // two length bytes.
        if (dsp_bytes_.size() == 5 && dsp_bytes_[0] == 0x40 && dsp_bytes_[2] == 0x14)
            blocks.push_back({a.time, std::uint32_t{page_} << 16 | address_,
                              static_cast<std::uint16_t>(count_ + 1), dsp_bytes_[1]});
    }
}

std::vector<std::string> SoundMachine::take_trace() {
    std::vector<std::string> out;
    for (; taken_ < trace.size(); ++taken_) {
        const machine::PortAccess& a = trace[taken_];
        char line[24];
        if (a.write)
            std::snprintf(line, sizeof line, "out %X %02X", a.port, a.value);
        else
            std::snprintf(line, sizeof line, "in %X", a.port);
        out.emplace_back(line);
    }
    return out;
}

// Each run of 55 bytes starts one value higher, so data read 1000 bytes off never matches.
void SoundMachine::fill(FarPtr buffer, std::uint32_t length) {
    for (std::uint32_t i = 0; i < length; ++i)
        *m.memory().at(buffer.linear() + i) = static_cast<std::uint8_t>((i * 7 + i / 55) % 55 + 1);
}

void SoundMachine::run_until_blocks(std::size_t n) {
    // Steps of 1 ms can overshoot the start of block n slightly; the guard gives up after about
    // 100 simulated seconds.
    for (int guard = 0; blocks.size() < n; ++guard) {
        if (guard > 100000) throw std::runtime_error("the blocks stopped coming");
        m.advance(machine::kMillisecond);
    }
}

} // namespace sound_test
