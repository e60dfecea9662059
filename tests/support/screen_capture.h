// Reads an X screen back as 0xRRGGBB pixels, whatever its depth, and saves it as PNG.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, row by row from the top

    std::uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline int Red(std::uint32_t p) { return (p >> 16) & 0xFF; }
inline int Green(std::uint32_t p) { return (p >> 8) & 0xFF; }
inline int Blue(std::uint32_t p) { return p & 0xFF; }

// The root window of `display`; nullopt when it cannot be opened.
std::optional<Image> CaptureScreen(const std::string& display);

bool SavePng(const Image& image, const std::string& path);

} // namespace testsupport
