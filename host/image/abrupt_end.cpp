#include "host/image/abrupt_end.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace host {

namespace {

// A slot is written only while free or claimed, and read by the handler only once published.
enum : int { kFree = 0, kClaimed = 1, kPublished = 2 };

struct FileSlot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

std::array<FileSlot, 32> g_files;
std::array<std::atomic<pid_t>, 4> g_children{};
std::atomic<void (*)()> g_restore{nullptr};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
              "read from a signal handler");

} // namespace

int AbruptEnd::track_file(const std::filesystem::path& path) {
    std::error_code ec;
    std::string absolute = std::filesystem::absolute(path, ec).string();
    if (ec || absolute.size() >= PATH_MAX) return -1;
    for (std::size_t i = 0; i < g_files.size(); ++i) {
        int expected = kFree;
        if (!g_files[i].state.compare_exchange_strong(expected, kClaimed)) continue;
        std::memcpy(g_files[i].path, absolute.c_str(), absolute.size() + 1);
        g_files[i].state.store(kPublished);
        return static_cast<int>(i);
    }
    return -1;
}

void AbruptEnd::forget_file(int slot) {
    if (slot >= 0 && static_cast<std::size_t>(slot) < g_files.size())
        g_files[static_cast<std::size_t>(slot)].state.store(kFree);
}

void AbruptEnd::track_child(pid_t pid) {
    for (auto& child : g_children) {
        pid_t expected = 0;
        if (child.compare_exchange_strong(expected, pid)) return;
    }
}

void AbruptEnd::forget_child(pid_t pid) {
    for (auto& child : g_children) {
        pid_t expected = pid;
        child.compare_exchange_strong(expected, 0);
    }
}

void AbruptEnd::set_restore(void (*restore)()) {
    g_restore.store(restore);
}

void AbruptEnd::clean_up_at_once() {
    int saved_errno = errno;
    // The helpers first, so that none creates a file again after it is gone.
    for (auto& child : g_children) {
        pid_t pid = child.exchange(0);
        if (pid <= 0) continue;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    for (FileSlot& slot : g_files) {
        if (slot.state.load() != kPublished) continue;
        unlink(slot.path);
        slot.state.store(kFree);
    }
    if (auto restore = g_restore.load()) restore();
    errno = saved_errno;
}

} // namespace host
