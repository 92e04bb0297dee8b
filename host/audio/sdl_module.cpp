#include "host/audio/sdl_module.h"

#include <dlfcn.h>

#include <string>
#include <system_error>

#ifndef GLOBZ_MODULE_FROM_BIN
#define GLOBZ_MODULE_FROM_BIN "../lib/globz"
#endif

namespace host {

namespace {

// dlerror() starts with the path when the file itself is at fault; the message names it once.
std::string reason_for(const std::string& path, const char* error) {
    std::string reason = error ? error : "unknown error";
    if (reason.starts_with(path + ": ")) reason.erase(0, path.size() + 2);
    return reason;
}

} // namespace

std::filesystem::path find_sdl_module(const std::filesystem::path& program_dir,
                                      std::string_view module_from_bin) {
    std::filesystem::path beside = program_dir / kSdlModuleName;
    std::error_code ec;
    if (std::filesystem::exists(beside, ec)) return beside;
    return (program_dir / std::filesystem::path(module_from_bin) / kSdlModuleName)
        .lexically_normal();
}

void* sdl_module_entry(const char* name) {
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        throw ModuleError("cannot find the program's folder (/proc/self/exe: " + ec.message() +
                          ")");
    std::string path = find_sdl_module(program.parent_path(), GLOBZ_MODULE_FROM_BIN).string();
    // Never closed: SDL's threads and the objects its code made may outlive any one caller. A
    // second call gets the same handle.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) throw ModuleError("cannot load " + path + ": " + reason_for(path, dlerror()));
    void* entry = dlsym(module, name);
    if (!entry) throw ModuleError("cannot load " + path + ": it has no entry " + name);
    return entry;
}

} // namespace host
