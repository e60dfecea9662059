// The GL driver, held loaded by the entry point from before its first window to the end. Mesa
// makes its screen as SDL first loads the GL library (GLX when it first asks the X display,
// EGL at eglInitialize), and llvmpipe reads its settings from the environment then, once: held
// from the start, that happens at a moment the entry point chooses, and every window and
// context after it, a rebuilt device's too, shares the one screen.
#pragma once

namespace d3d8gl {

class GlDriver {
  public:
    // SDL's video must be up. A driver that cannot be loaded is left for the device to report.
    GlDriver();
    ~GlDriver();
    GlDriver(const GlDriver&) = delete;
    GlDriver& operator=(const GlDriver&) = delete;

    bool loaded() const { return loaded_; }

  private:
    bool video_ = false;
    bool loaded_ = false;
};

} // namespace d3d8gl
