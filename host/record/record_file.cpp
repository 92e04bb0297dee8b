#include "host/record/record_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace host {

RecordFile::RecordFile(std::filesystem::path target) : target_(std::move(target)) {
    std::filesystem::path dir = target_.parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        throw std::runtime_error("cannot write " + target_.string() + ": no directory " +
                                 dir.string());
    std::random_device seed;
    std::mt19937 pick(seed());
    const std::string stem = target_.stem().string();
    const std::string extension = target_.extension().string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "%06x", static_cast<unsigned>(pick() & 0xFFFFFF));
        std::string name = ".";
        name.append(stem).append("-globz-").append(tag).append(extension);
        std::filesystem::path candidate = dir / name;
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            path_ = candidate;
            return;
        }
        if (errno != EEXIST)
            throw std::runtime_error("cannot write in " + dir.string() + ": " +
                                     std::strerror(errno));
    }
    throw std::runtime_error("cannot find a free temporary name in " + dir.string());
}

RecordFile::~RecordFile() {
    if (committed_ || path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

void RecordFile::commit() {
    std::error_code ec;
    std::filesystem::rename(path_, target_, ec);
    if (ec)
        throw std::runtime_error("cannot rename the recording to " + target_.string() + ": " +
                                 ec.message());
    committed_ = true;
}

} // namespace host
