// globz-pak as a person meets it: help, version, and what it says when a file is wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <sys/wait.h>

namespace {

struct Result {
    int exit_code = -1;
    std::string output; // standard output and error together
};

Result pak(const std::string& args) {
    std::string command = std::string(GLOBZ_BINARY_DIR) + "/tools/globz-pak " + args + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    Result r;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) r.output += buffer;
    int status = pclose(pipe.release());
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace

TEST(PakCommand, SaysWhatWentWrongInOneLine) {
    struct Case {
        const char* args;
        int exit_code;
        const char* output; // the whole output, or its start when it ends in "..."
    };
    const Case cases[] = {
        {"info /no/such.pak", 1,
         "globz-pak: cannot read /no/such.pak: No such file or directory\n"},
        {"unpack /tmp out.bin", 1, "globz-pak: cannot read /tmp: Is a directory\n"},
        {"pack /no/such.bin out.pak", 1,
         "globz-pak: cannot read /no/such.bin: No such file or directory\n"},
        {"", 2, "globz-pak: a command is needed: pack, unpack, info or png (see --help)\n"},
        {"help bogus", 2,
         "globz-pak: no command bogus; the commands are pack, unpack, info and png\n"},
        {"info", 2, "globz-pak: FILE is required (see --help)\n"},
        {"--version", 0, "globz-pak 0.1.0\ncommit ..."},
        {"help", 0, "Packs, unpacks and inspects ..."},
        {"help png", 0, "Write a packed picture ..."},
        {"png --help", 0, "Write a packed picture ..."},
    };
    for (const Case& c : cases) {
        Result r = pak(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
        std::string expected = c.output;
        if (expected.ends_with("...")) {
            expected.resize(expected.size() - 3);
            EXPECT_TRUE(r.output.starts_with(expected)) << c.args << ": " << r.output;
        } else {
            EXPECT_EQ(r.output, expected) << c.args;
        }
    }
}

TEST(PakCommand, HelpFitsEightyColumns) {
    for (const char* command : {"", "pack", "unpack", "info", "png"}) {
        Result r = pak(std::string(command) + " --help");
        EXPECT_EQ(r.exit_code, 0) << command;
        std::size_t start = 0;
        for (std::size_t end; (end = r.output.find('\n', start)) != std::string::npos;
             start = end + 1)
            EXPECT_LE(end - start, 80u) << command << ": " << r.output.substr(start, end - start);
    }
}
