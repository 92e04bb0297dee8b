/*
 * Checks that a default CodeSite carries its caller's file and line, and that address_of keeps
 * these apart while dropping the folder.
 */
#include "machine/machine.h"
#include "machine/pc.h"

#include <gtest/gtest.h>

#include <string>

TEST(RunTimeError, TheCallerNamesTheAddressNotTheLibrary) {
    // The CodeSite has to stay on the very next line.
    int first_line = __LINE__ + 1;
    CodeSite here;
    EXPECT_EQ(here.line, static_cast<unsigned>(first_line));
    EXPECT_NE(std::string(here.file).find("run_time_test.cpp"), std::string::npos);
    FarPtr a = machine::RunTime::address_of({"a/b/loader.cpp", 40});
    EXPECT_EQ(a, machine::RunTime::address_of({"loader.cpp", 40})) << "the folder does not count";
    EXPECT_NE(a, machine::RunTime::address_of({"loader.cpp", 41}));
    EXPECT_NE(a.segment, machine::RunTime::address_of({"startup.cpp", 40}).segment);
}
