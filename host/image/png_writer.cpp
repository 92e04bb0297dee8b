/*
 * Encodes an RGB image as an 8-bit PNG into a staged file, which takes the target's place only
 * after encoding, flushing and closing have all succeeded. write_to turns libpng's jumps into a
 * bool, and write_png turns that bool and errno into an exception. On a throw, the StagedFile's
 * destructor removes the hidden file if there is one.
 */
#include "host/image/png_writer.h"

#include "host/image/staged_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace host {

namespace {

// libpng's own handler would print to standard error; the caller says what went wrong.
[[noreturn]] void png_failed(png_structp png, png_const_charp) {
    // libpng requires that an error handler does not return; this jump lands at the setjmp in
    // write_to.
    png_longjmp(png, 1);
}

void png_warning_ignored(png_structp, png_const_charp) {}

// Writes the PNG to an open file; false when libpng or the file failed.
bool write_to(std::FILE* file, const machine::Image& image) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warning_ignored);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::bad_alloc();
    }
    // Built before setjmp, so that a jump skips no construction and the vector is destroyed on
    // either return.
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[y] = const_cast<png_bytep>(&image.rgb[static_cast<std::size_t>(y) * image.width * 3]);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // stdio may still hold the last bytes, so a full disk can first show up here.
    return std::fflush(file) == 0 && !std::ferror(file);
}

} // namespace

void write_png(const std::filesystem::path& path, const machine::Image& image) {
    StagedFile staged(path);
    std::FILE* file = std::fopen(staged.path().c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
    errno = 0;
    bool written = write_to(file, image);
    // Saved at once, because fclose may change errno.
    int error = errno;
    // The file is closed either way, but a close error counts only if the writing succeeded, so
    // the first failure is the one reported.
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written)
        throw std::runtime_error("cannot write " + path.string() +
                                 (error ? std::string(": ") + std::strerror(error) : ""));
    staged.commit();
}

} // namespace host
