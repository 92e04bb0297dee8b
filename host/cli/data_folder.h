#pragma once
// Which host folder becomes the DOS current directory when --dir does not say: globz plays from
// any folder once installed, and from the build tree without being told where the data is.
#include <filesystem>
#include <string_view>

namespace host {

// True when the folder holds at least one of the demo's asset files.
bool holds_asset_files(const std::filesystem::path& folder);

// The working directory when it holds asset files; else the build tree's data folder beside the
// program; else the installed data folder, `data_from_bin` relative to the program's folder;
// else the working directory, where the program passes over its missing files as on DOS.
std::filesystem::path find_data_folder(const std::filesystem::path& working_dir,
                                       const std::filesystem::path& program_dir,
                                       std::string_view data_from_bin);

// The same for this process: its working directory and the folder of its executable.
std::filesystem::path find_data_folder();

} // namespace host
