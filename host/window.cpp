/*
 * Shows pictures in an SDL window: show() converts a picture and uploads it to a streaming
 * texture, draw() composes it on black in the back buffer, and present() puts that on the screen.
 * Two flags tie the steps together: dirty_ says the screen is out of date, drawn_ that the back
 * buffer holds the current composition. A new picture, a window event that touches the contents or
 * a full-screen switch sets the first and clears the second.
 */
#include "host/window.h"

#include <cstring>

namespace host {

namespace {

// Rethrown as NoDisplay so that a missing video system reaches the caller as the same type as a
// failed window or renderer.
SdlSubsystem open_video() {
    try {
        return SdlSubsystem(SDL_INIT_VIDEO);
    } catch (const std::runtime_error& e) {
        throw NoDisplay(e.what());
    }
}

// A positive setting wins; otherwise the scale is fitted to the first display's usable area, or is
// 2 when SDL can't report it.
int initial_scale(const WindowSettings& settings) {
    if (settings.scale > 0) return settings.scale;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 2;
    return default_scale(usable.w, usable.h);
}

} // namespace

// The handles start empty with their SDL destroy functions attached, so a throw part-way releases
// whatever was already made.
Window::Window(const WindowSettings& settings)
    : video_(open_video()), window_(nullptr, SDL_DestroyWindow),
      renderer_(nullptr, SDL_DestroyRenderer), texture_(nullptr, SDL_DestroyTexture) {
    int scale = initial_scale(settings);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_.reset(SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   scale * kUnitWidth, scale * kUnitHeight, flags));
    if (!window_) throw NoDisplay(SDL_GetError());
    SDL_SetWindowMinimumSize(window_.get(), kUnitWidth, kUnitHeight);
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1,
                                       SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
    // Falls back to whatever renderer SDL offers, with vsync no longer asked for, so present() may
    // then return without waiting.
    if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    if (!renderer_) throw NoDisplay(SDL_GetError());
    if (settings.fullscreen) SDL_ShowCursor(SDL_DISABLE);
}

Window::~Window() = default;

// Returns false, leaving texture and flags untouched, when the picture equals the last one.
bool Window::show(const machine::Image& picture) {
    std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
    scratch_.resize(pixels);
    const std::uint8_t* rgb = picture.rgb.data();
    // Packs each pixel as opaque ARGB: bytes 12 34 56 (hex) become 0xFF123456.
    for (std::size_t i = 0; i < pixels; ++i, rgb += 3)
        scratch_[i] =
            0xFF000000u | std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
    // Compared apart from the pixels, since 320x200 and 200x320 hold equally many and could match
    // as flat arrays.
    bool resized = picture.width != texture_width_ || picture.height != texture_height_;
    if (!resized && scratch_ == shown_) return false;
    if (resized) {
        texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, picture.width,
                                         picture.height));
        if (!texture_)
            throw std::runtime_error(std::string("cannot make the picture's texture: ") +
                                     SDL_GetError());
        SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
        texture_width_ = picture.width;
        texture_height_ = picture.height;
    }
    // Must precede the upload, which reads shown_. Swapping keeps both allocations for reuse.
    shown_.swap(scratch_);
    void* target = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), nullptr, &target, &pitch) == 0) {
        auto* row = static_cast<std::uint8_t*>(target);
        const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 4;
        // Copied row by row because the pitch may exceed the row's own bytes: 320 pixels need
        // 1280, but the texture's rows may lie further apart.
        for (int y = 0; y < picture.height; ++y, row += pitch)
            std::memcpy(row, &shown_[static_cast<std::size_t>(y) * picture.width], row_bytes);
        SDL_UnlockTexture(texture_.get());
    }
    dirty_ = true;
    drawn_ = false;
    return true;
}

PictureRect Window::picture_rect() const {
    int w = 0, h = 0;
    // Asks the renderer, not the window, because on a high-DPI display the output has more pixels
    // than the window's nominal size.
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    return host::picture_rect(w, h);
}

void Window::draw() {
    if (drawn_) return;
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    // Before the first picture there is no texture, and the window is plain black.
    if (texture_) {
        PictureRect r = picture_rect();
        SDL_Rect dst{r.x, r.y, r.w, r.h};
        SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &dst);
    }
    drawn_ = true;
}

void Window::present() {
    draw();
    SDL_RenderPresent(renderer_.get());
    // The back buffer's contents are undefined after a present.
    drawn_ = false;
    dirty_ = false;
}

machine::Image Window::capture() {
    // Reading back needs a composed back buffer, which a preceding present() has invalidated.
    draw();
    PictureRect r = picture_rect();
    machine::Image image;
    image.resize(r.w, r.h);
    SDL_Rect area{r.x, r.y, r.w, r.h};
    // An empty rectangle skips the read and gives an empty image. Rows are packed at three bytes a
    // pixel.
    if (r.w > 0 && r.h > 0 &&
        SDL_RenderReadPixels(renderer_.get(), &area, SDL_PIXELFORMAT_RGB24, image.rgb.data(),
                             r.w * 3) != 0)
        throw std::runtime_error(std::string("cannot read the picture back: ") + SDL_GetError());
    return image;
}

bool Window::fullscreen() const {
    // SDL's desktop full-screen flag includes the plain full-screen bit, so either mode counts.
    return (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void Window::toggle_fullscreen() {
    // Taken from the window's actual state, so there is no separate flag to fall out of step.
    bool on = !fullscreen();
    SDL_SetWindowFullscreen(window_.get(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
    dirty_ = true;
    drawn_ = false;
}

void Window::window_event(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        dirty_ = true;
        drawn_ = false;
        break;
    default:
        break;
    }
}

void Window::hide() {
    SDL_HideWindow(window_.get());
}

// 0 means the rate is unknown, which is also SDL's own value for an unspecified rate; check before
// dividing by it.
double Window::refresh_hz() const {
    int display = SDL_GetWindowDisplayIndex(window_.get());
    SDL_DisplayMode mode{};
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate;
}

std::string Window::renderer_name() const {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_.get(), &info) != 0) return "unknown";
    return info.name;
}

} // namespace host
