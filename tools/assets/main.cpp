// make_assets DIR: writes the demo's asset files into DIR.
// make_assets --icons DIR: writes the desktop icons into DIR as a hicolor icon theme tree.
#include "tools/assets/assets.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    bool icons = argc == 3 && std::string_view(argv[1]) == "--icons";
    if (argc != 2 && !icons) {
        std::cerr << "usage: make_assets DIR\n       make_assets --icons DIR\n";
        return 2;
    }
    std::filesystem::path dir = argv[argc - 1];
    for (const assets::AssetFile& asset :
         icons ? assets::make_icon_files() : assets::make_asset_files()) {
        std::filesystem::path path = dir / asset.name;
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(asset.bytes.data()),
                  static_cast<std::streamsize>(asset.bytes.size()));
        out.close();
        if (!out) {
            std::cerr << "make_assets: cannot write " << path.string() << "\n";
            return 1;
        }
    }
    return 0;
}
