#include "host/image/staged_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace host {

StagedFile::StagedFile(std::filesystem::path target) : target_(std::move(target)) {
    std::error_code ec;
    // Through a link, the file it names is the one to replace, not the link.
    if (std::filesystem::is_symlink(target_, ec)) {
        std::filesystem::path resolved = std::filesystem::weakly_canonical(target_, ec);
        if (!ec) target_ = resolved;
    }
    auto status = std::filesystem::status(target_, ec);
    if (std::filesystem::is_directory(status))
        throw std::runtime_error("cannot write " + target_.string() + ": it is a directory");
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        path_ = target_;
        direct_ = true;
        return;
    }
    std::filesystem::path dir = target_.parent_path();
    if (dir.empty()) dir = ".";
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
            // The file that replaces it keeps what the old one allowed.
            if (std::filesystem::is_regular_file(status))
                std::filesystem::permissions(path_, status.permissions(), ec);
            return;
        }
        int error = errno;
        // A file of one's own in a folder one cannot add to is still written, in place.
        if ((error == EACCES || error == EROFS) && std::filesystem::is_regular_file(status) &&
            ::access(target_.c_str(), W_OK) == 0) {
            path_ = target_;
            direct_ = true;
            return;
        }
        if (error != EEXIST)
            throw std::runtime_error("cannot write " + target_.string() + ": " +
                                     std::strerror(error));
    }
    throw std::runtime_error("cannot find a free temporary name in " + dir.string());
}

StagedFile::~StagedFile() {
    discard();
}

void StagedFile::discard() {
    if (done_ || direct_ || path_.empty()) return;
    done_ = true;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

void StagedFile::commit() {
    if (done_) return;
    if (!direct_) {
        std::error_code ec;
        std::filesystem::rename(path_, target_, ec);
        if (ec) {
            discard();
            throw std::runtime_error("cannot rename the finished file to " + target_.string() +
                                     ": " + ec.message());
        }
    }
    done_ = true;
}

} // namespace host
