// libFuzzer target: load_packed on any file must end normally or with run-time error 100 or
// 203, and must write nothing outside the destination's heap block.
#include "machine/machine.h"
#include "machine/pc.h"
#include "packed/packed.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr std::uint16_t kDestination = 4000;
constexpr std::uint16_t kGuard = 64;
constexpr std::uint8_t kPattern = 0x5A;

std::filesystem::path scratch_dir() {
    std::string templ = (std::filesystem::temp_directory_path() / "globz-fuzz-XXXXXX").string();
    if (!mkdtemp(templ.data())) std::abort();
    std::filesystem::path dir = templ;
    static std::filesystem::path removed_at_exit = dir;
    std::atexit([] { std::filesystem::remove_all(removed_at_exit); });
    return dir;
}

void fill(FarPtr p, std::uint16_t n) {
    auto span = block_write(p, n);
    std::fill(span.begin(), span.end(), kPattern);
}

bool intact(FarPtr p, std::uint16_t n) {
    auto span = block_read(p, n);
    return std::all_of(span.begin(), span.end(), [](std::uint8_t b) { return b == kPattern; });
}

void load_between_guards() {
    clear_packed_data();
    FarPtr before = heap_alloc(kGuard);
    FarPtr destination = heap_alloc(kDestination);
    FarPtr after = heap_alloc(kGuard);
    fill(before, kGuard);
    fill(after, kGuard);
    load_packed("fuzz.pak", destination);
    if (!intact(before, kGuard) || !intact(after, kGuard)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path dir = scratch_dir();
    {
        std::ofstream out(dir / "fuzz.pak", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    machine::MachineConfig config;
    config.dos_directory = dir;
    config.sound_card.present = false;
    machine::Machine m(config);
    int code = machine::run_program(m, load_between_guards);
    if (code != 0 && code != 100 && code != 203) std::abort();
    if (m.dos().files().open_count() != 0) std::abort();
    return 0;
}
