#include "host/cli/settings_file.h"

#include "host/cli/help_formatter.h"
#include "host/cli/near_miss.h"
#include "host/session/printable.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace host {

namespace {

std::string trim(const std::string& text) {
    const char* space = " \t\r";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The value without its quotes and without a comment after it: a '#' after a space or tab
// outside the quotes.
std::string value_of(const std::string& text) {
    if (!text.empty() && (text.front() == '"' || text.front() == '\'')) {
        std::size_t close = text.find(text.front(), 1);
        if (close != std::string::npos) {
            std::string rest = trim(text.substr(close + 1));
            if (rest.empty() || rest.front() == '#') return text.substr(1, close - 1);
        }
    }
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '#' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t'))
            return trim(text.substr(0, i));
    return text;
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

SettingsFile::SettingsFile(CLI::App& app, const std::optional<std::filesystem::path>& fallback,
                           bool read)
    : app_(app) {
    const std::string usual = fallback ? fallback->string() : std::string();
    const char* what = "Read the settings from FILE instead of globz.conf in "
                       "$XDG_CONFIG_HOME/globz (default ~/.config/globz)";
    if (read) {
        option_ = app.set_config("--config", usual, what);
    } else {
        option_ = app.add_option("--config")->description(what);
        option_->default_str(usual);
    }
    option_->type_name("FILE");
}

std::filesystem::path SettingsFile::file() const {
    if (option_->count() > 0 && !option_->results().empty()) return option_->results().front();
    return option_->get_default_str();
}

std::vector<CLI::ConfigItem> SettingsFile::from_config(std::istream& input) const {
    lines_.clear();
    applied_.clear();
    read_ = true;
    std::vector<CLI::ConfigItem> parsed;
    const std::string where = path().string() + ":";
    auto bad = [&](int line, const std::string& why) {
        return CLI::ConfigError(where + std::to_string(line) + ": " + why);
    };
    // Bounded before it is read: /dev/zero, or a link to it, would never end.
    std::string whole(kMaxSettingsBytes + 1, '\0');
    input.read(whole.data(), static_cast<std::streamsize>(whole.size()));
    whole.resize(static_cast<std::size_t>(input.gcount()));
    if (whole.size() > kMaxSettingsBytes)
        throw CLI::ConfigError(path().string() + ": longer than " +
                               std::to_string(kMaxSettingsBytes) +
                               " bytes, more than a settings file is; not read");
    std::istringstream lines(whole);
    std::string text;
    for (int line = 1; std::getline(lines, text); ++line) {
        std::string content = trim(text);
        if (content.empty() || content.front() == '#' || content.front() == ';') continue;
        std::size_t equals = content.find('=');
        if (equals == std::string::npos)
            throw bad(line,
                      "expected \"setting = value\", found \"" + printable(content, 60) + "\"");
        std::string key = trim(content.substr(0, equals));
        std::string value = value_of(trim(content.substr(equals + 1)));
        const CLI::Option* opt = app_.get_option_no_throw("--" + key);
        if (key.empty() || key.front() == '-' || !opt || !opt->get_configurable()) {
            std::string why = "no setting \"" + printable(key, 60) + "\"";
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

bool SettingsFile::passed_over() const {
    std::error_code ec;
    return !read_ && !path().empty() && std::filesystem::exists(path(), ec);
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
