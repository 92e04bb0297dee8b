/*
 * Opens the SDL window and draws the machine's picture, and the inspector's panel if shown, either
 * through an SDL renderer or straight into the window's surface. The constructor picks the path
 * once, and a null renderer_ marks the surface path from then on. New pictures, looks and panels
 * are only stored and flagged; the drawing waits for present() or capture(), which share draw().
 * Two flags steer this: dirty_ asks for a present, while drawn_ says the back buffer already holds
 * the current frame. Code that changes what is visible has to set dirty_ and clear drawn_
 * together.
 */
#include "host/window/window.h"

#include <cctype>
#include <cstring>
#include <string>

namespace host {

namespace {

// Runs first among the constructor's steps, as video_ is the first member. Failures to start SDL's
// video come out as NoDisplay, so a caller can tell a missing display from other runtime errors.
SdlSubsystem open_video() {
    require_display_named();
    // A Wayland display that cannot be reached would have libwayland say so on standard
    // error: go straight to X (DISPLAY is set then).
    if (wayland_display_unreachable() && !SDL_getenv("SDL_VIDEODRIVER"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // SdlSubsystem reports a failed start as a plain runtime_error; its text is kept in the
    // NoDisplay.
    try {
        return SdlSubsystem(SDL_INIT_VIDEO);
    } catch (const std::runtime_error& e) {
        throw NoDisplay(e.what());
    }
}

// Without a display SDL falls back to drivers that show nothing; only a driver asked for by
// name may be one of those.
void require_visible_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    bool invisible =
        driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                   std::strcmp(driver, "evdev") == 0);
    if (invisible && !SDL_getenv("SDL_VIDEODRIVER"))
        throw NoDisplay(std::string("only the ") + driver + " video driver");
}

// A positive setting wins over the desktop's size. If SDL cannot tell the usable area of display
// 0, the scale is 2, which with steps of 320 x 240 gives 640 x 480.
int initial_scale(const WindowSettings& settings) {
    if (settings.scale > 0) return settings.scale;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 2;
    return default_scale(usable.w, usable.h);
}

// Whether the renderer's drawing is done by the CPU (Mesa's llvmpipe and the like).
bool renders_in_software(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    // A renderer that cannot describe itself counts as software, which sends the window to the
    // surface path.
    if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
    std::string name = info.name;
    if (name == "software") return true;
    // A prefix test, so that "opengles2" is examined as well as "opengl". Renderers on other
    // graphics interfaces are taken to be hardware.
    if (name.rfind("opengl", 0) != 0) return false;
    // The renderer's context is current right after its creation.
    using GetString = const unsigned char* (*)(unsigned);
    // Fetched through SDL at run time, so the program need not link to an OpenGL library. If the
    // function or its answer is missing, the renderer is kept.
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned kGlRenderer = 0x1F01;
    const unsigned char* text = get_string ? get_string(kGlRenderer) : nullptr;
    if (!text) return false;
    std::string gl = reinterpret_cast<const char*>(text);
    // Driver names vary in case, and the search below is for lower-case words. The cast to
    // unsigned char is required: tolower is undefined for negative char values.
    for (char& c : gl) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software"})
        if (gl.find(soft) != std::string::npos) return true;
    return false;
}

// Empty and negative sizes are skipped, so callers can pass the differences they compute without
// checking them.
void fill_black(SDL_Surface* s, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    SDL_Rect r{x, y, w, h};
    SDL_FillRect(s, &r, SDL_MapRGB(s->format, 0, 0, 0));
}

} // namespace

// The member order matters beyond this list: video_ is declared before the window, the renderer
// and the textures, so SDL's video outlives them when the members are destroyed in reverse.
Window::Window(const WindowSettings& settings)
    : video_(open_video()), window_(nullptr, SDL_DestroyWindow),
      renderer_(nullptr, SDL_DestroyRenderer), texture_(nullptr, SDL_DestroyTexture),
      look_(settings.look), cpu_texture_(nullptr, SDL_DestroyTexture),
      panel_texture_(nullptr, SDL_DestroyTexture) {
    require_visible_driver();
    int scale = initial_scale(settings);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_.reset(SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   scale * picture::kUnitWidth, scale * picture::kUnitHeight,
                                   flags));
    if (!window_) throw NoDisplay(SDL_GetError());
    // Set up as soon as there is a window, so that a display lost during the remaining steps is
    // noted too.
    loss_.watch(window_.get());
    SDL_SetWindowMinimumSize(window_.get(), picture::kUnitWidth, picture::kUnitHeight);

    // SDL also reads this hint from the environment variable. A renderer asked for by name is kept
    // even if it draws on the CPU.
    bool forced = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    // SDL's own switch for "no acceleration" goes to the window's pixels without trying OpenGL.
    bool accelerate = SDL_GetHintBoolean(SDL_HINT_FRAMEBUFFER_ACCELERATION, SDL_TRUE);
    if (accelerate || forced)
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1,
                                           SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
    // The renderer has to go before the surface is requested below: SDL does not allow both on one
    // window.
    if (renderer_ && !forced && renders_in_software(renderer_.get())) renderer_.reset();
    if (!renderer_) {
        // Straight into the window's pixels (X11's shared memory), without OpenGL in between.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // Asked for here so that a window without pixels fails at construction as NoDisplay. The
        // hint must be set before this first request, when SDL decides how to back the surface.
        if (!SDL_GetWindowSurface(window_.get())) throw NoDisplay(SDL_GetError());
    }
    if (settings.fullscreen) SDL_ShowCursor(SDL_DISABLE);
}

Window::~Window() {
    // With the display gone SDL would wait forever for the server to confirm the window's
    // end: leave it and the rest to the process's exit.
    if (lost()) {
        texture_.release();
        renderer_.release();
        window_.release();
        video_.abandon();
    }
}

// Converts the picture to ARGB in scratch_ and compares that with the last one, so an unchanged
// picture costs no upload and no present.
bool Window::show(const machine::Image& picture) {
    std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
    scratch_.resize(pixels);
    const std::uint8_t* rgb = picture.rgb.data();
    // Packs three bytes into one opaque pixel: 12h, 34h, 56h become FF123456h.
    for (std::size_t i = 0; i < pixels; ++i, rgb += 3)
        scratch_[i] =
            0xFF000000u | std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
    // Comparing pixels alone is not enough: an all-black 320 x 200 picture and a 200 x 320 one
    // hold the same values.
    bool resized = picture.width != picture_width_ || picture.height != picture_height_;
    if (!resized && scratch_ == shown_) return false;
    // Swapping leaves the old buffer as the next call's scratch space, so pictures of a steady
    // size need no new allocation.
    shown_.swap(scratch_);
    // The RGB original is kept as well, because the CPU drawing works from it each time, also
    // after a resize or a new look without a new picture.
    picture_ = picture;
    picture_width_ = picture.width;
    picture_height_ = picture.height;
    dirty_ = true;
    drawn_ = false;
    if (!renderer_) return true;

    if (resized) {
        texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, picture.width,
                                         picture.height));
        if (!texture_)
            throw std::runtime_error(std::string("cannot make the picture's texture: ") +
                                     SDL_GetError());
        // Nearest keeps the picture's pixels hard-edged when the renderer enlarges them.
        SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
    }
    void* target = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), nullptr, &target, &pitch) == 0) {
        auto* row = static_cast<std::uint8_t*>(target);
        const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 4;
        // Copied row by row because the texture's pitch may be larger than the picture's row.
        for (int y = 0; y < picture.height; ++y, row += pitch)
            std::memcpy(row, &shown_[static_cast<std::size_t>(y) * picture.width], row_bytes);
        SDL_UnlockTexture(texture_.get());
    }
    return true;
}

// Ask again for each drawing instead of keeping the pointer, which a resize invalidates.
SDL_Surface* Window::surface() const {
    // SDL makes a new one after a resize.
    SDL_Surface* s = SDL_GetWindowSurface(window_.get());
    if (!s)
        throw std::runtime_error(std::string("the window has no pixels to draw on: ") +
                                 SDL_GetError());
    return s;
}

// The size in pixels, which on a high-DPI display can exceed the window's size in SDL's own units.
// All layout and drawing here uses these pixels.
void Window::output_size(int& w, int& h) const {
    if (renderer_) {
        SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    } else {
        SDL_Surface* s = surface();
        w = s->w;
        h = s->h;
    }
}

// The picture is fitted into what the panel leaves free, then moved by that area's origin: at x =
// 40 within an area starting at x = 300, it lands at x = 340.
picture::Rect Window::picture_rect() const {
    int w = 0, h = 0;
    output_size(w, h);
    picture::Rect area{0, 0, w, h};
    if (panel_) area = place_panel(w, h).picture_area;
    const picture::Rect r = picture::picture_rect(look_.scaling, area.w, area.h);
    return {area.x + r.x, area.y + r.y, r.w, r.h};
}

PanelPlacement Window::panel_placement() const {
    int w = 0, h = 0;
    output_size(w, h);
    return place_panel(w, h);
}

void Window::show_panel(const machine::Image* panel) {
    // Only hiding an already hidden panel is ignored. The same pointer passed again still counts
    // as a change, since the pixels behind it may be new.
    if (!panel && !panel_) return;
    panel_ = panel;
    panel_changed_ = true;
    dirty_ = true;
    drawn_ = false;
}

void Window::draw_panel_on_renderer() {
    const machine::Image& p = *panel_;
    if (p.width <= 0 || p.height <= 0) return;
    // The texture follows the panel image's own size; fitting it to the window is left to the copy
    // below.
    if (!panel_texture_ || p.width != panel_texture_width_ || p.height != panel_texture_height_) {
        panel_texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB24,
                                               SDL_TEXTUREACCESS_STREAMING, p.width, p.height));
        if (!panel_texture_)
            throw std::runtime_error(std::string("cannot make the panel's texture: ") +
                                     SDL_GetError());
        SDL_SetTextureScaleMode(panel_texture_.get(), SDL_ScaleModeLinear);
        panel_texture_width_ = p.width;
        panel_texture_height_ = p.height;
        // A new texture has no contents yet, so the upload must follow even if the image itself
        // did not change.
        panel_changed_ = true;
    }
    if (panel_changed_) {
        // The image is tightly packed RGB, hence a pitch of three bytes per pixel.
        SDL_UpdateTexture(panel_texture_.get(), nullptr, p.rgb.data(), p.width * 3);
        panel_changed_ = false;
    }
    picture::Rect r = panel_placement().panel;
    SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_RenderCopy(renderer_.get(), panel_texture_.get(), nullptr, &dst);
}

// The window's own pixels: the panel at its size, cut to the window.
void Window::draw_panel_on_surface(SDL_Surface* s) {
    const machine::Image& p = *panel_;
    picture::Rect r = panel_placement().panel;
    int x = std::max(r.x, 0), y = std::max(r.y, 0);
    // Cuts at the right and bottom edges: a panel 320 wide at x = 800 on a surface 1000 wide shows
    // its first 200 columns. The source pitch stays the full panel width, so the rows still line
    // up.
    int w = std::min(p.width, s->w - x), h = std::min(p.height, s->h - y);
    if (w <= 0 || h <= 0) return;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    auto* origin = static_cast<std::uint8_t*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch +
                   static_cast<std::size_t>(x) * s->format->BytesPerPixel;
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB24, p.rgb.data(), p.width * 3, s->format->format,
                      origin, s->pitch);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    panel_changed_ = false;
}

void Window::set_look(const picture::Look& look) {
    // Setting the same look again must not cause a redraw.
    if (look == look_) return;
    look_ = look;
    dirty_ = true;
    drawn_ = false;
}

// Needs a non-empty r, which draw() checks. The texture has exactly the size of r, so the copy at
// the end is one to one and the renderer adds no scaling to what the CPU drew.
void Window::draw_texture_on_cpu(const picture::Rect& r) {
    if (r.w != cpu_texture_width_ || r.h != cpu_texture_height_ || !cpu_texture_) {
        cpu_texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, r.w, r.h));
        if (!cpu_texture_)
            throw std::runtime_error(std::string("cannot make the picture's texture: ") +
                                     SDL_GetError());
        cpu_texture_width_ = r.w;
        cpu_texture_height_ = r.h;
    }
    void* target = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(cpu_texture_.get(), nullptr, &target, &pitch) != 0) return;
    // The drawer counts its stride in pixels while SDL gives the pitch in bytes, hence the
    // division by 4.
    drawer_.draw_picture(picture_, look_, static_cast<std::uint32_t*>(target),
                         static_cast<std::size_t>(pitch) / 4, r.w, r.h);
    SDL_UnlockTexture(cpu_texture_.get());
    SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_RenderCopy(renderer_.get(), cpu_texture_.get(), nullptr, &dst);
}

void Window::draw() {
    // Lets a capture() followed by present() draw the frame once: the second call finds it ready.
    if (drawn_) return;
    drawn_ = true;
    if (!renderer_) return draw_on_surface();
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    // Clearing gives the black bars around the picture and removes what earlier frames left there.
    SDL_RenderClear(renderer_.get());
    picture::Rect r = picture_rect();
    if (texture_ && cpu_draws() && r.w > 0 && r.h > 0) {
        draw_texture_on_cpu(r);
    } else if (texture_) {
        SDL_Rect dst{r.x, r.y, r.w, r.h};
        SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &dst);
    }
    // After the picture, so that the panel lies on top.
    if (panel_) draw_panel_on_renderer();
}

void Window::draw_on_surface() {
    SDL_Surface* s = surface();
    picture::Rect r = picture_rect();
    // Four bars around the picture instead of a full clear, as the picture covers the rest. For an
    // 800 x 600 picture at x = 100 on a 1000 x 600 surface, the left and right bars are 100 wide,
    // and those above and below have no height and are skipped.
    fill_black(s, 0, 0, s->w, r.y);
    fill_black(s, 0, r.y + r.h, s->w, s->h - r.y - r.h);
    fill_black(s, 0, r.y, r.x, r.h);
    fill_black(s, r.x + r.w, r.y, s->w - r.x - r.w, r.h);
    if (shown_.empty() || r.w <= 0 || r.h <= 0) {
        if (panel_) draw_panel_on_surface(s);
        return;
    }

    Uint32 format = s->format->format;
    // XRGB and ARGB share their layout: the drawing goes straight into the window's pixels.
    bool same_layout = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
    // Lock before reading s->pixels: on a surface that needs locking the pointer is only valid
    // while the lock is held.
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    auto* origin = static_cast<std::uint8_t*>(s->pixels) +
                   static_cast<std::size_t>(r.y) * s->pitch +
                   static_cast<std::size_t>(r.x) * s->format->BytesPerPixel;
    if (same_layout) {
        drawer_.draw_picture(picture_, look_, reinterpret_cast<std::uint32_t*>(origin),
                             static_cast<std::size_t>(s->pitch) / 4, r.w, r.h);
    } else {
        // Other layouts take a detour: the picture is drawn as ARGB into a tightly packed buffer,
        // then converted into place. The buffer is a member so that its memory is reused between
        // frames.
        converted_.resize(static_cast<std::size_t>(r.w) * r.h);
        drawer_.draw_picture(picture_, look_, converted_.data(), static_cast<std::size_t>(r.w), r.w,
                             r.h);
        SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, converted_.data(), r.w * 4, format,
                          origin, s->pitch);
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    // Drawn after the unlock, since it takes a lock of its own.
    if (panel_) draw_panel_on_surface(s);
}

void Window::present() {
    draw();
    if (renderer_)
        SDL_RenderPresent(renderer_.get());
    else
        SDL_UpdateWindowSurface(window_.get());
    // The back buffer's contents are undefined after a present.
    drawn_ = false;
    // Cleared here and not in draw(), so that a capture() alone does not swallow a pending
    // present.
    dirty_ = false;
}

machine::Image Window::capture() {
    // The frame is read from the back buffer before any present. After one, drawn_ is false and
    // this draws it anew.
    draw();
    picture::Rect r = picture_rect();
    if (panel_) {
        int w = 0, h = 0;
        output_size(w, h);
        r = {0, 0, w, h};
    }
    machine::Image image;
    image.resize(r.w, r.h);
    // A window too small for a picture gives an empty image rather than an error.
    if (r.w <= 0 || r.h <= 0) return image;
    if (renderer_) {
        SDL_Rect area{r.x, r.y, r.w, r.h};
        if (SDL_RenderReadPixels(renderer_.get(), &area, SDL_PIXELFORMAT_RGB24, image.rgb.data(),
                                 r.w * 3) != 0)
            throw std::runtime_error(std::string("cannot read the picture back: ") +
                                     SDL_GetError());
        return image;
    }
    SDL_Surface* s = surface();
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    const auto* origin = static_cast<const std::uint8_t*>(s->pixels) +
                         static_cast<std::size_t>(r.y) * s->pitch +
                         static_cast<std::size_t>(r.x) * s->format->BytesPerPixel;
    // The reverse of the drawing's conversion: from the surface's format and pitch to tightly
    // packed RGB.
    SDL_ConvertPixels(r.w, r.h, s->format->format, origin, s->pitch, SDL_PIXELFORMAT_RGB24,
                      image.rgb.data(), r.w * 3);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    return image;
}

void Window::set_title(const std::string& title) {
    SDL_SetWindowTitle(window_.get(), title.c_str());
}

bool Window::fullscreen() const {
    return (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void Window::toggle_fullscreen() {
    bool on = !fullscreen();
    SDL_SetWindowFullscreen(window_.get(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // The pointer is hidden in full screen only, as the constructor does for a window that starts
    // that way.
    SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
    dirty_ = true;
    drawn_ = false;
}

// These events mean that the contents were lost or the size changed. They only mark the frame
// stale; the next present() draws it at the size found then.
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

double Window::refresh_hz() const {
    int display = SDL_GetWindowDisplayIndex(window_.get());
    SDL_DisplayMode mode{};
    // The index is tested first, so a failed lookup, reported as a negative index, never reaches
    // the mode query.
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate;
}

} // namespace host
