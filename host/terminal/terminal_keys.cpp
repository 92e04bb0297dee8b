#include "host/terminal/terminal_keys.h"

#include <array>
#include <cctype>

namespace host {

namespace {

std::optional<KeyCode> key(std::string_view name) {
    return key_by_name(name);
}

std::optional<KeyCode> plain_key(unsigned char c) {
    if (c == '\r' || c == '\n') return key("enter");
    if (c == '\t') return key("tab");
    if (c == 0x7F || c == 0x08) return key("backspace");
    if (c == ' ') return key("space");
    if (std::isalnum(c)) return key(std::string(1, static_cast<char>(std::tolower(c))));
    constexpr std::array<std::pair<char, std::string_view>, 11> punctuation{{{'-', "minus"},
                                                                             {'=', "equals"},
                                                                             {'[', "leftbracket"},
                                                                             {']', "rightbracket"},
                                                                             {';', "semicolon"},
                                                                             {'\'', "apostrophe"},
                                                                             {'`', "grave"},
                                                                             {'\\', "backslash"},
                                                                             {',', "comma"},
                                                                             {'.', "period"},
                                                                             {'/', "slash"}}};
    for (auto [ch, name] : punctuation)
        if (c == static_cast<unsigned char>(ch)) return key(name);
    return std::nullopt;
}

std::optional<KeyCode> sequence_key(std::string_view seq) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 24> table{{
        {"[A", "up"},      {"[B", "down"},    {"[C", "right"},   {"[D", "left"},
        {"[H", "home"},    {"[F", "end"},     {"[1~", "home"},   {"[4~", "end"},
        {"[2~", "insert"}, {"[3~", "delete"}, {"[5~", "pageup"}, {"[6~", "pagedown"},
        {"OP", "f1"},      {"OQ", "f2"},      {"OR", "f3"},      {"OS", "f4"},
        {"[15~", "f5"},    {"[17~", "f6"},    {"[18~", "f7"},    {"[19~", "f8"},
        {"[20~", "f9"},    {"[21~", "f10"},   {"[23~", "f11"},   {"[24~", "f12"},
    }};
    for (auto [s, name] : table)
        if (seq == s) return key(name);
    return std::nullopt;
}

} // namespace

std::vector<KeyCode> TerminalKeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
    if (!bytes.empty()) {
        pending_.append(bytes);
        last_input_ = now;
    }
    std::vector<KeyCode> out;
    decode(out, false);
    return out;
}

std::vector<KeyCode> TerminalKeyDecoder::poll(Clock::time_point now) {
    std::vector<KeyCode> out;
    // Nothing more came: what is left is a lone escape (or a broken sequence).
    if (!pending_.empty() && now - last_input_ >= kEscapeWait) decode(out, true);
    return out;
}

void TerminalKeyDecoder::decode(std::vector<KeyCode>& out, bool final) {
    std::size_t i = 0;
    while (i < pending_.size()) {
        auto c = static_cast<unsigned char>(pending_[i]);
        if (c != 0x1B) {
            if (auto k = plain_key(c)) out.push_back(*k);
            ++i;
            continue;
        }
        if (i + 1 >= pending_.size()) {
            if (!final) break; // a sequence may still follow
            out.push_back(*key("escape"));
            ++i;
            continue;
        }
        char kind = pending_[i + 1];
        if (kind != '[' && kind != 'O') { // escape, then an ordinary key
            out.push_back(*key("escape"));
            ++i;
            continue;
        }
        // CSI or SS3: parameters, then a final byte from @ to ~.
        std::size_t j = i + 2;
        while (j < pending_.size() && !(pending_[j] >= '@' && pending_[j] <= '~')) ++j;
        if (j >= pending_.size()) {
            if (!final) break;
            i = pending_.size(); // a broken sequence: dropped
            continue;
        }
        if (auto k = sequence_key(std::string_view(pending_).substr(i + 1, j - i)))
            out.push_back(*k);
        i = j + 1;
    }
    pending_.erase(0, i);
}

} // namespace host
