#include "host/image/png_writer.h"
#include "host/image/staged_file.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/mount.h>

namespace {

std::size_t entries(const std::filesystem::path& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                  std::filesystem::directory_iterator()));
}

std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(StagedFile, HiddenBesideTheTargetUntilCommittedAndGoneOtherwise) {
    test_support::ScratchDir dir;
    auto target = dir.path() / "demo.mp4";
    std::ofstream(target) << "old";
    std::filesystem::path hidden;
    {
        host::StagedFile file(target);
        hidden = file.path();
        EXPECT_FALSE(file.direct());
        EXPECT_EQ(hidden.parent_path(), dir.path());
        EXPECT_TRUE(hidden.filename().string().starts_with("."));
        EXPECT_EQ(hidden.extension(), ".mp4");
        EXPECT_TRUE(std::filesystem::exists(hidden));
        std::ofstream(file.path()) << "half";
    }
    EXPECT_FALSE(std::filesystem::exists(hidden));
    EXPECT_EQ(text_of(target), "old") << "as it was";
    namespace fs = std::filesystem;
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    {
        host::StagedFile file(target);
        std::ofstream(file.path()) << "video";
        file.commit();
    }
    EXPECT_EQ(text_of(target), "video");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << "as the file it replaced";
    EXPECT_EQ(entries(dir.path()), 1u);
    EXPECT_THROW(host::StagedFile(dir.path() / "no" / "such.mp4"), std::runtime_error);
    EXPECT_THROW(host::StagedFile{dir.path()}, std::runtime_error) << "a folder";
}

TEST(StagedFile, ADeviceIsWrittenDirectlyAndNeverReplaced) {
    for (const char* device : {"/dev/null", "/dev/full"}) {
        SCOPED_TRACE(device);
        {
            host::StagedFile file(device);
            EXPECT_TRUE(file.direct());
            EXPECT_EQ(file.path(), device);
            file.commit();
        }
        { host::StagedFile abandoned(device); }
        EXPECT_TRUE(std::filesystem::is_character_file(device));
    }
}

TEST(StagedFile, ThroughALinkTheFileItNamesIsReplaced) {
    test_support::ScratchDir dir;
    std::ofstream(dir.path() / "real.txt") << "old";
    std::filesystem::create_symlink("real.txt", dir.path() / "link.txt");
    host::StagedFile file(dir.path() / "link.txt");
    std::ofstream(file.path()) << "new";
    file.commit();
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.txt"));
    EXPECT_EQ(text_of(dir.path() / "real.txt"), "new");
}

TEST(PngWriter, AFailedWriteLeavesNothingAndSaysWhy) {
    machine::Image image;
    image.resize(320, 200);
    try {
        host::write_png("/dev/full", image);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/dev/full: No space left on device"),
                  std::string::npos)
            << e.what();
    }
    test_support::ScratchDir dir;
    host::write_png(dir.path() / "a.png", image);
    EXPECT_EQ(entries(dir.path()), 1u) << "only the finished file";
}

// A name as long as a file's may be: the hidden one beside it still fits.
TEST(StagedFile, ANameOf255BytesIsCaptured) {
    test_support::ScratchDir dir;
    for (std::size_t length : {241u, 250u, 255u}) {
        SCOPED_TRACE(length);
        auto target = dir.path() / (std::string(length - 4, 'n') + ".wav");
        host::StagedFile file(target);
        EXPECT_LE(file.path().filename().string().size(), 255u);
        EXPECT_EQ(file.path().extension(), ".wav");
        std::ofstream(file.path()) << "sound";
        file.commit();
        EXPECT_EQ(text_of(target), "sound");
    }
    EXPECT_EQ(entries(dir.path()), 3u);
}

// Written in place, a failure half-way would lose the old file: it is refused instead, and
// stays as it was.
TEST(StagedFile, AFileInAFolderThatTakesNoNewFileIsRefusedNotOverwritten) {
    test_support::ScratchDir dir;
    auto disk = dir.path() / "disk";
    std::filesystem::create_directory(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here; CI runs as root and can";
    std::ofstream(disk / "t.txt") << "old";
    ASSERT_EQ(mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    try {
        host::StagedFile file(disk / "t.txt");
        ADD_FAILURE() << "written at " << file.path();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("takes no new file"), std::string::npos) << e.what();
    }
    EXPECT_EQ(text_of(disk / "t.txt"), "old");
    umount(disk.c_str());
}
