#include "host/session/key_feeder.h"

namespace host {

KeyFeeder::KeyFeeder(machine::Machine& machine, std::vector<KeyEvent> script,
                     machine::Nanoseconds patience)
    : machine_(machine) {
    for (KeyEvent& ev : script) {
        if (!ev.at_retrace) ++pending_timed_;
        if (ev.at_retrace) {
            at_retrace_.emplace(ev.at_retrace, std::move(ev));
        } else {
            timed_.push_back(std::move(ev));
            machine_.scheduler().at(timed_.back().time,
                                    [this, i = timed_.size() - 1] { perform(timed_[i]); });
        }
    }
    // Only keys due at a time hold the Enter back: no retrace is observed while the program
    // waits on the keyboard, so a key due at a retrace could never come there.
    machine_.set_idle_watch(patience, [this] { waited(); });
}

void KeyFeeder::waited() {
    if (unattended_) {
        tap(*key_by_name("escape"));
        tap(*key_by_name("enter"));
    } else if (pending_timed_ == 0) {
        if (auto_enter_)
            tap(*key_by_name("enter"));
        else if (on_prompt_)
            on_prompt_();
    }
}

void KeyFeeder::end_unattended() {
    unattended_ = true;
    tap(*key_by_name("escape"));
}

void KeyFeeder::press(const KeyCode& key) {
    machine_.keyboard().send(key.press());
}
void KeyFeeder::release(const KeyCode& key) {
    machine_.keyboard().send(key.release());
}

void KeyFeeder::tap(const KeyCode& key) {
    press(key);
    machine_.scheduler().at(machine_.now() + kTapLength, [this, key] { release(key); });
}

void KeyFeeder::perform(const KeyEvent& event) {
    bool timed = event.at_retrace == 0;
    switch (event.action) {
    case KeyEvent::Action::Tap:
        press(event.key);
        // A tap counts as done once the release is out too.
        machine_.scheduler().at(machine_.now() + kTapLength, [this, timed, key = event.key] {
            release(key);
            if (timed) --pending_timed_;
        });
        return;
    case KeyEvent::Action::Down:
        press(event.key);
        break;
    case KeyEvent::Action::Up:
        release(event.key);
        break;
    }
    if (timed) --pending_timed_;
}

void KeyFeeder::retrace_observed(const machine::Machine&, std::uint64_t n) {
    auto [first, last] = at_retrace_.equal_range(n);
    for (auto it = first; it != last; ++it) perform(it->second);
    at_retrace_.erase(first, last);
}

} // namespace host
