#include "host/cli/help_formatter.h"

#include "host/player/player.h"

#include <algorithm>
#include <sstream>

namespace host {

std::string wrap_text(const std::string& text, std::size_t indent, std::size_t width) {
    std::string out, line;
    std::istringstream words(text);
    std::string word;
    std::size_t start = indent; // where `line` begins on the screen
    auto flush = [&] {
        out += line;
        out += '\n';
        out.append(indent, ' ');
        line.clear();
        start = indent;
    };
    while (words >> word) {
        if (!line.empty() && start + line.size() + 1 + word.size() > width) flush();
        if (!line.empty()) line += ' ';
        line += word;
    }
    out += line;
    return out;
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string name,
                                     CLI::AppFormatMode) const {
    std::vector<std::string> groups = group_order_;
    for (const std::string& group : app->get_groups())
        if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
    std::string out = make_description(app) + make_usage(app, std::move(name));
    for (const std::string& group : groups) {
        std::vector<const CLI::Option*> options = app->get_options([&](const CLI::Option* opt) {
            return opt->get_group() == group && opt->nonpositional();
        });
        if (!options.empty()) out += make_group(group, false, options);
    }
    return out + '\n' + make_footer(app);
}

std::string HelpFormatter::make_option_opts(const CLI::Option* opt) const {
    if (opt->get_type_size() == 0) return {};
    // CLI11 adds its validators to the type name after a colon: keep only the placeholder.
    std::string name = opt->get_type_name();
    name = name.substr(0, name.find(':'));
    return name.empty() ? std::string() : " " + name;
}

std::string HelpFormatter::make_option(const CLI::Option* opt, bool is_positional) const {
    std::string name = "  " + make_option_name(opt, is_positional) + make_option_opts(opt);
    std::string out = name;
    if (name.size() + 2 > kNameColumn) {
        out += '\n';
        out.append(kNameColumn, ' ');
    } else {
        out.append(kNameColumn - name.size(), ' ');
    }
    out += wrap_text(opt->get_description(), kNameColumn, kWidth);
    return out + '\n';
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
    std::string description = app->get_description();
    return description.empty() ? std::string() : wrap_text(description, 0, kWidth) + '\n';
}

std::string HelpFormatter::make_footer(const CLI::App* app) const {
    const std::string& footer = app->get_footer();
    return footer.empty() ? std::string() : footer + '\n';
}

std::string keys_help() {
    struct Key {
        const char* name;
        const char* what;
    };
    const Key window[] = {
        {"Enter", "starts the demo at the first prompt and ends it at the last"},
        {"Escape", "ends the demo at once, through the shut-down report"},
        {"F9", "the next scaling: integer, sharp, fit"},
        {"F10", "the CRT look on and off"},
        {"F11, Alt+Enter", "full screen on and off"},
        {"F12", "saves a PNG of the window into the screenshots folder"},
        {"any other key", "goes to the emulated keyboard"},
    };
    std::string out = "Keys in the window:\n";
    for (const Key& key : window) {
        std::string line = std::string("  ") + key.name;
        line.append(HelpFormatter::kNameColumn - line.size(), ' ');
        out += line + wrap_text(key.what, HelpFormatter::kNameColumn, HelpFormatter::kWidth) + '\n';
    }
    out += "\nKeys in the terminal:\n  " +
           wrap_text("the player's keys (below) as in the window; Enter, Escape, and the other "
                     "letters, digits and function keys go to the emulated keyboard; Ctrl+C ends "
                     "the run through the shut-down report; Ctrl+Z stops "
                     "globz and fg carries on.",
                     2, HelpFormatter::kWidth) +
           '\n';
    out += "\nThe player's keys, in the window and the terminal alike:\n";
    for (const ControlKey& key : control_keys()) {
        std::string line = std::string("  ") + key.key;
        line.append(HelpFormatter::kNameColumn - line.size(), ' ');
        out += line + wrap_text(key.does, HelpFormatter::kNameColumn, HelpFormatter::kWidth) + '\n';
    }
    return out;
}

} // namespace host
