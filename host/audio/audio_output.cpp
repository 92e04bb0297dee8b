#include "host/audio/audio_output.h"
#include "host/audio/desktop_audio.h"

#include <algorithm>
#include <dlfcn.h>

namespace host {

namespace {

constexpr int kPreferredRate = 48000;
// 10 ms at 48 kHz: a whole number of milliseconds, which SDL's disk writer needs to keep time.
constexpr Uint16 kDeviceBuffer = 480;

std::size_t samples_for_ms(int rate, int ms) {
    return static_cast<std::size_t>(rate) * ms / 1000;
}

// ALSA's library writes its own lines to standard error when there is no sound card, before
// ours says the same in one. SDL loads the library itself; loaded here first, it keeps the
// quiet handler while SDL uses it.
void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

void silence_alsa(void* library) {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (!library) return;
    auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"));
    if (set) set(ignore_alsa_error);
}

struct LoadedLibrary {
    void* handle;
    explicit LoadedLibrary(const char* name) : handle(dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedLibrary() {
        if (handle) dlclose(handle);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
};

} // namespace

QueueLimits queue_limits(int rate) {
    return {samples_for_ms(rate, 35), samples_for_ms(rate, 48)};
}

QueuePlan plan_queue(std::size_t queued, std::size_t produced, const QueueLimits& limits,
                     bool starting) {
    QueuePlan plan;
    if (starting && queued + produced < limits.target)
        plan.silence = limits.target - queued - produced;
    std::size_t after = queued + plan.silence + produced;
    if (after > limits.high) plan.skip = std::min(produced, after - limits.target);
    return plan;
}

std::unique_ptr<AudioOutput> AudioOutput::open(std::ostream& warnings) {
    LoadedLibrary alsa("libasound.so.2");
    silence_alsa(alsa.handle);
    std::unique_ptr<SdlSubsystem> audio;
    try {
        audio = std::make_unique<SdlSubsystem>(SDL_INIT_AUDIO);
    } catch (const std::runtime_error& e) {
        warnings << "globz: no audio device (" << e.what() << "); playing without sound\n";
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = kPreferredRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kDeviceBuffer;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        warnings << "globz: no audio device (" << SDL_GetError() << "); playing without sound\n";
        return nullptr;
    }
    return std::unique_ptr<AudioOutput>(new AudioOutput(std::move(audio), device, have));
}

AudioOutput::AudioOutput(std::unique_ptr<SdlSubsystem> audio, SDL_AudioDeviceID device,
                         const SDL_AudioSpec& obtained)
    : audio_(std::move(audio)), device_(device), limits_(queue_limits(obtained.freq)) {
    stats_.rate = obtained.freq;
    stats_.device_buffer = obtained.samples;
}

AudioOutput::~AudioOutput() {
    close();
}

void AudioOutput::queue(std::span<const std::int16_t> samples) {
    if (!device_ || samples.empty()) return;
    std::size_t queued = SDL_GetQueuedAudioSize(device_) / sizeof(std::int16_t);
    bool dry = started_ && !stopped_ && queued == 0;
    if (dry) ++stats_.underruns;
    bool starting = !started_ || stopped_ || dry;
    stopped_ = false;
    QueuePlan plan = plan_queue(queued, samples.size(), limits_, starting);
    if (plan.silence) {
        std::vector<std::int16_t> silence(plan.silence, 0);
        SDL_QueueAudio(device_, silence.data(),
                       static_cast<Uint32>(silence.size() * sizeof(std::int16_t)));
        (dry ? stats_.underrun_silence : stats_.start_silence) += plan.silence;
    }
    std::size_t keep = samples.size() - plan.skip;
    if (keep)
        SDL_QueueAudio(device_, samples.data() + plan.skip,
                       static_cast<Uint32>(keep * sizeof(std::int16_t)));
    // A device takes a moment to begin playing (PulseAudio buffers up to two seconds before
    // it starts): what is left out until then is no drop from a playing queue.
    if (queued < last_queued_) device_playing_ = true;
    (device_playing_ ? stats_.dropped : stats_.dropped_before_start) += plan.skip;
    last_queued_ = queued + plan.silence + keep;
    double latency = static_cast<double>(queued + plan.silence + keep + stats_.device_buffer) *
                     1000.0 / stats_.rate;
    stats_.max_latency_ms = std::max(stats_.max_latency_ms, latency);
    if (!started_ || paused_) {
        started_ = true;
        paused_ = false;
        SDL_PauseAudioDevice(device_, 0);
    }
}

std::optional<std::size_t> AudioOutput::queued() const {
    // Until the device plays, its queue tells nothing of its clock.
    if (!device_ || stopped_ || !device_playing_) return std::nullopt;
    return SDL_GetQueuedAudioSize(device_) / sizeof(std::int16_t);
}

void AudioOutput::stop() {
    if (!device_) return;
    SDL_ClearQueuedAudio(device_);
    last_queued_ = 0;
    stopped_ = true; // an empty queue next time is no underrun
    // Paused, the device's thread has nothing to play until the next samples come.
    SDL_PauseAudioDevice(device_, 1);
    paused_ = true;
}

void AudioOutput::close() {
    if (!device_) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    audio_.reset();
}

} // namespace host

void globz_open_audio_output(std::ostream& warnings, std::unique_ptr<host::AudioDevice>& device) {
    device = host::AudioOutput::open(warnings);
}
