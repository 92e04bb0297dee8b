#include "host/cli/near_miss.h"

#include <algorithm>
#include <numeric>

namespace host {

namespace {

// Optimal string alignment distance: insertions, deletions, changes and swaps of neighbours.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

} // namespace

std::optional<std::string> near_miss(std::string_view typed,
                                     const std::vector<std::string>& candidates) {
    if (typed.empty()) return std::nullopt;
    std::vector<const std::string*> beginning;
    for (const std::string& c : candidates)
        if (c.size() > typed.size() && c.starts_with(typed)) beginning.push_back(&c);
    if (beginning.size() == 1) return *beginning.front();
    // Or the only one with a word of its own that begins so: "sand" for falling_sand.
    if (typed.size() >= 3) {
        std::vector<const std::string*> word;
        for (const std::string& c : candidates)
            for (std::size_t at = c.find_first_of("-_"); at != std::string::npos;
                 at = c.find_first_of("-_", at + 1))
                if (std::string_view(c).substr(at + 1).starts_with(typed)) {
                    word.push_back(&c);
                    break;
                }
        if (word.size() == 1 && beginning.empty()) return *word.front();
    }

    constexpr std::size_t kMost = 2;
    std::size_t best = kMost + 1;
    const std::string* found = nullptr;
    bool tie = false;
    for (const std::string& c : candidates) {
        std::size_t d = edit_distance(typed, c);
        if (d < best) {
            best = d;
            found = &c;
            tie = false;
        } else if (d == best) {
            tie = true;
        }
    }
    // Two edits of a very short word could make almost anything.
    if (!found || tie || best >= typed.size()) return std::nullopt;
    return *found;
}

} // namespace host
