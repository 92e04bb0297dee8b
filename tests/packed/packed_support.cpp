/*
 * Builds packed files byte by byte and runs the loader on them in an emulated PC. A test stores a
 * file with put, gets a destination from block, and then calls load to see the bytes or run_load
 * to see the exit code. The PC's DOS directory is the one put writes to, so the loader finds the
 * file by name.
 */
#include "tests/packed/packed_support.h"

#include "machine/pc.h"
#include "packed/packed.h"

#include <fstream>

namespace packed_test {

namespace {

// Low byte first, as the PC stores numbers.
void put_u32(Bytes& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// What run_load hands to its program entry, which takes no arguments.
std::string g_name;
FarPtr g_into;

} // namespace

Bytes packed_file(std::uint8_t mode_low, std::uint8_t mode_high,
                  const std::map<int, std::int32_t>& weights, const Bytes& stream) {
    Bytes file{'P', 'K', 'H', 'F', mode_low, mode_high};
    for (int s = 0; s < 256; ++s) {
        auto it = weights.find(s);
        put_u32(file, static_cast<std::uint32_t>(it == weights.end() ? 0 : it->second));
    }
    // A 257th number follows the 256 weights, so the stream starts at byte 6 + 257 * 4 = 1034.
    put_u32(file, 0);
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
}

Bytes text_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

TestPc::TestPc(machine::MachineConfig config) {
    config.dos_directory = dir_.path();
    machine_ = std::make_unique<machine::Machine>(config);
    // The sink keeps this pointer, so a TestPc must stay where it was built.
    machine_->set_console_sink(
        [this](std::span<const std::uint8_t> b) { console_.append(b.begin(), b.end()); });
}

void TestPc::put(const std::string& name, const Bytes& bytes) {
    std::ofstream out(dir_.path() / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

FarPtr TestPc::block(std::uint16_t bytes, std::uint16_t skip) {
    FarPtr p;
    {
        machine::MachineScope scope(*machine_);
        p = heap_alloc(bytes);
    }
    auto span = machine_->memory().span(p.linear(), bytes);
    // Fills the whole block, the skipped part included, so that untouched bytes can be recognised.
    std::fill(span.begin(), span.end(), kUntouched);
    return p + skip;
}

Bytes TestPc::read(FarPtr p, std::size_t n) {
    auto span = machine_->memory().span(p.linear(), n);
    return Bytes(span.begin(), span.end());
}

Bytes TestPc::load(const std::string& name, FarPtr into, std::size_t n) {
    {
        machine::MachineScope scope(*machine_);
        load_packed(name, into);
    }
    return read(into, n);
}

int TestPc::run_load(const std::string& name, FarPtr into) {
    // Set before the run, because the entry below captures nothing and reads them from here.
    g_name = name;
    g_into = into;
    return machine::run_program(*machine_, [] { load_packed(g_name, g_into); });
}

} // namespace packed_test
