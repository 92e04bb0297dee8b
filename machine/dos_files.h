#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string_view>

namespace machine {

// DOS file handles over one host directory, mounted as the current directory.
class DosFiles {
  public:
    enum class Access : std::uint8_t { Read = 0, Write = 1, ReadWrite = 2 };
    enum class Operation { Open, Read, Close };
    struct Result {
        std::uint16_t value = 0; // handle, or bytes read
        std::uint16_t error = 0; // DOS error number, 0 on success
    };

    static constexpr std::uint16_t kFileNotFound = 2;
    static constexpr std::uint16_t kPathNotFound = 3;
    static constexpr std::uint16_t kTooManyOpenFiles = 4;
    static constexpr std::uint16_t kAccessDenied = 5;
    static constexpr std::uint16_t kInvalidHandle = 6;

    // A file longer than max_bytes (0: any) is refused at open with kAccessDenied.
    explicit DosFiles(std::filesystem::path directory, std::uint64_t max_bytes = 0);

    Result open(std::string_view name, Access access);
    Result read(std::uint16_t handle, std::span<std::uint8_t> buffer);
    std::uint16_t close(std::uint16_t handle);

    // For tests: the next call of that kind fails with the given DOS error.
    void inject_error(Operation op, std::uint16_t error);
    std::size_t open_count() const { return open_.size(); }

  private:
    std::uint16_t take_injected(Operation op);

    std::filesystem::path directory_;
    std::uint64_t max_bytes_ = 0;
    std::map<std::uint16_t, std::ifstream> open_;
    std::map<Operation, std::uint16_t> injected_;
};

} // namespace machine
