#include "host/record/ffmpeg_encoder.h"

#include "host/image/abrupt_end.h"
#include "host/session/interrupt.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace host {

namespace {

constexpr int kVideoDescriptor = 3;
constexpr int kAudioDescriptor = 4;
constexpr int kPipeSize = 1 << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// The samples that ffmpeg's AAC coder puts before the sound.
constexpr std::size_t kAacPriming = 1024;

std::string lower_extension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Above the descriptors the child gets, so that no dup2 lands on a source not yet moved.
int move_high(int fd) {
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return high;
}

// "file:" keeps a name with a colon from being taken for a protocol, and an absolute path
// one that starts with a dash from being taken for an option.
std::string output_argument(const std::filesystem::path& output) {
    return "file:" + std::filesystem::absolute(output).lexically_normal().string();
}

} // namespace

X264Tuning x264_tuning(int width, int height) {
    // Measured on this picture: without deblocking, with CABAC and a fixed pattern of
    // B-frames, the fastest preset gives the smaller file and the sharper picture, and
    // leaves x264's frame-type decision, which runs on one thread, nothing to decide.
    X264Tuning tuning{"cabac=1:bframes=3:b-adapt=0:scenecut=0:ref=2", 18};
    // x264's work grows with the pixels while the picture, 320 x 200 scaled up, carries no
    // more detail: above 1280 x 960 one reference frame and a coarser quantiser cost less
    // time and fewer bytes, and the blocks they blur are a fraction of a source pixel.
    if (static_cast<long>(width) * height > 1280L * 960) {
        tuning.parameters = "cabac=1:bframes=3:b-adapt=0:scenecut=0:ref=1";
        tuning.crf = 20;
    }
    return tuning;
}

bool holds_repeated_frames(const EncoderSettings& s) {
    std::string ext = lower_extension(s.output);
    return !s.picture &&
           (ext == ".mp4" || ext == ".m4v" || ext == ".mov" || ext == ".mkv" || ext == ".webm");
}

std::size_t audio_samples_skipped(const EncoderSettings& s) {
    return !s.lossless && lower_extension(s.output) == ".mkv" ? kAacPriming : 0;
}

std::vector<std::string> ffmpeg_arguments(const EncoderSettings& s) {
    std::vector<std::string> a = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    auto add = [&](std::initializer_list<std::string> more) { a.insert(a.end(), more); };
    // A longer queue of frames read ahead keeps the pipe flowing while x264 is busy.
    add({"-thread_queue_size", "32"});
    const bool held = holds_repeated_frames(s);
    if (held) {
        add({"-f", "nut"}); // the frame rate and each frame's time come with the frames
    } else {
        add({"-f", "rawvideo", "-pix_fmt", s.picture ? "rgb24" : "yuv420p", "-video_size",
             std::to_string(s.width) + "x" + std::to_string(s.height), "-framerate",
             std::to_string(s.rate_numerator) + "/" + std::to_string(s.rate_denominator)});
    }
    add({"-i", "pipe:" + std::to_string(kVideoDescriptor)});
    std::string ext = lower_extension(s.output);
    add({"-f", "s16le", "-ar", std::to_string(s.audio_rate), "-ac", "1"});
    if (std::size_t skipped = audio_samples_skipped(s)) {
        // The samples left out start where they would have been, to the microsecond above.
        std::int64_t micros =
            (std::int64_t{1000000} * static_cast<std::int64_t>(skipped) + s.audio_rate - 1) /
            s.audio_rate;
        char offset[32];
        std::snprintf(offset, sizeof offset, "%lld.%06lld",
                      static_cast<long long>(micros / 1000000),
                      static_cast<long long>(micros % 1000000));
        add({"-itsoffset", offset});
    }
    add({"-i", "pipe:" + std::to_string(kAudioDescriptor)});
    if (s.picture) {
        const std::string fps = "fps=" + std::to_string(s.rate_numerator) + "/" +
                                std::to_string(2 * s.rate_denominator);
        add({"-map", "0:v"});
        if (ext == ".gif") {
            // One palette made from all the frames, used without dithering: a clip of one
            // scene keeps its 256 colours exactly.
            add({"-filter_complex",
                 fps + ",split[a][b];[a]palettegen=max_colors=256:"
                       "reserve_transparent=0:stats_mode=full[p];[b][p]"
                       "paletteuse=dither=none:diff_mode=rectangle",
                 "-loop", "0", "-f", "gif"});
        } else if (ext == ".webp") {
            add({"-vf", fps, "-c:v", "libwebp_anim", "-lossless", "1", "-compression_level", "4",
                 "-loop", "0", "-f", "webp"});
        } else {
            add({"-vf", fps, "-plays", "0", "-f", "apng"});
        }
    } else if (s.lossless) {
        // Every frame a key frame with checksummed slices: any frame can be cut out exactly.
        // FFV1 codes a slice on one thread, so a large picture gets more of them (measured at
        // 2560 x 1920: 16 slices take half the time of 4, for a 4% larger file).
        bool large = static_cast<long>(s.width) * s.height > 640L * 480;
        add({"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", large ? "16" : "4", "-slicecrc",
             "1"});
        add({"-c:a", "flac"});
    } else if (ext == ".mp4" || ext == ".m4v" || ext == ".mov" || ext == ".mkv") {
        if (s.preset.empty()) {
            X264Tuning tuning = x264_tuning(s.width, s.height);
            add({"-c:v", "libx264", "-preset", "ultrafast", "-x264-params", tuning.parameters,
                 "-crf", std::to_string(tuning.crf)});
        } else {
            add({"-c:v", "libx264", "-preset", s.preset, "-crf", "18"});
        }
        add({"-pix_fmt", "yuv420p"});
        add({"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
             "-color_range", "tv"});
        // The card's sound has little above 4 kHz; ffmpeg's fast AAC coder does it justice
        // and, running on ffmpeg's main thread with the picture, costs it the least.
        add({"-c:a", "aac", "-aac_coder", "fast", "-b:a", "128k"});
        if (ext != ".mkv") add({"-movflags", "+faststart"});
    }
    // Each frame keeps its time: none is made up for the repeats left out.
    if (held) add({"-fps_mode", "passthrough"});
    a.push_back(output_argument(s.output));
    return a;
}

FfmpegEncoder::FfmpegEncoder(const EncoderSettings& settings, std::FILE* audio)
    : output_argument_(output_argument(settings.output)),
      shown_name_(settings.shown_name.empty() ? settings.output.string() : settings.shown_name) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &saved_sigpipe_);

    std::fflush(audio);
    int audio_fd = move_high(dup(fileno(audio)));
    // The child shares this offset: it reads from the start, or past what it leaves out.
    lseek(audio_fd, static_cast<off_t>(2 * audio_samples_skipped(settings)), SEEK_SET);
    log_.reset(std::tmpfile());
    int log_fd = log_ ? move_high(dup(fileno(log_.get()))) : -1;
    int video[2] = {-1, -1};
    if (audio_fd < 0 || log_fd < 0 || pipe2(video, O_CLOEXEC) != 0) {
        int error = errno;
        for (int fd : {audio_fd, log_fd}) ::close(fd);
        throw std::runtime_error(std::string("cannot set up ffmpeg's input: ") +
                                 std::strerror(error));
    }
    video[0] = move_high(video[0]);
    video_fd_ = move_high(video[1]);

    std::vector<std::string> args = ffmpeg_arguments(settings);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(settings.program.c_str()));
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, log_fd, 2);
    posix_spawn_file_actions_adddup2(&actions, video[0], kVideoDescriptor);
    posix_spawn_file_actions_adddup2(&actions, audio_fd, kAudioDescriptor);
    posix_spawn_file_actions_addclosefrom_np(&actions, kAudioDescriptor + 1);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group: a Ctrl+C at the terminal is ours to handle, not ffmpeg's.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                        POSIX_SPAWN_SETSIGMASK);

    int error =
        posix_spawnp(&pid_, settings.program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    for (int fd : {video[0], audio_fd, log_fd}) ::close(fd);
    if (error != 0) {
        pid_ = -1;
        ::close(video_fd_);
        video_fd_ = -1;
        sigaction(SIGPIPE, &saved_sigpipe_, nullptr);
        if (error == ENOENT)
            throw std::runtime_error(settings.program +
                                     " not found: --record needs ffmpeg (Debian package ffmpeg)");
        throw std::runtime_error("cannot run " + settings.program + ": " + std::strerror(error));
    }
    AbruptEnd::track_child(pid_);              // a signal that ends globz at once ends ffmpeg first
    fcntl(video_fd_, F_SETPIPE_SZ, kPipeSize); // fewer, longer writes; fine without
    long capacity = fcntl(video_fd_, F_GETPIPE_SZ);
    if (capacity <= 0) capacity = kPipeSize;
    const std::size_t pixels = static_cast<std::size_t>(settings.width) * settings.height;
    frame_bytes_ = settings.picture ? pixels * 3 : pixels * 3 / 2;
    frames_ = settings.frames;
    if (holds_repeated_frames(settings))
        nut_.emplace(settings.width, settings.height, settings.rate_numerator,
                     settings.rate_denominator);
    // vmsplice pins each page of a frame: a frame of 1 MB or more in huge pages has far fewer
    // to pin (at 1920 x 1440, a fifth of globz's time went into pinning 4 KB pages).
    std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const bool huge = frame_bytes_ >= kHugePage / 2;
    if (huge) page = kHugePage;
    std::size_t rounded = (frame_bytes_ + page - 1) / page * page;
    std::size_t count = (static_cast<std::size_t>(capacity) + frame_bytes_ - 1) / frame_bytes_ + 1;
    for (std::size_t i = 0; i < count; ++i) {
        Buffer buffer(static_cast<std::uint8_t*>(std::aligned_alloc(page, rounded)));
        if (!buffer) throw std::bad_alloc();
        if (huge) madvise(buffer.get(), rounded, MADV_HUGEPAGE); // where the system allows
        ring_.push_back(std::move(buffer));
    }
}

void FfmpegEncoder::FreeBuffer::operator()(std::uint8_t* p) const {
    std::free(p);
}

FfmpegEncoder::~FfmpegEncoder() {
    abort();
    sigaction(SIGPIPE, &saved_sigpipe_, nullptr);
}

std::span<std::uint8_t> FfmpegEncoder::frame_buffer() {
    return {ring_[next_].get(), frame_bytes_};
}

void FfmpegEncoder::send_frame() {
    write_frame(ring_[next_].get(), frame_number_++);
    next_ = (next_ + 1) % ring_.size();
    sent_ = true;
    holding_ = false;
}

// Its buffer is not written again until the ring comes round to it, as after a send.
bool FfmpegEncoder::repeat_frame() {
    if (!sent_) return false;
    const std::uint64_t number = frame_number_;
    const bool near_an_end =
        number < kSentAtEachEnd || (frames_ > 0 && number + kSentAtEachEnd >= frames_);
    if (nut_ && !near_an_end) {
        ++frame_number_;
        holding_ = true;
    } else {
        write_frame(last_sent(), frame_number_++);
        holding_ = false;
    }
    return true;
}

const std::uint8_t* FfmpegEncoder::last_sent() const {
    return ring_[(next_ + ring_.size() - 1) % ring_.size()].get();
}

void FfmpegEncoder::write_frame(const std::uint8_t* data, std::uint64_t number) {
    if (nut_) {
        if (!sent_) write_all(nut_->header().data(), nut_->header().size(), false);
        std::span<const std::uint8_t> header = nut_->frame_header(number, frame_bytes_);
        write_all(header.data(), header.size(), false);
    }
    write_all(data, frame_bytes_);
}

void FfmpegEncoder::write_all(const std::uint8_t* data, std::size_t size, bool by_reference) {
    std::size_t done = 0;
    bool full = false;
    while (done < size) {
        ssize_t n;
        if (splice_ && by_reference) {
            // The pipe filled up: wait until ffmpeg has read, without the pipe's lock, which
            // its read holds while it copies out and a writer would spin on all that while.
            // A poll broken by a signal is handled below as a broken write.
            pollfd ready{video_fd_, POLLOUT, 0};
            if (full && poll(&ready, 1, -1) < 0) {
                n = -1;
            } else {
                iovec piece{const_cast<std::uint8_t*>(data + done), size - done};
                n = vmsplice(video_fd_, &piece, 1, 0);
                if (n < 0 && (errno == EINVAL || errno == ENOSYS)) { // not here: copy instead
                    splice_ = false;
                    continue;
                }
            }
        } else {
            n = ::write(video_fd_, data + done, size - done);
        }
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            full = done < size;
        } else if (n < 0 && errno == EINTR) {
            if (interrupted_ && interrupted_()) {
                abort();
                throw Interrupted{};
            }
        } else {
            failed();
        }
    }
}

int FfmpegEncoder::wait_for_exit(bool interruptible) {
    int status = -1;
    if (pid_ <= 0) return status;
    bool watch = interruptible && interrupted_;
    for (;;) {
        // Watching, it looks every few milliseconds: a signal that came just before a blocking
        // wait would not break into it.
        if (watch && interrupted_()) {
            abort();
            throw Interrupted{};
        }
        pid_t done = waitpid(pid_, &status, watch ? WNOHANG : 0);
        if (done == pid_) break;
        if (done < 0 && errno != EINTR) {
            status = -1;
            break;
        }
        if (done == 0) usleep(5000);
    }
    AbruptEnd::forget_child(pid_);
    pid_ = -1;
    return status;
}

// ffmpeg's first line of complaint (the later ones tend to be consequences), or what became
// of it; the temporary name it was given reads as the name the user asked for.
std::string FfmpegEncoder::failure(int status) {
    std::string text;
    if (log_) {
        std::rewind(log_.get());
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, log_.get())) > 0) text.append(buffer, n);
    }
    std::size_t begin = text.find_first_not_of("\r\n \t");
    if (begin != std::string::npos) {
        std::string line = text.substr(begin, text.find_first_of("\r\n", begin) - begin);
        if (line.starts_with('[')) { // "[libx264 @ 0x55d0...] " says only where
            std::size_t close = line.find("] ");
            if (close != std::string::npos) line.erase(0, close + 2);
        }
        for (const std::string& name : {output_argument_, output_argument_.substr(5)}) {
            for (std::size_t at; (at = line.find(name)) != std::string::npos;)
                line.replace(at, name.size(), shown_name_);
        }
        if (line.size() > 300) line.resize(300);
        return "ffmpeg failed: " + line;
    }
    if (WIFEXITED(status))
        return "ffmpeg failed with exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("ffmpeg was ended by ") + strsignal(WTERMSIG(status));
    return "ffmpeg failed";
}

void FfmpegEncoder::failed() {
    ::close(video_fd_);
    video_fd_ = -1;
    throw std::runtime_error(failure(wait_for_exit(true)));
}

void FfmpegEncoder::finish() {
    // The last frame held on ends the video at its own time.
    if (holding_) write_frame(last_sent(), frame_number_ - 1);
    holding_ = false;
    ::close(video_fd_);
    video_fd_ = -1;
    int status = wait_for_exit(true);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    throw std::runtime_error(failure(status));
}

void FfmpegEncoder::abort() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    if (video_fd_ >= 0) ::close(video_fd_);
    video_fd_ = -1;
    wait_for_exit(false);
}

} // namespace host
