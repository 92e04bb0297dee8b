#pragma once
// The settings file, read through CLI11's configuration support: "key = value" lines whose keys
// are the long names of the options marked as settings, '#' comments (also after a value, after
// a space or tab) and blank lines. The
// command line wins over the file; a bad line is an error that names the file and the line.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace host {

// $XDG_CONFIG_HOME/globz/globz.conf, else ~/.config/globz/globz.conf; nothing when neither
// variable gives an absolute folder.
std::optional<std::filesystem::path> default_settings_path();

// A settings file is a few dozen lines; a longer file is refused unread.
inline constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

class SettingsFile : public CLI::Config {
  public:
    // Adds --config FILE to the app, reading `fallback` when it is not given (and not minding
    // when that file does not exist). The app must then take it as its config_formatter.
    // Unless `read`: then --config only names the file, which is not read.
    SettingsFile(CLI::App& app, const std::optional<std::filesystem::path>& fallback,
                 bool read = true);

    std::vector<CLI::ConfigItem> from_config(std::istream& input) const override;
    // The settings in force as a file one could save: what the command line or the file set,
    // and every other setting commented out with its default.
    std::string to_config(const CLI::App* app, bool, bool, std::string) const override;

    // The message with "FILE:LINE: " in front when it is about an option the file set (and
    // the command line did not); as it is otherwise.
    std::string locate(const std::string& message) const;
    // Whether the file gave the value of this setting (the command line did not).
    bool sets(const std::string& name) const { return applied_.contains(name); }
    // The one-line message for a settings file that cannot be read.
    std::string unreadable() const;
    // After parsing: a settings file that is there but was passed over (a folder, a file one
    // may not read), which is as much a failure as one named by --config.
    bool passed_over() const;

    // The settings file: the one --config names, else the usual one (empty when there is none).
    std::filesystem::path file() const;

  private:
    std::filesystem::path path() const { return file(); }

    CLI::App& app_;
    CLI::Option* option_ = nullptr;
    // Set while reading: the line of each setting, and of those the command line left to it.
    mutable std::map<std::string, int> lines_;
    mutable std::map<std::string, int> applied_;
    mutable bool read_ = false;
};

} // namespace host
