#include "machine/dos_files.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace machine {

namespace {

constexpr std::uint16_t kFirstHandle = 5; // 0 to 4 are the standard devices
constexpr std::size_t kMaxOpen = 15;

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

} // namespace

DosFiles::DosFiles(std::filesystem::path directory, std::uint64_t max_bytes)
    : directory_(std::move(directory)), max_bytes_(max_bytes) {}

std::uint16_t DosFiles::take_injected(Operation op) {
    auto it = injected_.find(op);
    if (it == injected_.end()) return 0;
    std::uint16_t error = it->second;
    injected_.erase(it);
    return error;
}

void DosFiles::inject_error(Operation op, std::uint16_t error) {
    injected_[op] = error;
}

DosFiles::Result DosFiles::open(std::string_view name, Access access) {
    if (std::uint16_t e = take_injected(Operation::Open)) return {0, e};
    // Only names in the mounted directory itself: nothing may reach outside it.
    if (name.empty() || name.find_first_of("/\\:") != std::string_view::npos || name == "." ||
        name == "..")
        return {0, kPathNotFound};
    if (open_.size() >= kMaxOpen) return {0, kTooManyOpenFiles};

    std::error_code ec;
    std::filesystem::path found;
    for (const auto& entry : std::filesystem::directory_iterator(directory_, ec)) {
        if (same_name_ignoring_case(entry.path().filename().string(), name)) {
            found = entry.path();
            break;
        }
    }
    if (found.empty() || !std::filesystem::is_regular_file(found, ec)) return {0, kFileNotFound};
    auto perms = std::filesystem::status(found, ec).permissions();
    bool writable = (perms & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
    if (access != Access::Read && !writable) return {0, kAccessDenied};
    if (max_bytes_ != 0 && std::filesystem::file_size(found, ec) > max_bytes_)
        return {0, kAccessDenied};

    std::ifstream file(found, std::ios::binary);
    if (!file) return {0, kAccessDenied};
    std::uint16_t handle = kFirstHandle;
    while (open_.contains(handle)) ++handle;
    open_.emplace(handle, std::move(file));
    return {handle, 0};
}

DosFiles::Result DosFiles::read(std::uint16_t handle, std::span<std::uint8_t> buffer) {
    auto it = open_.find(handle);
    if (it == open_.end()) return {0, kInvalidHandle};
    if (std::uint16_t e = take_injected(Operation::Read)) return {0, e};
    it->second.read(reinterpret_cast<char*>(buffer.data()),
                    static_cast<std::streamsize>(buffer.size()));
    auto got = static_cast<std::uint16_t>(it->second.gcount());
    it->second.clear();
    return {got, 0};
}

std::uint16_t DosFiles::close(std::uint16_t handle) {
    auto it = open_.find(handle);
    if (it == open_.end()) return kInvalidHandle;
    open_.erase(it);
    return take_injected(Operation::Close);
}

} // namespace machine
