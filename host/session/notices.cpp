#include "host/session/notices.h"

#include <cstdio>

namespace host {

Notices::Notices(std::function<void()> before_line)
    : std::ostream(static_cast<std::streambuf*>(this)), before_line_(std::move(before_line)) {}

int Notices::overflow(int c) {
    if (c == std::char_traits<char>::eof()) return std::char_traits<char>::not_eof(c);
    if (line_start_ && before_line_) before_line_();
    line_start_ = c == '\n';
    std::fputc(c, stderr);
    if (line_start_) std::fflush(stderr);
    return c;
}

} // namespace host
