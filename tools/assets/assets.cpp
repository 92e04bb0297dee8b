#include "tools/assets/assets.h"

#include "tools/assets/music.h"
#include "tools/assets/pictures.h"
#include "tools/assets/png_bytes.h"
#include "tools/pakfile/writer.h"

namespace assets {

std::vector<AssetFile> make_asset_files() {
    Music music = compose_music();
    return {
        {"skull.pak", pakfile::pack_smallest(pakfile::picture_bytes(draw_skull())).file},
        {"zupip.pak", pakfile::pack_smallest(pakfile::picture_bytes(draw_zupip())).file},
        {"flat1.pak", pakfile::pack_smallest(music.loop_bar).file},
        {"flat2.pak", pakfile::pack_smallest(music.turnaround_bar).file},
    };
}

std::vector<AssetFile> make_icon_files() {
    std::vector<AssetFile> icons;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        std::string name = std::to_string(size) + "x" + std::to_string(size) + "/apps/globz.png";
        icons.push_back({name, png_bytes(draw_skull_icon(size))});
    }
    return icons;
}

} // namespace assets
