// globz-pak: packs, unpacks and inspects the demo's packed asset files.
#include "build_info.h"
#include "host/image/png_writer.h"
#include "host/image/staged_file.h"
#include "tools/pakfile/code_tree.h"
#include "tools/pakfile/picture.h"
#include "tools/pakfile/reader.h"
#include "tools/pakfile/writer.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "globz-pak";

// A failure that names what went wrong; it is printed and the exit code is 1.
struct Failure {
    std::string message;
};

// "cannot read X: No such file or directory", from the system's own reason.
Failure file_failure(const char* verb, const fs::path& path, int error) {
    return Failure{std::string("cannot ") + verb + " " + path.string() + ": " +
                   std::strerror(error)};
}

// Drops the result of fclose, which is fine after reading; write_file closes its file itself to
// see that result. unique_ptr doesn't call this for a null pointer, so a failed fopen needs no
// care.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// At most pakfile::kMaxFileBytes: more is no packed file, nor anything worth packing for the
// demo, and a device such as /dev/zero would never end.
std::vector<std::uint8_t> read_file(const fs::path& path) {
    File in(std::fopen(path.c_str(), "rb"));
    if (!in) throw file_failure("read", path, errno);
    // Opening a directory for reading can succeed and fail only at the first read, so it is named
    // as the reason here.
    if (fs::is_directory(path)) throw file_failure("read", path, EISDIR);
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 65536> chunk;
    std::size_t got = 0;
    // The test is <=, so a file of exactly the limit is read to its end and accepted. A longer one
    // stops the loop at most one chunk past the limit.
    while (bytes.size() <= pakfile::kMaxFileBytes &&
           (got = std::fread(chunk.data(), 1, chunk.size(), in.get())) > 0)
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart,
    // and without it a broken read would pass for a short file.
    if (std::ferror(in.get())) throw file_failure("read", path, errno);
    if (bytes.size() > pakfile::kMaxFileBytes)
        throw Failure{path.string() + ": longer than " + std::to_string(pakfile::kMaxFileBytes) +
                      " bytes, more than any packed file of the demo's can hold; globz-pak reads "
                      "no further"};
    return bytes;
}

// Whole or not at all: a hidden file beside it, renamed once written.
void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // Failure is not a std::runtime_error, so those thrown in this block pass the handler below
    // unchanged. The handler turns the runtime errors of the staging into a Failure, the type main
    // reports.
    try {
        host::StagedFile staged(path);
        File out(std::fopen(staged.path().c_str(), "wb"));
        // The message names the file the user asked for, not the staged one.
        if (!out) throw file_failure("write", path, errno);
        if (std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size())
            throw file_failure("write", path, errno);
        // Taken out of its owner so that it isn't closed twice. Buffered bytes may reach the disk
        // only in fclose, so a full disk can show up here, and commit has to wait until it has
        // succeeded.
        std::FILE* f = out.release();
        if (std::fclose(f) != 0) throw file_failure("write", path, errno);
        staged.commit();
    } catch (const std::runtime_error& e) {
        throw Failure{e.what()};
    }
}

// Adds the path to what the decoder reports, since pakfile::Error is raised from bytes alone and
// doesn't know the file.
pakfile::Unpacked unpack_file(const fs::path& path) {
    std::vector<std::uint8_t> file = read_file(path);
    try {
        return pakfile::unpack(file);
    } catch (const pakfile::Error& e) {
        throw Failure{path.string() + ": " + e.what()};
    }
}

// Whatever is not Delta reads as plain.
const char* mode_name(pakfile::Mode mode) {
    return mode == pakfile::Mode::Delta ? "delta" : "plain";
}

// The mode is one of the words set by the flags in main; any word other than plain or delta tries
// both. The output is not touched until the packing has succeeded, so an input that can't be
// packed leaves an existing file alone.
void pack_command(const std::string& mode, const fs::path& in, const fs::path& out) {
    std::vector<std::uint8_t> data = read_file(in);
    pakfile::Packed packed;
    try {
        if (mode == "plain")
            packed = {pakfile::Mode::Plain, pakfile::pack(data, pakfile::Mode::Plain)};
        else if (mode == "delta")
            packed = {pakfile::Mode::Delta, pakfile::pack(data, pakfile::Mode::Delta)};
        else
            packed = pakfile::pack_smallest(data);
    } catch (const pakfile::Error& e) {
        throw Failure{in.string() + ": " + e.what()};
    }
    write_file(out, packed.file);
    std::cout << out.string() << ": " << data.size() << " bytes packed into " << packed.file.size()
              << " (" << mode_name(packed.mode) << ")\n";
    // Only a warning: the file is already written and the exit code stays 0. It goes to stderr,
    // apart from the result line on stdout.
    if (data.size() > pakfile::kDemoBufferBytes)
        std::cerr << kName << ": warning: " << out.string() << " holds " << data.size()
                  << " bytes, more than the demo's buffers of " << pakfile::kDemoBufferBytes
                  << " bytes take\n";
}

// The input is fully decoded before the output is opened, so both may be the same path.
void unpack_command(const fs::path& in, const fs::path& out) {
    pakfile::Unpacked unpacked = unpack_file(in);
    write_file(out, unpacked.data);
    std::cout << out.string() << ": " << unpacked.data.size() << " bytes\n";
}

// The code table is rebuilt from the weights in the file, and an empty code marks a byte value
// that is not in use. One pass gathers the totals for the summary, a second prints the table below
// it.
void info_command(const fs::path& path) {
    pakfile::Unpacked u = unpack_file(path);
    pakfile::Codes codes = pakfile::codes_of(pakfile::build_code_tree(u.weights));
    // A shortest of 0 means none seen yet. It can't be mistaken for a real length, because empty
    // codes are skipped before the comparison. With no codes at all, both lengths print as 0.
    std::size_t in_use = 0, shortest = 0, longest = 0;
    std::int64_t total = 0;
    for (int s = 0; s < 256; ++s) {
        if (codes[s].empty()) continue;
        ++in_use;
        total += u.weights[s];
        shortest = shortest == 0 ? codes[s].size() : std::min(shortest, codes[s].size());
        longest = std::max(longest, codes[s].size());
    }
    std::printf("%s\n", path.string().c_str());
    std::printf("mode:           %s (field %04Xh)\n", mode_name(u.mode()), u.mode_field);
    std::printf("weights in use: %zu byte values, total %lld\n", in_use,
                static_cast<long long>(total));
    std::printf("code lengths:   %zu to %zu bits\n", shortest, longest);
    std::printf("stream:         %zu bytes\n", u.stream_bytes);
    std::printf("decoded:        %zu bytes", u.data.size());
    if (u.dropped_bits == 1) std::printf(" (the last bit completes no code)");
    if (u.dropped_bits > 1) std::printf(" (the last %zu bits complete no code)", u.dropped_bits);
    std::printf("\n\nvalue  weight      length  code\n");
    for (int s = 0; s < 256; ++s) {
        if (codes[s].empty()) continue;
        std::printf("%02Xh    %-10d  %-6zu  %s\n", s, u.weights[s], codes[s].size(),
                    codes[s].c_str());
    }
}

// Decodes the file, reads it as a picture and enlarges it by repeating pixels, with no blending.
// The scale must be at least 1, since it is a divisor below; the option's range check in main sees
// to that.
void png_command(const fs::path& in, const fs::path& out, int scale, bool monitor) {
    pakfile::Unpacked u = unpack_file(in);
    pakfile::Picture picture;
    try {
        picture = pakfile::picture_from(u.data);
    } catch (const pakfile::Error& e) {
        throw Failure{in.string() + ": " + e.what()};
    }
    machine::Image image;
    // The 4:3 monitor shows the pixels of the 320 x 200 mode 6/5 as tall as they are wide.
    int row_height = monitor ? 6 : 5;
    // Row heights are counted in fifths, so 5 leaves the picture as it is. The division comes last
    // and leaves no remainder: at scale 2 for the monitor, 316 pixels by 200 * 2 * 6 / 5 = 480.
    image.resize(pakfile::kPictureWidth * scale, pakfile::kPictureHeight * scale * row_height / 5);
    // Goes over the output and looks up the source of each pixel, so no gaps can appear. At scale
    // 1 for the monitor, output rows 0 to 6 show source rows 0, 0, 1, 2, 3, 4 and 5: one row in
    // five is doubled. The last, 239, gives 1195 / 6 = 199, still inside the picture.
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Indices past the picture's own palette show black, as they do in the demo.
            int index = picture.at(x / scale, y * 5 / (scale * row_height));
            for (int c = 0; c < 3; ++c)
                image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3 + c] =
                    index < pakfile::kPictureColours ? picture.palette[index * 3 + c] : 0;
        }
    }
    try {
        host::write_png(out, image);
    } catch (const std::runtime_error& e) {
        throw Failure{e.what()};
    }
}

} // namespace

// Describes the commands to CLI11, rewrites the help words, parses, and only then touches files.
// The exit code is 0 on success and for help or version, 1 when a command fails and 2 when the
// command line is wrong.
int main(int argc, char** argv) {
    CLI::App app{"Packs, unpacks and inspects the globz demo's packed asset files.", kName};
    app.set_version_flag("--version", std::string(kName) + " " + build_info::kVersion +
                                          "\ncommit " + build_info::kCommit + ", " +
                                          build_info::kBuildType + " build");
    // Names are short here: a narrow first column keeps every line within 80 columns.
    constexpr std::size_t kNameColumn = 16;
    app.get_formatter()->column_width(kNameColumn);
    app.get_formatter()->label("REQUIRED", "");
    app.footer(
        "A command's options: \"globz-pak help COMMAND\" or \"globz-pak COMMAND --help\".\n");

    // Shared by the commands and filled during the parse. The options and callbacks keep
    // references to these, so they have to outlive app.parse. The default is the word that makes
    // pack_command try both modes.
    std::string mode = "smallest";
    std::string in, out;
    int scale = 1;

    CLI::App* pack =
        app.add_subcommand("pack", "Pack a file (the smaller of plain and delta unless told)");
    auto* plain = pack->add_flag_callback(
        "--plain", [&] { mode = "plain"; }, "Store the bytes as they are");
    auto* delta = pack->add_flag_callback(
        "--delta", [&] { mode = "delta"; }, "Store the differences between neighbouring bytes");
    auto* smallest = pack->add_flag_callback(
        "--smallest", [&] { mode = "smallest"; }, "Try both, keep the smaller file (the default)");
    // Two calls cover the three pairs, as an exclusion in CLI11 works in both directions.
    plain->excludes(delta, smallest);
    delta->excludes(smallest);
    pack->add_option("IN", in, "File to pack")->required()->type_name("");
    pack->add_option("OUT", out, "Packed file to write")->required()->type_name("");

    CLI::App* unpack = app.add_subcommand("unpack", "Decode a packed file, fill bits included");
    unpack->add_option("IN", in, "Packed file")->required()->type_name("");
    unpack->add_option("OUT", out, "Decoded file to write")->required()->type_name("");

    CLI::App* info =
        app.add_subcommand("info", "Mode, weights, code lengths and sizes of a packed file");
    info->add_option("FILE", in, "Packed file")->required()->type_name("");

    CLI::App* png =
        app.add_subcommand("png", "Write a packed picture (palette and 158 x 200 pixels) as PNG");
    png->add_option("FILE", in, "Packed picture")->required()->type_name("");
    png->add_option("OUT", out, "PNG file to write")->required()->type_name("");
    // The range keeps png_command from dividing by zero and bounds the image at 2528 pixels
    // across. Its description is blanked to keep it out of the help text.
    png->add_option("--scale", scale, "Whole-number enlargement, 1 to 16")
        ->type_name("N")
        ->check(CLI::Range(1, 16).description(""));
    bool monitor = false;
    png->add_flag("--monitor", monitor, "Rows 6/5 as tall, as a 4:3 monitor shows the demo");

    for (CLI::App* command : {pack, unpack, info, png}) {
        command->get_formatter()->label("REQUIRED", "");
        command->get_formatter()->column_width(kNameColumn);
    }

    // "help" and "help COMMAND" are --help and "COMMAND --help".
    std::vector<std::string> args(argv + 1, argv + argc);
    // At most one word after "help" is kept: "help pack more" becomes "pack --help", and "help"
    // alone becomes "--help".
    if (!args.empty() && args[0] == "help") {
        args.erase(args.begin());
        args.resize(std::min<std::size_t>(args.size(), 1));
        const std::vector<std::string> commands{"pack", "unpack", "info", "png"};
        // Checked by hand because the word comes from the rewriting above. An option is refused
        // here too: "help --scale" ends with exit code 2.
        if (!args.empty() &&
            std::find(commands.begin(), commands.end(), args[0]) == commands.end()) {
            std::cerr << kName << ": no command " << args[0]
                      << "; the commands are pack, unpack, info and png\n";
            return 2;
        }
        args.push_back("--help");
    }
    std::reverse(args.begin(), args.end()); // CLI11 takes them last first

    try {
        app.parse(args);
        // CLI11 accepts a line without a command unless told otherwise. Throwing its own error
        // type sends this case through the handler for all other bad command lines.
        if (app.get_subcommands().empty())
            throw CLI::ParseError("a command is needed: pack, unpack, info or png", 2);
    } catch (const CLI::CallForHelp& e) {
        // Help and version requests are kinds of ParseError in CLI11, so their handlers must stand
        // before the general one, or asking for help would count as a mistake.
        return app.exit(e);
    } catch (const CLI::CallForVersion&) {
        std::cout << app.version() << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        // Keeps the first line of the message only, so that the hint about --help stays on the
        // same line.
        if (auto nl = what.find('\n'); nl != std::string::npos) what.resize(nl);
        std::cerr << kName << ": " << what << " (see --help)\n";
        return 2;
    }

    try {
        // A command converts to true when it was given on the command line. Failure is the type
        // the commands use to report what went wrong, and its message already holds the path.
        if (*pack) pack_command(mode, in, out);
        if (*unpack) unpack_command(in, out);
        if (*info) info_command(in);
        if (*png) png_command(in, out, scale, monitor);
    } catch (const Failure& f) {
        std::cerr << kName << ": " << f.message << "\n";
        return 1;
    }
    return 0;
}
