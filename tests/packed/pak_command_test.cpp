// The pak tool from the command line: what it refuses to read, and what it warns about.
#include "tests/support/command.h"
#include "tests/support/test_files.h"
#include "tools/pakfile/pakfile.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace test_support;

namespace {

void write_bytes(const std::filesystem::path& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7 % 251));
}

int lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST(PakCommand, ReadsNoMoreThanAPackedFileCanHold) {
    ScratchDir dir;
    write_bytes(dir.path() / "huge", pakfile::kMaxFileBytes + 1);
    const std::string pak = pak_program();
    const std::string huge = (dir.path() / "huge").string();
    const std::string out = (dir.path() / "out").string();
    const std::vector<std::vector<std::string>> commands = {
        {pak, "info", "/dev/zero"},
        {pak, "unpack", "/dev/zero", out},
        {pak, "png", "/dev/zero", out},
        {pak, "pack", "/dev/zero", out},
        {pak, "info", huge},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[1] + " " + command[2]);
        CommandResult r = run_command(command);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("longer than " + std::to_string(pakfile::kMaxFileBytes)),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST(PakCommand, PackWarnsWhenTheDemoCouldNotTakeItAll) {
    struct Case {
        std::size_t size;
        bool warned;
    };
    for (Case c :
         {Case{pakfile::kDemoBufferBytes, false}, Case{pakfile::kDemoBufferBytes + 1, true}}) {
        SCOPED_TRACE(c.size);
        ScratchDir dir;
        write_bytes(dir.path() / "in", c.size);
        CommandResult packed =
            run_command({pak_program(), "pack", dir.path() / "in", dir.path() / "p.pak"});
        EXPECT_EQ(packed.exit_code, 0) << packed.err;
        EXPECT_EQ(lines(packed.err), c.warned ? 1 : 0) << packed.err;
        EXPECT_EQ(packed.err.starts_with("globz-pak: warning: "), c.warned);
        CommandResult unpacked =
            run_command({pak_program(), "unpack", dir.path() / "p.pak", dir.path() / "back"});
        EXPECT_EQ(unpacked.exit_code, 0) << unpacked.err;
        // Written all the same; fill bits may decode to a byte or two more.
        EXPECT_GE(std::filesystem::file_size(dir.path() / "back"), c.size);
    }
}
