#include "machine/dos.h"

#include "machine/machine.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace machine {

Dos::Dos(Machine& machine, const MachineConfig& config)
    : machine_(machine), files_(config.dos_directory, config.max_file_bytes),
      heap_(kHeapSegment, static_cast<std::uint16_t>(std::clamp(config.conventional_kb,
                                                                Machine::kMinConventionalKb,
                                                                Machine::kMaxConventionalKb) *
                                                     64)) {}

void Dos::build_environment(const MachineConfig& config) {
    std::string block;
    auto add = [&](std::string_view entry) {
        block.append(entry);
        block.push_back('\0');
    };
    add("COMSPEC=C:\\COMMAND.COM");
    add("PATH=C:\\DOS");
    if (config.blaster) {
        add("BLASTER=" + config.blaster->substr(0, 1000));
    } else if (config.sound_card.present) {
        char value[40];
        std::snprintf(value, sizeof value, "BLASTER=A%X I%u D%u", config.sound_card.base_port,
                      config.sound_card.irq, config.sound_card.dma);
        add(value);
    }
    block.push_back('\0');
    block.append("\x01\x00", 2);
    add("C:\\GLOBZ.EXE");
    std::copy(block.begin(), block.end(), machine_.memory().at(environment()));
}

FarPtr Dos::get_vector(std::uint8_t n) const {
    const std::uint8_t* v = machine_.memory().at(std::uint32_t{n} * 4);
    return {static_cast<std::uint16_t>(v[2] | v[3] << 8),
            static_cast<std::uint16_t>(v[0] | v[1] << 8)};
}

void Dos::set_vector(std::uint8_t n, FarPtr handler) {
    std::uint8_t* v = machine_.memory().at(std::uint32_t{n} * 4);
    v[0] = static_cast<std::uint8_t>(handler.offset);
    v[1] = static_cast<std::uint8_t>(handler.offset >> 8);
    v[2] = static_cast<std::uint8_t>(handler.segment);
    v[3] = static_cast<std::uint8_t>(handler.segment >> 8);
}

void Dos::console_write(std::span<const std::uint8_t> bytes) {
    machine_.note_busy();
    for (std::uint8_t ch : bytes) machine_.bios().teletype(ch);
    if (console_sink_) console_sink_(bytes);
}

FarPtr Dos::heap_allocate(std::uint32_t bytes, CodeSite where) {
    std::optional<FarPtr> block = heap_.allocate(bytes);
    if (!block) machine_.run_time().error(203, where);
    return *block;
}

} // namespace machine
