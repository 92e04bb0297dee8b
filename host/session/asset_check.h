#pragma once
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace host {

// The asset files the demo loads from its current directory; without them it still runs
// (as on a PC), with blank pictures and a constant level for music.
inline const std::vector<std::string> kAssetFiles = {"skull.pak", "zupip.pak", "flat1.pak",
                                                     "flat2.pak"};

// Those that DOS would not find in `dir` (names match in any case, as DOS does).
std::vector<std::string> missing_assets(const std::filesystem::path& dir);

// One line on `out` naming what is missing and where, suggesting --dir; nothing when all are
// there.
void report_missing_assets(const std::filesystem::path& dir, std::ostream& out);

} // namespace host
