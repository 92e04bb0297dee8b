#pragma once
#include "host/audio/sdl_subsystem.h"
#include "host/picture/picture_drawer.h"
#include "host/window/display_loss.h"
#include "host/window/no_display.h"
#include "host/window/window_layout.h"
#include "machine/image.h"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

struct WindowSettings {
    int scale = 0; // 320 x 240 steps for the initial size; 0 picks one from the desktop
    bool fullscreen = false;
    picture::Look look;
};

// The monitor on the host's desktop: shows the machine's picture at 4:3, scaled and with the
// monitor's look as asked (picture/), in a resizable window or full screen.
class Window {
  public:
    static constexpr const char* kTitle = "globz";

    // How pictures reach the display: a graphics card scales them, or (where OpenGL itself
    // runs on the CPU, which costs far more) the CPU scales them into the window's own pixels.
    // SDL_RENDER_DRIVER, when set, picks SDL's renderer of that name;
    // SDL_FRAMEBUFFER_ACCELERATION=0 picks the window's pixels without trying OpenGL.
    enum class Drawing { Renderer, WindowSurface };

    explicit Window(const WindowSettings& settings); // throws NoDisplay
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Takes the picture to show next; returns whether it differs from the one shown.
    bool show(const machine::Image& picture);
    // Something (a new picture, a resize, an expose) wants the window drawn again.
    bool needs_present() const { return dirty_; }
    void present();
    // What present() puts on the display, inside the picture's rectangle (the whole window
    // while the inspector's panel is shown).
    machine::Image capture();

    // The inspector's panel, shown from the next present() on until hidden (nullptr). The
    // image must stay alive while shown; show it again when it changed.
    void show_panel(const machine::Image* panel);
    bool panel_shown() const { return panel_ != nullptr; }
    // Where the panel goes at the window's size now.
    PanelPlacement panel_placement() const;

    // How the picture is drawn from the next present() on.
    void set_look(const picture::Look& look);
    const picture::Look& look() const { return look_; }

    void toggle_fullscreen();
    void set_title(const std::string& title);
    bool fullscreen() const;
    // Resizes, exposes, moves to another display.
    void window_event(const SDL_WindowEvent& event);
    void hide();
    // The display went away (the X server closed the window's connection): nothing more
    // can be shown, and the run should end as when the window is closed.
    bool lost() const { return loss_.lost(); }

    std::uint32_t id() const { return SDL_GetWindowID(window_.get()); }
    // The refresh rate of the display the window is on; 0 when the display does not say.
    double refresh_hz() const;
    picture::Rect picture_rect() const;
    Drawing drawing() const { return renderer_ ? Drawing::Renderer : Drawing::WindowSurface; }

  private:
    void draw();
    void draw_on_surface();
    // Sharp scaling and the CRT look are drawn by the CPU, also where a renderer would scale.
    bool cpu_draws() const { return look_.crt || look_.scaling == picture::Scaling::Sharp; }
    void draw_texture_on_cpu(const picture::Rect& r);
    void draw_panel_on_renderer();
    void draw_panel_on_surface(SDL_Surface* s);
    void output_size(int& w, int& h) const;
    SDL_Surface* surface() const; // throws when the window has none

    SdlSubsystem video_;
    std::unique_ptr<SDL_Window, void (*)(SDL_Window*)> window_;
    std::unique_ptr<SDL_Renderer, void (*)(SDL_Renderer*)> renderer_;
    std::unique_ptr<SDL_Texture, void (*)(SDL_Texture*)> texture_;
    int picture_width_ = 0;
    int picture_height_ = 0;
    std::vector<std::uint32_t> shown_; // ARGB of the picture shown
    std::vector<std::uint32_t> scratch_;
    std::vector<std::uint32_t> converted_; // the drawing, for surfaces of other pixel formats
    picture::Look look_;
    picture::PictureDrawer drawer_;
    machine::Image picture_;                                           // the one shown
    std::unique_ptr<SDL_Texture, void (*)(SDL_Texture*)> cpu_texture_; // r.w x r.h
    int cpu_texture_width_ = 0, cpu_texture_height_ = 0;
    const machine::Image* panel_ = nullptr;
    std::unique_ptr<SDL_Texture, void (*)(SDL_Texture*)> panel_texture_;
    int panel_texture_width_ = 0, panel_texture_height_ = 0;
    bool panel_changed_ = false;
    DisplayLossWatch loss_;
    bool dirty_ = true;
    bool drawn_ = false;
};

} // namespace host
