#pragma once
#include <filesystem>

namespace host {

// A hidden file beside the target, with the target's extension, that becomes the target only
// when the recording is complete; otherwise it is removed.
class RecordFile {
  public:
    // Throws std::runtime_error when the target's directory cannot take a new file.
    explicit RecordFile(std::filesystem::path target);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& target() const { return target_; }
    // Renames it to the target, replacing what was there.
    void commit();

  private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    bool committed_ = false;
};

} // namespace host
