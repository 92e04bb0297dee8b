// make_assets DIR: writes the demo's asset files into DIR.
#include "tools/assets/assets.h"

#include <filesystem>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_assets DIR\n";
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const assets::AssetFile& asset : assets::make_asset_files()) {
        std::filesystem::path path = dir / asset.name;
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
