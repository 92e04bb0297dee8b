#pragma once
#include <cstdint>

// A real-mode address. Offset arithmetic wraps inside the segment's 64 KiB window.
struct FarPtr {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;

    constexpr std::uint32_t linear() const { return std::uint32_t{segment} * 16u + offset; }
    constexpr FarPtr operator+(std::uint16_t n) const {
        return {segment, static_cast<std::uint16_t>(offset + n)};
    }
    constexpr bool is_null() const { return segment == 0 && offset == 0; }
    friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

// Where in the program a run-time error arose: the caller's file and line. As a default
// argument, `CodeSite where = {}` is filled in by the compiler at each call site (clang 14 has
// no std::source_location; g++ fills builtins inside a braced initialiser where it is
// written, so they are the constructor's own defaults).
struct CodeSite {
    constexpr CodeSite(const char* file_name = __builtin_FILE(),
                       unsigned line_number = __builtin_LINE())
        : file(file_name), line(line_number) {}
    const char* file;
    unsigned line;
};
#define GLOBZ_CALLER_SITE                                                                          \
    CodeSite {}
