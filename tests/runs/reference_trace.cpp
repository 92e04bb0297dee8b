#include "tests/runs/reference_trace.h"

#include "tests/runs/run_support.h"

#include "host/session/captures.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace reference {

namespace {

Trace load() {
    std::ifstream in(std::string(GLOBZ_SOURCE_DIR) + "/tests/data/reference_trace.txt");
    if (!in) throw std::runtime_error("tests/data/reference_trace.txt is missing");
    Trace t;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "whole") {
            words >> t.retraces >> std::hex >> t.crc;
        } else if (first == "scene") {
            Scene s;
            words >> s.name >> s.first >> s.last >> std::hex >> s.crc;
            t.scenes.push_back(std::move(s));
        } else {
            if (t.scenes.empty()) throw std::runtime_error("a trace line before any scene");
            t.scenes.back().lines[std::stoull(first)] = line;
        }
    }
    return t;
}

class TraceLines : public machine::DisplayObserver {
  public:
    explicit TraceLines(std::vector<std::string>& lines) : lines_(lines) {}
    void retrace_observed(const machine::Machine& m, std::uint64_t n) override {
        lines_.push_back(host::trace_line(m, n));
    }

  private:
    std::vector<std::string>& lines_;
};

} // namespace

const Scene& Trace::scene(std::string_view name) const {
    for (const Scene& s : scenes)
        if (s.name == name) return s;
    throw std::out_of_range("no scene " + std::string(name) + " in the reference");
}

const Trace& trace() {
    static const Trace t = load();
    return t;
}

std::vector<std::string> run_trace(std::uint64_t last, machine::BusCosts costs) {
    std::string keys = last ? "escape@r" + std::to_string(last + 1) : "";
    host::Options o = test_support::headless_options(test_support::asset_dir(), keys);
    o.costs = costs;
    std::vector<std::string> lines;
    TraceLines observer(lines);
    test_support::run_session(o, [&](host::Session& s, test_support::RunResult&) {
        s.machine().add_display_observer(observer);
    });
    if (last && lines.size() > last) lines.resize(last);
    return lines;
}

std::uint32_t crc_of(const std::vector<std::string>& lines, std::uint64_t first,
                     std::uint64_t last) {
    uLong crc = crc32(0L, nullptr, 0);
    for (std::uint64_t n = first; n <= last && n <= lines.size(); ++n) {
        std::string l = lines[n - 1] + '\n';
        crc = crc32(crc, reinterpret_cast<const Bytef*>(l.data()), static_cast<uInt>(l.size()));
    }
    return static_cast<std::uint32_t>(crc);
}

std::string compare_scene(const std::vector<std::string>& run, const Scene& scene) {
    std::ostringstream out;
    if (run.size() < scene.last) {
        out << "the run observed " << run.size() << " retraces, the scene ends at " << scene.last;
        return out.str();
    }
    for (const auto& [n, line] : scene.lines)
        if (run[n - 1] != line)
            out << "retrace " << n << ": " << run[n - 1] << ", not " << line << "\n";
    if (crc_of(run, scene.first, scene.last) != scene.crc)
        out << "the lines " << scene.first << " to " << scene.last
            << " differ from the reference\n";
    return out.str();
}

} // namespace reference
