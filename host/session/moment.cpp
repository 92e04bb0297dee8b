#include "host/session/moment.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace host {

namespace {

constexpr machine::Nanoseconds kLongest = 1'000'000 * machine::kSecond;

[[noreturn]] void bad(const char* why) {
    throw std::invalid_argument(why);
}

// "12", "12.5", ".5": a decimal read exactly, scaled by `unit` nanoseconds, the digits beyond
// a nanosecond rounding half up. -1 when malformed; past kLongest when too large.
machine::Nanoseconds decimal(std::string_view text, machine::Nanoseconds unit) {
    if (text.empty() || text == ".") return -1;
    machine::Nanoseconds whole = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != '.'; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        whole = whole * 10 + (text[i] - '0');
        if (whole * unit > kLongest) return kLongest + 1;
    }
    machine::Nanoseconds value = whole * unit;
    if (i == text.size()) return value;
    // Fraction: accumulate digit by digit at the unit's scale.
    machine::Nanoseconds place = unit;
    int first_dropped = 0; // the first digit below a nanosecond decides the rounding
    bool dropped = false;
    for (++i; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        int digit = text[i] - '0';
        if (place >= 10) {
            place /= 10;
            value += digit * place;
        } else if (!dropped) {
            first_dropped = digit;
            dropped = true;
        }
    }
    if (first_dropped >= 5) ++value;
    return value;
}

} // namespace

Moment parse_moment(std::string_view text) {
    Moment m;
    if (text.empty()) bad("expected r and a retrace number, or a time such as 2.5s, 250ms or 1:35");
    if (text[0] == 'r' || text[0] == 'R') {
        std::string_view digits = text.substr(1);
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), m.at_retrace);
        if (digits.empty() || ec != std::errc{} || p != digits.data() + digits.size() ||
            m.at_retrace == 0)
            bad("a retrace is r followed by a number from 1");
        return m;
    }
    machine::Nanoseconds t = -1;
    if (auto colon = text.find(':'); colon != std::string_view::npos) {
        machine::Nanoseconds minutes = decimal(text.substr(0, colon), 60 * machine::kSecond);
        std::string_view seconds_text = text.substr(colon + 1);
        machine::Nanoseconds seconds = decimal(seconds_text, machine::kSecond);
        bool two_digits = seconds_text.size() >= 2 && seconds_text[0] >= '0' &&
                          seconds_text[0] <= '5' && seconds_text[1] >= '0' &&
                          seconds_text[1] <= '9' &&
                          (seconds_text.size() == 2 || seconds_text[2] == '.');
        if (text.substr(0, colon).find('.') != std::string_view::npos || minutes < 0 ||
            seconds < 0 || !two_digits)
            bad("minutes and seconds are written m:ss, e.g. 1:35");
        t = minutes + seconds;
    } else if (text.ends_with("ms")) {
        t = decimal(text.substr(0, text.size() - 2), machine::kMillisecond);
    } else if (text.ends_with("s")) {
        t = decimal(text.substr(0, text.size() - 1), machine::kSecond);
    } else {
        bad("expected r and a retrace number, or a time such as 2.5s, 250ms or 1:35");
    }
    if (t < 0 || t > kLongest) bad("the time is not a number of seconds up to 1000000");
    m.time = t;
    return m;
}

std::vector<Moment> parse_moments(std::string_view text, std::string_view what) {
    std::vector<Moment> moments;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == ',') {
            ++i;
            continue;
        }
        std::size_t end = text.find_first_of(" ,", i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view entry = text.substr(i, end - i);
        try {
            moments.push_back(parse_moment(entry));
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument("bad " + std::string(what) + " '" + std::string(entry) +
                                        "': " + e.what());
        }
        i = end;
    }
    return moments;
}

std::string clock_text(machine::Nanoseconds t) {
    const long long tenths = std::max<machine::Nanoseconds>(t, 0) / (machine::kSecond / 10);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60,
                  tenths % 10);
    return text;
}

} // namespace host
