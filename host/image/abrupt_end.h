#pragma once
#include <filesystem>
#include <sys/types.h>

namespace host {

// What must not outlive a process that a signal ends at once (SIGQUIT, a second Ctrl+C): the
// hidden files of captures being written and the helpers writing them. A signal handler calls
// clean_up_at_once(), which only kills, reaps and unlinks (all async-signal-safe), so that a
// capture is either complete under its name or absent.
class AbruptEnd {
  public:
    // A slot number for forget_file(), or -1 when every slot is taken (the file is then only
    // removed by its owner, as before).
    static int track_file(const std::filesystem::path& path);
    static void forget_file(int slot);
    static void track_child(pid_t pid);
    static void forget_child(pid_t pid);
    // Also run then (async-signal-safe), e.g. to give the terminal back as it was; nullptr
    // for none.
    static void set_restore(void (*restore)());
    static void clean_up_at_once();
};

} // namespace host
