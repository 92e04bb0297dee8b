#include "host/session/key_script.h"

#include "host/session/moment.h"
#include "host/session/printable.h"

#include <stdexcept>
#include <string>

namespace host {

namespace {

[[noreturn]] void bad(std::string_view entry, std::string_view why) {
    throw std::invalid_argument("bad key event '" + printable(entry, 60) +
                                "': " + printable(why, 100));
}

} // namespace

std::vector<KeyEvent> parse_key_script(std::string_view script) {
    if (script.size() > kMaxKeyScriptBytes)
        throw std::invalid_argument("the key script is " + std::to_string(script.size()) +
                                    " bytes long, more than the " +
                                    std::to_string(kMaxKeyScriptBytes) + " a script may be");
    std::vector<KeyEvent> events;
    std::size_t i = 0;
    while (i < script.size()) {
        if (script[i] == ' ' || script[i] == ',' || script[i] == '\t' || script[i] == '\n') {
            ++i;
            continue;
        }
        std::size_t end = script.find_first_of(" ,\t\n", i);
        if (end == std::string_view::npos) end = script.size();
        std::string_view entry = script.substr(i, end - i);
        i = end;

        auto at = entry.find('@');
        if (at == std::string_view::npos)
            bad(entry, "expected KEY@TIME, e.g. enter@2.5s or escape@r1200");
        std::string_view name = entry.substr(0, at);
        std::string_view when = entry.substr(at + 1);

        KeyEvent ev;
        ev.text = std::string(entry);
        if (name.ends_with("-down")) {
            ev.action = KeyEvent::Action::Down;
            name.remove_suffix(5);
        } else if (name.ends_with("-up")) {
            ev.action = KeyEvent::Action::Up;
            name.remove_suffix(3);
        }
        auto key = key_by_name(name);
        if (!key) bad(entry, "unknown key '" + std::string(name) + "'");
        ev.key = *key;
        try {
            Moment m = parse_moment(when);
            ev.at_retrace = m.at_retrace;
            ev.time = m.time;
        } catch (const std::invalid_argument& e) {
            bad(entry, e.what());
        }
        events.push_back(std::move(ev));
    }
    return events;
}

} // namespace host
