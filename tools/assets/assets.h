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

// The desktop icon at the sizes desktops ask for, as PNG files named for the hicolor theme
// ("48x48/apps/globz.png"); the same bytes on every call and every build.
std::vector<AssetFile> make_icon_files();

} // namespace assets
