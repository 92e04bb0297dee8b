#include "host/session/scene_catalogue.h"

#include "host/session/scene_names.h"
#include "host/session/session.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <tuple>

namespace host {

namespace {

constexpr std::uint8_t kShutDownCode = 0;

// Watches one whole run: the announcements on the POST port and every observed retrace.
class RunWatch : public machine::PostCodeObserver, public machine::DisplayObserver {
  public:
    void post_code(const machine::Machine& m, std::uint8_t code) override {
        if (ended_) return;
        if (!scenes.empty() && scenes.back().length == 0)
            scenes.back().length = m.now() - scenes.back().start;
        if (code >= 1 && code <= kSceneCount)
            scenes.push_back({code, scene_name(code), m.retraces_observed() + 1, m.now(), 0});
        if (code == kShutDownCode && !scenes.empty()) {
            ended_ = true;
            length = m.now();
        }
    }
    void retrace_observed(const machine::Machine& m, std::uint64_t) override {
        if (!ended_) retrace_times.push_back(m.now());
    }
    void frame_started(const machine::Machine&, std::uint64_t) override {}

    std::vector<CatalogueScene> scenes;
    std::vector<machine::Nanoseconds> retrace_times;
    machine::Nanoseconds length = 0;

  private:
    bool ended_ = false;
};

// The parts of the options that decide how the run goes.
auto machine_key(const Options& o) {
    std::string keys;
    for (const KeyEvent& k : o.keys) keys.append(k.text).append(" ");
    return std::make_tuple(keys, o.prompt_patience, o.dir.string(), o.memory_kb,
                           o.costs.port_access, o.costs.display_byte, o.costs.display_block_byte,
                           o.blaster.value_or("-"), o.blaster.has_value(), o.sound_card.present,
                           o.sound_card.base_port, o.sound_card.irq, o.sound_card.dma);
}

// A tiny reader for the one shape json() writes.
class JsonReader {
  public:
    explicit JsonReader(std::string_view text) : text_(text) {}
    void expect(std::string_view token) {
        skip_blanks();
        if (text_.substr(0, token.size()) != token)
            throw std::invalid_argument("the timeline is damaged near '" +
                                        std::string(text_.substr(0, 20)) + "'");
        text_.remove_prefix(token.size());
    }
    bool next_is(char c) {
        skip_blanks();
        return !text_.empty() && text_.front() == c;
    }
    long long number() {
        skip_blanks();
        long long value = 0;
        auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
        if (error != std::errc{}) throw std::invalid_argument("the timeline is damaged: a number");
        text_.remove_prefix(static_cast<std::size_t>(end - text_.data()));
        return value;
    }
    std::string word() {
        expect("\"");
        std::size_t end = text_.find('"');
        if (end == std::string_view::npos) throw std::invalid_argument("the timeline is damaged");
        std::string w(text_.substr(0, end));
        text_.remove_prefix(end + 1);
        return w;
    }

  private:
    void skip_blanks() {
        while (!text_.empty() && (text_.front() == ' ' || text_.front() == '\n'))
            text_.remove_prefix(1);
    }
    std::string_view text_;
};

} // namespace

SceneCatalogue::SceneCatalogue(std::vector<CatalogueScene> scenes,
                               std::vector<machine::Nanoseconds> retrace_times,
                               machine::Nanoseconds length)
    : scenes_(std::move(scenes)), retrace_times_(std::move(retrace_times)), length_(length) {}

const CatalogueScene* SceneCatalogue::scene(int number) const {
    for (const CatalogueScene& s : scenes_)
        if (s.number == number) return &s;
    return nullptr;
}

machine::Nanoseconds SceneCatalogue::retrace_time(std::uint64_t n) const {
    if (retrace_times_.empty()) return 0;
    n = std::clamp<std::uint64_t>(n, 1, retrace_times_.size());
    return retrace_times_[static_cast<std::size_t>(n - 1)];
}

std::uint64_t SceneCatalogue::retrace_at(machine::Nanoseconds t) const {
    auto it = std::lower_bound(retrace_times_.begin(), retrace_times_.end(), t);
    return static_cast<std::uint64_t>(it - retrace_times_.begin()) + 1;
}

int SceneCatalogue::scene_at(machine::Nanoseconds t) const {
    if (t >= length_) return 0;
    int scene = 0;
    for (const CatalogueScene& s : scenes_)
        if (s.start <= t) scene = s.number;
    return scene;
}

int SceneCatalogue::scene_at_retrace(std::uint64_t n) const {
    if (n == 0 || n > retraces()) return 0;
    int scene = 0;
    for (const CatalogueScene& s : scenes_)
        if (s.first_retrace <= n) scene = s.number;
    return scene;
}

std::string SceneCatalogue::table() const {
    std::string out = " #  scene              first retrace    starts at     length\n";
    for (const CatalogueScene& s : scenes_) {
        char line[128];
        std::snprintf(line, sizeof line, "%2d  %-18s %13llu %10.3f s %8.3f s\n", s.number,
                      std::string(s.name).c_str(), static_cast<unsigned long long>(s.first_retrace),
                      static_cast<double>(s.start) / machine::kSecond,
                      static_cast<double>(s.length) / machine::kSecond);
        out += line;
    }
    return out;
}

// Times in nanoseconds of the whole run; the retraces as the steps between their times.
std::string SceneCatalogue::json() const {
    std::string out = "{\"scenes\": [\n";
    for (std::size_t i = 0; i < scenes_.size(); ++i) {
        const CatalogueScene& s = scenes_[i];
        out += "  {\"number\": " + std::to_string(s.number) + ", \"name\": \"" +
               std::string(s.name) + "\", \"first_retrace\": " + std::to_string(s.first_retrace) +
               ", \"start_ns\": " + std::to_string(s.start) +
               ", \"length_ns\": " + std::to_string(s.length) + "}" +
               (i + 1 < scenes_.size() ? ",\n" : "\n");
    }
    out += "],\n\"length_ns\": " + std::to_string(length_) + ",\n\"retrace_steps_ns\": [";
    machine::Nanoseconds last = 0;
    for (std::size_t i = 0; i < retrace_times_.size(); ++i) {
        if (i) out += i % 16 ? "," : ",\n";
        out += std::to_string(retrace_times_[i] - last);
        last = retrace_times_[i];
    }
    return out + "]}\n";
}

SceneCatalogue SceneCatalogue::from_json(std::string_view text) {
    JsonReader in(text);
    std::vector<CatalogueScene> scenes;
    in.expect("{");
    in.expect("\"scenes\":");
    in.expect("[");
    while (!in.next_is(']')) {
        if (!scenes.empty()) in.expect(",");
        CatalogueScene s;
        in.expect("{");
        in.expect("\"number\":");
        s.number = static_cast<int>(in.number());
        in.expect(",");
        in.expect("\"name\":");
        std::string name = in.word();
        s.name = scene_name(s.number);
        if (s.name != name) throw std::invalid_argument("the timeline names an unknown scene");
        in.expect(",");
        in.expect("\"first_retrace\":");
        s.first_retrace = static_cast<std::uint64_t>(in.number());
        in.expect(",");
        in.expect("\"start_ns\":");
        s.start = in.number();
        in.expect(",");
        in.expect("\"length_ns\":");
        s.length = in.number();
        in.expect("}");
        scenes.push_back(s);
    }
    in.expect("]");
    in.expect(",");
    in.expect("\"length_ns\":");
    machine::Nanoseconds length = in.number();
    in.expect(",");
    in.expect("\"retrace_steps_ns\":");
    in.expect("[");
    std::vector<machine::Nanoseconds> times;
    machine::Nanoseconds t = 0;
    while (!in.next_is(']')) {
        if (!times.empty()) in.expect(",");
        t += in.number();
        times.push_back(t);
    }
    in.expect("]");
    in.expect("}");
    return SceneCatalogue(std::move(scenes), std::move(times), length);
}

SceneCatalogue make_scene_catalogue(const Options& options) {
    Options plain;
    plain.keys = options.keys;
    plain.prompt_patience = options.prompt_patience;
    plain.dir = options.dir;
    plain.memory_kb = options.memory_kb;
    plain.costs = options.costs;
    plain.blaster = options.blaster;
    plain.sound_card = options.sound_card;
    Session session(plain);
    session.report_missing_assets(false);
    // A short run of its own: a signal meanwhile is for whoever asked for the catalogue (the
    // player ends its run through the shut-down).
    session.leave_signals_to_the_player();
    session.machine().set_console_sink([](std::span<const std::uint8_t>) {});
    RunWatch watch;
    session.machine().add_post_code_observer(watch);
    session.machine().add_display_observer(watch);
    session.run();
    return SceneCatalogue(std::move(watch.scenes), std::move(watch.retrace_times), watch.length);
}

const SceneCatalogue& scene_catalogue(const Options& options) {
    static std::map<decltype(machine_key(options)), SceneCatalogue> made;
    auto key = machine_key(options);
    auto it = made.find(key);
    if (it == made.end()) it = made.emplace(key, make_scene_catalogue(options)).first;
    return it->second;
}

} // namespace host
