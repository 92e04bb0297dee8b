#include "host/image/staged_file.h"

#include "host/image/abrupt_end.h"

#include <cerrno>
#include <climits>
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
    std::string stem = target_.stem().string();
    const std::string extension = target_.extension().string();
    // The hidden name is 14 bytes longer than the target's: a stem that would not fit is
    // shortened, so that a name of up to 255 bytes can still be written.
    constexpr std::size_t kAdded = 14;
    if (stem.size() + extension.size() + kAdded > NAME_MAX)
        stem.resize(NAME_MAX > extension.size() + kAdded ? NAME_MAX - extension.size() - kAdded
                                                         : 0);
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
            slot_ = AbruptEnd::track_file(path_);
            // The file that replaces it keeps what the old one allowed.
            if (std::filesystem::is_regular_file(status))
                std::filesystem::permissions(path_, status.permissions(), ec);
            return;
        }
        int error = errno;
        // Written in place, a failure half-way would lose the file as it was: refused instead.
        if ((error == EACCES || error == EROFS) && std::filesystem::is_regular_file(status))
            throw std::runtime_error("cannot write " + target_.string() + ": its folder " +
                                     dir.string() + " takes no new file (" + std::strerror(error) +
                                     "), and the file itself is replaced only whole");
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
    AbruptEnd::forget_file(slot_);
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
        AbruptEnd::forget_file(slot_);
    }
    done_ = true;
}

} // namespace host
