#include "host/session/asset_check.h"

#include "host/session/printable.h"
#include "tools/pakfile/pakfile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

namespace host {

namespace {

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The folder as a line may show it.
std::string shown_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::path shown = std::filesystem::absolute(dir, ec).lexically_normal();
    if (shown.filename().empty()) shown = shown.parent_path(); // "/a/b/" from "/a/b/."
    return printable((ec ? dir : shown).string(), 1000);
}

// The entry DOS opens for `name`: the first whose name matches in any case.
std::optional<std::filesystem::path> find_entry(const std::filesystem::path& dir,
                                                const std::string& name) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (upper(entry.path().filename()) == upper(name)) return entry.path();
    return std::nullopt;
}

enum class Kind { Fine, Missing, NotPlain, Unreadable, TooLong, Refused, Short };

struct Finding {
    Kind kind = Kind::Fine;
    std::string why;
};

std::string type_of(const std::filesystem::file_status& status) {
    using std::filesystem::file_type;
    switch (status.type()) {
    case file_type::directory:
        return "a directory";
    case file_type::fifo:
        return "a FIFO";
    case file_type::character:
    case file_type::block:
        return "a device";
    case file_type::socket:
        return "a socket";
    default:
        return "not a plain file";
    }
}

// Reads at most the header: nothing here reads more than 6 bytes of any file.
Finding examine(const std::filesystem::path& dir, const std::string& name) {
    auto found = find_entry(dir, name);
    if (!found) return {Kind::Missing, ""};
    std::error_code ec;
    auto status = std::filesystem::status(*found, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return {Kind::Unreadable, "cannot be read (" + ec.message() + ")"};
    if (!std::filesystem::is_regular_file(status)) {
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(*found, ec)))
            return {Kind::NotPlain,
                    "is a link to " +
                        (std::filesystem::exists(status) ? type_of(status) : "nothing")};
        return {Kind::NotPlain, "is " + type_of(status)};
    }
    std::uintmax_t size = std::filesystem::file_size(*found, ec);
    if (size > max_asset_bytes())
        return {Kind::TooLong, "is " + std::to_string(size) + " bytes long, more than the " +
                                   std::to_string(max_asset_bytes()) +
                                   " of the longest packed file the demo can use"};
    std::ifstream in(*found, std::ios::binary);
    if (!in)
        return {Kind::Unreadable, std::string("cannot be read (") + std::strerror(errno) + ")"};
    std::array<char, pakfile::kHeaderBytes> header{};
    in.read(header.data(), header.size());
    if (static_cast<std::size_t>(in.gcount()) < header.size())
        return {Kind::Short, "is " + std::to_string(size) + " bytes long, shorter than the " +
                                 std::to_string(pakfile::kHeaderBytes) + "-byte header"};
    if (!std::equal(pakfile::kMagic.begin(), pakfile::kMagic.end(), header.begin(),
                    [](std::uint8_t m, char c) { return m == static_cast<std::uint8_t>(c); }))
        return {Kind::Refused, "is refused by the program: it does not begin with PKHF"};
    auto mode = static_cast<std::uint8_t>(header[4]);
    if (mode > 1)
        return {Kind::Refused, "is refused by the program: its mode byte is " +
                                   std::to_string(mode) + ", where 0 and 1 are the packed modes"};
    if (size < pakfile::kStreamOffset)
        return {Kind::Short, "is " + std::to_string(size) + " bytes long, shorter than the " +
                                 std::to_string(pakfile::kStreamOffset) +
                                 " bytes of a packed file's header and table"};
    return {};
}

} // namespace

std::uint64_t max_asset_bytes() {
    return pakfile::kMaxFileBytes;
}

std::vector<std::string> missing_assets(const std::filesystem::path& dir) {
    std::vector<std::string> missing;
    for (const std::string& name : kAssetFiles)
        if (examine(dir, name).kind == Kind::Missing) missing.push_back(name);
    return missing;
}

void report_asset_problems(const std::filesystem::path& dir, std::ostream& out) {
    std::vector<std::string> missing;
    std::vector<std::string> others;
    for (const std::string& name : kAssetFiles) {
        Finding f = examine(dir, name);
        if (f.kind == Kind::Missing) missing.push_back(name);
        if (f.kind == Kind::NotPlain || f.kind == Kind::Unreadable || f.kind == Kind::TooLong ||
            f.kind == Kind::Refused)
            others.push_back("globz: " + name + " in " + shown_dir(dir) + " " + f.why +
                             "; the demo runs without it");
    }
    if (!missing.empty()) {
        std::string list = missing[0];
        for (std::size_t i = 1; i < missing.size(); ++i)
            list += (i + 1 == missing.size() ? " and " : ", ") + missing[i];
        out << "globz: " << list << " not found in " << shown_dir(dir) << "; the demo runs without "
            << (missing.size() == 1 ? "it" : "them")
            << " (--dir names the folder that holds the asset files)" << std::endl;
    }
    for (const std::string& line : others) out << line << std::endl;
}

std::string program_failure(int exit_code, const std::filesystem::path& dir) {
    switch (exit_code) {
    case 0:
        return "";
    case 203:
        return "the program ran out of memory (run-time error 203); --memory gives it more";
    case 100: {
        std::string text = "the program read past the end of a file (run-time error 100)";
        for (const std::string& name : kAssetFiles) {
            Finding f = examine(dir, name);
            if (f.kind == Kind::Short) return text + ": " + name + " " + f.why;
        }
        return text;
    }
    default: {
        std::string text = "the program ended with run-time error " + std::to_string(exit_code);
        const char* dos = exit_code == 2   ? "file not found"
                          : exit_code == 3 ? "path not found"
                          : exit_code == 4 ? "too many open files"
                          : exit_code == 5 ? "access denied"
                          : exit_code == 6 ? "invalid handle"
                                           : nullptr;
        return dos ? text + " (DOS: " + dos + ")" : text;
    }
    }
}

} // namespace host
