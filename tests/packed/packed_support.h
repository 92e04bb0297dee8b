#pragma once
// Packed files made by hand, and loads of them on an emulated PC.
#include "machine/machine.h"
#include "tests/support/test_files.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace packed_test {

using Bytes = std::vector<std::uint8_t>;

// Header with the two mode bytes, the weights given (others 0), the reserved entry, the stream.
Bytes packed_file(std::uint8_t mode_low, std::uint8_t mode_high,
                  const std::map<int, std::int32_t>& weights, const Bytes& stream);
Bytes text_bytes(std::string_view text);

// A machine whose DOS current directory is a scratch directory.
class TestPc {
  public:
    static constexpr std::uint8_t kUntouched = 0xEE;

    explicit TestPc(machine::MachineConfig config = {});
    machine::Machine& machine() { return *machine_; }
    const std::filesystem::path& dir() const { return dir_.path(); }
    void put(const std::string& name, const Bytes& bytes);

    // A heap block of `bytes` filled with kUntouched; the pointer goes to the block + `skip`.
    FarPtr block(std::uint16_t bytes, std::uint16_t skip = 0);
    Bytes read(FarPtr p, std::size_t n);

    // load_packed(name, into); the bytes of the block from `into` on, for `n` bytes.
    Bytes load(const std::string& name, FarPtr into, std::size_t n);
    // load_packed run as a program: its exit code; the console it wrote is in console().
    int run_load(const std::string& name, FarPtr into);
    const std::string& console() const { return console_; }

  private:
    test_support::ScratchDir dir_;
    std::unique_ptr<machine::Machine> machine_;
    std::string console_;
};

} // namespace packed_test
