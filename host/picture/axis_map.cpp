#include "host/picture/axis_map.h"

namespace host::picture {

std::vector<AxisSample> nearest_axis(int source, int output) {
    std::vector<AxisSample> map(static_cast<std::size_t>(output > 0 ? output : 0));
    if (source <= 0) return map;
    for (int p = 0; p < output; ++p) {
        int s = static_cast<int>((2 * static_cast<long long>(p) + 1) * source /
                                 (2 * static_cast<long long>(output)));
        map[static_cast<std::size_t>(p)] = {s, s, 0};
    }
    return map;
}

std::vector<AxisSample> coverage_axis(int source, int output) {
    if (output < source || source <= 0) return nearest_axis(source, output);
    std::vector<AxisSample> map(static_cast<std::size_t>(output));
    const long long n = source, w = output;
    for (long long p = 0; p < w; ++p) {
        // Output pixel p spans [p n / w, (p + 1) n / w) in source pixels.
        int left = static_cast<int>(p * n / w);
        int right = static_cast<int>(((p + 1) * n - 1) / w);
        AxisSample& s = map[static_cast<std::size_t>(p)];
        s.first = left;
        s.second = right;
        if (left != right) {
            long long share = (p + 1) * n - right * w; // of the right pixel, in units of 1 / n
            s.weight = static_cast<int>((256 * share + n / 2) / n);
            if (s.weight == 0) s.second = left;
            if (s.weight == 256) {
                s.first = right;
                s.weight = 0;
            }
        }
    }
    return map;
}

std::vector<AxisSample> axis_for(Scaling scaling, int source, int output) {
    return scaling == Scaling::Sharp ? coverage_axis(source, output) : nearest_axis(source, output);
}

} // namespace host::picture
