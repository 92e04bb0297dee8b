#pragma once
// --help as a person reads it: options in their groups, within 80 columns, each with the
// placeholder of what it takes (FILE, DIR, N, ...) and none of CLI11's type names, defaults
// or "Excludes:" lists, which the descriptions say in words where it matters.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace host {

class HelpFormatter : public CLI::Formatter {
  public:
    static constexpr std::size_t kWidth = 80;
    static constexpr std::size_t kNameColumn = 26;

    // Groups are shown in this order, any others after them.
    explicit HelpFormatter(std::vector<std::string> group_order)
        : group_order_(std::move(group_order)) {}

    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;
    std::string make_option(const CLI::Option* opt, bool is_positional) const override;
    std::string make_option_opts(const CLI::Option* opt) const override;
    std::string make_description(const CLI::App* app) const override;
    std::string make_footer(const CLI::App* app) const override;

  private:
    std::vector<std::string> group_order_;
};

// `text`, which starts at column `indent`, wrapped at spaces to lines of at most `width`
// columns, every line after the first indented by `indent` spaces; a word longer than a line
// stands alone.
std::string wrap_text(const std::string& text, std::size_t indent, std::size_t width);

// The keys of the window and of the terminal, for the end of --help.
std::string keys_help();

} // namespace host
