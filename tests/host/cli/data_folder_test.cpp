#include "host/cli/data_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A scratch tree: work/ (the working directory), build/ (a program's folder with data/),
// prefix/bin and prefix/share/globz (an installation).
class DataFolder : public testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("globz_data_folder_" + std::to_string(getpid()));
        fs::remove_all(root_);
        for (const char* dir : {"work", "build/data", "prefix/bin", "prefix/share/globz"})
            fs::create_directories(root_ / dir);
    }
    void TearDown() override { fs::remove_all(root_); }
    void put_asset(const char* dir, const char* name = "skull.pak") {
        std::ofstream(root_ / dir / name) << "x";
    }
    fs::path find(const char* program_dir) {
        return host::find_data_folder(root_ / "work", root_ / program_dir, "../share/globz");
    }
    fs::path root_;
};

TEST_F(DataFolder, TheWorkingDirectoryWinsWhenItHoldsAnAssetFile) {
    put_asset("work", "flat2.pak");
    put_asset("build/data");
    put_asset("prefix/share/globz");
    EXPECT_EQ(find("build"), root_ / "work");
    EXPECT_EQ(find("prefix/bin"), root_ / "work");
}

TEST_F(DataFolder, ElseTheBuildTreeOrTheInstalledFolderBesideTheProgram) {
    put_asset("build/data");
    put_asset("prefix/share/globz");
    EXPECT_EQ(find("build"), root_ / "build/data");
    EXPECT_EQ(find("prefix/bin"), root_ / "prefix/share/globz");
}

TEST_F(DataFolder, ElseTheWorkingDirectoryAsOnDos) {
    // A folder named like an asset file is no asset file.
    fs::create_directories(root_ / "prefix/share/globz/skull.pak");
    EXPECT_EQ(find("prefix/bin"), root_ / "work");
    EXPECT_EQ(host::find_data_folder(root_ / "work", {}, "../share/globz"), root_ / "work");
}

} // namespace
