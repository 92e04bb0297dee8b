#include "host/session/asset_check.h"

#include <algorithm>
#include <cctype>

namespace host {

namespace {

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::vector<std::string> missing_assets(const std::filesystem::path& dir) {
    std::vector<std::string> present;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        std::error_code file_ec;
        if (entry.is_regular_file(file_ec)) present.push_back(upper(entry.path().filename()));
    }
    std::vector<std::string> missing;
    for (const std::string& name : kAssetFiles)
        if (std::find(present.begin(), present.end(), upper(name)) == present.end())
            missing.push_back(name);
    return missing;
}

void report_missing_assets(const std::filesystem::path& dir, std::ostream& out) {
    std::vector<std::string> missing = missing_assets(dir);
    if (missing.empty()) return;
    std::string list = missing[0];
    for (std::size_t i = 1; i < missing.size(); ++i)
        list += (i + 1 == missing.size() ? " and " : ", ") + missing[i];
    std::error_code ec;
    std::filesystem::path shown = std::filesystem::absolute(dir, ec).lexically_normal();
    if (shown.filename().empty()) shown = shown.parent_path(); // "/a/b/" from "/a/b/."
    out << "globz: " << list << " not found in " << (ec ? dir : shown).string()
        << "; the demo runs without " << (missing.size() == 1 ? "it" : "them")
        << " (--dir names the folder that holds the asset files)" << std::endl;
}

} // namespace host
