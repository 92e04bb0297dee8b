#include "host/cli/data_folder.h"

#include <array>
#include <system_error>

#ifndef GLOBZ_DATA_FROM_BIN
#define GLOBZ_DATA_FROM_BIN "../share/globz"
#endif

namespace host {

bool holds_asset_files(const std::filesystem::path& folder) {
    static constexpr std::array kAssetFiles{"skull.pak", "zupip.pak", "flat1.pak", "flat2.pak"};
    std::error_code ec;
    for (const char* name : kAssetFiles)
        if (std::filesystem::is_regular_file(folder / name, ec)) return true;
    return false;
}

std::filesystem::path find_data_folder(const std::filesystem::path& working_dir,
                                       const std::filesystem::path& program_dir,
                                       std::string_view data_from_bin) {
    if (holds_asset_files(working_dir)) return working_dir;
    if (!program_dir.empty()) {
        for (const std::filesystem::path& candidate :
             {program_dir / "data", program_dir / std::filesystem::path(data_from_bin)}) {
            if (holds_asset_files(candidate)) return candidate.lexically_normal();
        }
    }
    return working_dir;
}

std::filesystem::path find_data_folder() {
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return find_data_folder(".", ec ? std::filesystem::path() : program.parent_path(),
                            GLOBZ_DATA_FROM_BIN);
}

} // namespace host
