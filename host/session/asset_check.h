#pragma once
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace host {

// The asset files the demo loads from its current directory; without them it still runs
// (as on a PC), with blank pictures and silence for music.
inline const std::vector<std::string> kAssetFiles = {"skull.pak", "zupip.pak", "flat1.pak",
                                                     "flat2.pak"};

// The longest file the program may open (the longest packed file any of its buffers can take,
// as globz-pak has it): a longer one is refused unread, so that nothing reads on without end.
std::uint64_t max_asset_bytes();

// Those that DOS would not find in `dir` (names match in any case, as DOS does).
std::vector<std::string> missing_assets(const std::filesystem::path& dir);

// One line on `out` naming what is missing and where, suggesting --dir, and one for each file
// that the program will not load (not a plain file, unreadable, too long, refused by its
// header), with why; nothing when all are there. Short files are left to program_failure().
void report_asset_problems(const std::filesystem::path& dir, std::ostream& out);

// The one line for a program that ended with a run-time error ("" for exit code 0), naming
// the short asset file behind an error 100.
std::string program_failure(int exit_code, const std::filesystem::path& dir);

} // namespace host
