#include "tools/assets/assets.h"

#include "tools/assets/music.h"
#include "tools/assets/pictures.h"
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

} // namespace assets
