#include "host/cli/settings_file.h"

#include "host/cli/help_formatter.h"
#include "host/cli/near_miss.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace host {

namespace {

std::string trim(const std::string& text) {
    const char* space = " \t\r";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string unquote(const std::string& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The text as comment lines within 80 columns.
std::string comment(const std::string& text) {
    std::string out = "# ";
    for (char c : wrap_text(text, 0, 78))
        out += c == '\n' ? std::string("\n# ") : std::string(1, c);
    return out + "\n";
}

std::vector<std::string> setting_names(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* opt : app.get_options())
        if (opt->get_configurable() && !opt->get_lnames().empty())
            names.push_back(opt->get_lnames().front());
    return names;
}

} // namespace

std::optional<std::filesystem::path> default_settings_path() {
    for (const char* variable : {"XDG_CONFIG_HOME", "HOME"}) {
        const char* value = std::getenv(variable);
        if (!value || value[0] != '/') continue;
        std::filesystem::path base(value);
        if (std::string_view(variable) == "HOME") base /= ".config";
        return base / "globz" / "globz.conf";
    }
    return std::nullopt;
}

SettingsFile::SettingsFile(CLI::App& app, const std::optional<std::filesystem::path>& fallback)
    : app_(app) {
    option_ = app.set_config("--config", fallback ? fallback->string() : std::string(),
                             "Read the settings from FILE instead of globz.conf in "
                             "$XDG_CONFIG_HOME/globz (default ~/.config/globz)");
    option_->type_name("FILE");
}

std::filesystem::path SettingsFile::path() const {
    if (option_->count() > 0 && !option_->results().empty()) return option_->results().front();
    return option_->get_default_str();
}

std::vector<CLI::ConfigItem> SettingsFile::from_config(std::istream& input) const {
    lines_.clear();
    applied_.clear();
    std::vector<CLI::ConfigItem> parsed;
    const std::string where = path().string() + ":";
    auto bad = [&](int line, const std::string& why) {
        return CLI::ConfigError(where + std::to_string(line) + ": " + why);
    };
    std::string text;
    for (int line = 1; std::getline(input, text); ++line) {
        std::string content = trim(text);
        if (content.empty() || content.front() == '#' || content.front() == ';') continue;
        std::size_t equals = content.find('=');
        if (equals == std::string::npos)
            throw bad(line, "expected \"setting = value\", found \"" + content + "\"");
        std::string key = trim(content.substr(0, equals));
        std::string value = unquote(trim(content.substr(equals + 1)));
        const CLI::Option* opt = app_.get_option_no_throw("--" + key);
        if (key.empty() || key.front() == '-' || !opt || !opt->get_configurable()) {
            std::string why = "no setting \"" + key + "\"";
            if (auto meant = near_miss(key, setting_names(app_)))
                why += "; did you mean " + *meant + "?";
            throw bad(line, why);
        }
        if (auto seen = lines_.find(key); seen != lines_.end())
            throw bad(line, "\"" + key + "\" is set again (first on line " +
                                std::to_string(seen->second) + ")");
        lines_[key] = line;
        if (opt->count() == 0) applied_[key] = line;
        CLI::ConfigItem item;
        item.name = key;
        item.inputs = {value};
        parsed.push_back(std::move(item));
    }
    return parsed;
}

std::string SettingsFile::to_config(const CLI::App* app, bool, bool, std::string) const {
    std::string out = "# globz settings; the command line wins over them.\n";
    for (const CLI::Option* opt : app->get_options()) {
        if (!opt->get_configurable() || opt->get_lnames().empty()) continue;
        const std::string& name = opt->get_lnames().front();
        out += "\n" + comment(opt->get_description());
        const bool flag = opt->get_expected_min() == 0;
        if (opt->count() > 0) {
            std::string value = flag ? (opt->as<bool>() ? "true" : "false") : opt->results().back();
            out += name + " = " + value + "\n";
        } else {
            out += "# " + name + " = " + (flag ? "false" : opt->get_default_str()) + "\n";
        }
    }
    return out;
}

std::string SettingsFile::locate(const std::string& message) const {
    for (const auto& [key, line] : applied_) {
        std::string name = "--" + key;
        std::size_t at = message.find(name);
        bool whole = at != std::string::npos &&
                     (at + name.size() == message.size() ||
                      !(std::isalnum(static_cast<unsigned char>(message[at + name.size()])) ||
                        message[at + name.size()] == '-'));
        if (whole) return path().string() + ":" + std::to_string(line) + ": " + message;
    }
    return message;
}

std::string SettingsFile::unreadable() const {
    std::filesystem::path file = path();
    std::error_code ec;
    int error = std::filesystem::is_directory(file, ec) ? EISDIR : 0;
    if (error == 0) {
        std::ifstream probe(file);
        error = probe ? 0 : errno;
    }
    return "cannot read " + file.string() + ": " + std::strerror(error ? error : EIO);
}

} // namespace host
