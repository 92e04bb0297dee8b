#pragma once
// A machine for the sound unit's tests: a chosen BLASTER and card, every port access
// recorded, the card's output collected, and the DMA blocks the unit starts picked out.
#include "machine/machine.h"
#include "sound/sound.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sound_test {

using machine::Nanoseconds;

struct Block {
    Nanoseconds time; // of the last DSP byte, when its first sample plays
    std::uint32_t address;
    std::uint16_t count;
    std::uint8_t time_constant;
};

class SoundMachine : public machine::AudioSink {
  public:
    explicit SoundMachine(std::optional<std::string> blaster, machine::SoundCardConfig card = {});

    void output_level(Nanoseconds time, std::uint8_t sample) override {
        levels.emplace_back(time, sample);
    }

    // "out 226 01" or "in 22E", one per access since the last call.
    std::vector<std::string> take_trace();
    // Fills `length` bytes at `buffer` with values from 1 to 55 (never silence).
    void fill(FarPtr buffer, std::uint32_t length);
    std::uint8_t byte_at(std::uint32_t physical) const { return *m.memory().at(physical); }
    void run_until_blocks(std::size_t n);

    static machine::MachineConfig config_for(std::optional<std::string> blaster,
                                             machine::SoundCardConfig card);

    machine::Machine m;
    machine::MachineScope scope{m};
    std::vector<machine::PortAccess> trace;
    std::vector<std::pair<Nanoseconds, std::uint8_t>> levels;
    std::vector<Block> blocks;

  private:
    void watch(const machine::PortAccess& a);

    std::size_t taken_ = 0;
    std::vector<std::uint8_t> dsp_bytes_; // since the last reset
    std::uint16_t address_ = 0, count_ = 0;
    std::uint8_t page_ = 0;
};

} // namespace sound_test
