#pragma once
#include "host/session/keys.h"
#include "machine/machine.h"

#include <functional>
#include <map>
#include <vector>

namespace host {

// Feeds key events to the machine's keyboard: a script at virtual times or observed
// retraces, and Enter whenever the program waits for a key with no timed script key to come.
class KeyFeeder : public machine::DisplayObserver {
  public:
    static constexpr machine::Nanoseconds kPatience = 200 * machine::kMillisecond;

    // Enter comes at a prompt once the program has waited `patience` for a key.
    KeyFeeder(machine::Machine& machine, std::vector<KeyEvent> script,
              machine::Nanoseconds patience = kPatience);

    void press(const KeyCode& key);
    void release(const KeyCode& key);
    void tap(const KeyCode& key);
    // Stop pressing Enter at prompts by itself (a person is at the keyboard).
    void set_auto_enter(bool on) { auto_enter_ = on; }
    // Without auto Enter, called instead when the program has waited `patience` for a key
    // (a person is to answer the prompt).
    void set_on_prompt(std::function<void()> callback) { on_prompt_ = std::move(callback); }
    // Keys of the script due at a virtual time that have not been sent yet.
    bool timed_keys_pending() const { return pending_timed_ > 0; }
    // Nobody is left at the keyboard (the window closed, a signal): Escape now, and Escape and
    // Enter at every later wait for a key, so the program runs its shut-down and ends.
    void end_unattended();

    void retrace_observed(const machine::Machine&, std::uint64_t n) override;

  private:
    void perform(const KeyEvent& event);
    void waited();

    machine::Machine& machine_;
    std::multimap<std::uint64_t, KeyEvent> at_retrace_;
    std::vector<KeyEvent> timed_;   // the script's keys due at a virtual time, by index
    std::size_t pending_timed_ = 0; // script keys due at a virtual time, not yet sent
    bool auto_enter_ = true;
    bool unattended_ = false;
    std::function<void()> on_prompt_;
};

} // namespace host
