#pragma once
#include <filesystem>

namespace host {

// A file written under a hidden name beside its target (".NAME-globz-1a2b3c.EXT", keeping the
// extension) that becomes the target only by commit(), so that the target is always either as
// it was or complete; otherwise the hidden file is removed. A target that exists and is not a
// regular file (a device such as /dev/null or /dev/full, a pipe) is written directly and
// never renamed over or removed. An existing file in a folder that takes no new file is
// refused, since writing it in place could leave it damaged.
class StagedFile {
  public:
    // Throws std::runtime_error when the target's directory cannot take a new file.
    explicit StagedFile(std::filesystem::path target);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Where to write.
    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& target() const { return target_; }
    bool direct() const { return direct_; }
    // Renames it to the target, replacing what was there; throws std::runtime_error.
    void commit();
    // Removes the hidden file now; the target stays as it was.
    void discard();

  private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    bool direct_ = false;
    bool done_ = false;
    int slot_ = -1; // in AbruptEnd's list while hidden
};

} // namespace host
