#pragma once
#include "host/session/captures.h"
#include "host/session/console_text.h"
#include "host/session/interrupt.h"
#include "host/session/key_feeder.h"
#include "host/session/notices.h"
#include "host/session/options.h"
#include "host/session/run_errors.h"
#include "host/session/start_gate.h"
#include "host/session/stop_at.h"
#include "host/session/wav_writer.h"
#include "machine/machine.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One run of the program on a fresh machine with the captures the options ask for. Each
// capture is written under a hidden name and takes its own name only when the run is over
// and the file is complete, so a run that never got going leaves every file as it was.
class Session {
  public:
    // Throws std::runtime_error when a capture cannot be set up. The frames capture writes
    // its pictures with `write_picture`; without one it cannot be asked for.
    explicit Session(const Options& options, PictureWriter write_picture = {});
    // Ends a console line left open on the terminal, so that what follows starts a line.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    machine::Machine& machine() { return machine_; }
    // Everything the card plays goes to each of these (the WAV capture, the audio device, a
    // video's sound track), in the order they were added; from the scene of --start-at on,
    // with times counted from there (see audio_time).
    // The card's output goes to the machine's sink only while somebody listens; a sink is
    // added before the run, so that it hears the card from the start.
    void add_audio_sink(machine::AudioSink& sink) {
        audio_.sinks.push_back({&sink, true});
        attach_audio();
    }
    // A sink that needs the sound only part of the time (a player while it seeks unheard)
    // stops listening and comes back; while nobody listens the card only holds its level.
    void set_listening(const machine::AudioSink& sink, bool listening);
    KeyFeeder& keys() { return keys_; }
    // Captures go through it: they begin where --start-at asks.
    StartGate& start_gate() { return gate_; }
    // A person is at the keyboard from the scene of --start-at on; before it nobody sees the
    // program, and its prompts are answered as in a headless run.
    void person_at_keyboard();
    // Hands the level held at the scene of --start-at on, if nothing has changed it since
    // (run() does this for its own captures).
    void flush_audio() { gated_audio_.flush(); }
    // Virtual time as the audio sinks count it.
    machine::Nanoseconds audio_time(machine::Nanoseconds t) const { return gate_.since_reached(t); }
    // Host messages (standard error), each on a line of its own beside the console mirror.
    std::ostream& notices() { return notices_; }
    // run() says which asset files the program will not find, unless told not to (a second
    // run of the same options).
    void report_missing_assets(bool report) { report_missing_assets_ = report; }
    // Runs the program to its end (or to --stop-at, then with exit code 0), completes the
    // captures and returns the program's exit code.
    // Throws UsageError when the run ended before the scene of --start-at began (no capture is
    // written then), CaptureFailed after the run when a capture could not be written
    // completely (that one is removed, the others are complete), and Interrupted when an
    // observer threw it (InterruptAtFrame): the captures then hold what ran.
    int run();
    // One line when the card's interrupt never came (BLASTER naming another line or channel
    // than the card's); run() says it unless told not to, as for the asset files.
    void report_silent_card();
    // "t.txt and w.wav hold the run up to 12.5 s" ("" without captures), once run() is over.
    std::string captures_held() const;
    // Completes the captures with what has run, for a run left before its end (run() does it
    // at the end); the failures, in one line, or "".
    std::string finish_captures();
    // The console mirror in two steps, for a front end that takes the console over: the
    // program's bytes as --console shows them, and that text onto standard output.
    std::string console_text(std::span<const std::uint8_t> bytes) {
        return console_text_.convert(bytes);
    }
    void write_console(std::string_view shown);
    // A person watches: SIGINT and SIGTERM are the player's, which ends the run through the
    // shut-down, rather than an interrupt of the run.
    void leave_signals_to_the_player() { interrupt_.enabled = false; }
    // Ends a console line left open on the terminal, so that a notice starts a line.
    void end_console_line();

  private:
    struct AudioFanOut : machine::AudioSink {
        struct Listener {
            machine::AudioSink* sink;
            bool listening;
        };
        std::vector<Listener> sinks;
        void output_level(machine::Nanoseconds time, std::uint8_t sample) override {
            for (const Listener& l : sinks)
                if (l.listening) l.sink->output_level(time, sample);
        }
        bool heard() const {
            return std::any_of(sinks.begin(), sinks.end(),
                               [](const Listener& l) { return l.listening; });
        }
    };
    static machine::MachineConfig config_for(const Options& options);
    void attach_audio();
    void abandon_captures();

    AudioFanOut audio_;
    machine::Machine machine_;
    KeyFeeder keys_;
    StartGate gate_;
    InterruptAtFrame interrupt_;
    std::optional<StopAt> stop_;
    GatedAudio gated_audio_{gate_, audio_};
    std::unique_ptr<TraceWriter> trace_;
    std::unique_ptr<FrameWriter> frames_;
    std::unique_ptr<WavWriter> wav_;
    std::filesystem::path trace_path_, frames_path_, wav_path_;
    struct {
        bool trace = false, frames = false, wav = false;
    } held_; // complete under their names
    std::filesystem::path dir_;
    bool report_missing_assets_ = true;
    ConsoleMirrorText console_text_;
    bool console_line_open_ = false;  // the mirror's last byte did not end a line
    bool console_is_capture_ = false; // standard output is a capture: no mirror there
    Notices notices_{[this] { end_console_line(); }};
    std::string blaster_; // as the program sees it
};

} // namespace host
