#pragma once
// SDL, and with it the libraries of the display and sound servers, is loaded only by the
// screens that open a window or play sound: the code that uses it is a module of its own,
// loaded on first use. A headless run, a recording or the timedemo never loads it.
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace host {

// The module could not be loaded or lacks an entry; what() names its path and the reason.
class ModuleError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kSdlModuleName = "globz-sdl.so";

// Where the module of the program in `program_dir` is: beside it when there (the build tree),
// else `module_from_bin` relative to it (an installation).
std::filesystem::path find_sdl_module(const std::filesystem::path& program_dir,
                                      std::string_view module_from_bin);

// The address of the module's entry `name`, the module found from the program's own file (never
// from the working directory or the environment) and loaded on the first call. Throws
// ModuleError.
void* sdl_module_entry(const char* name);

} // namespace host
