#pragma once
// Every asset file of the demo, made from our own generators and packed with our own writer.
#include <cstdint>
#include <string>
#include <vector>

namespace assets {

struct AssetFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// skull.pak, zupip.pak, flat1.pak and flat2.pak; the same bytes on every call and every build.
std::vector<AssetFile> make_asset_files();

} // namespace assets
