// Where the tool's images are: found from the program's own place, so that it starts from any
// working directory.
#pragma once

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace axion {

// The images the tool loads, by their file names in the images folder; the only place that
// names them.
namespace images {
inline constexpr char logo[] = "Vortel.png";
inline constexpr char toggleOff[] = "toggle_switch_off.png";
inline constexpr char toggleOn[] = "toggle_switch_on.png";
inline constexpr char prevArrow[] = "arrow_left_white_25x25.gif";
inline constexpr char nextArrow[] = "arrow_right_white_25x25.gif";
inline constexpr char enter[] = "enter_white_25x25.gif";
inline constexpr char keyboard[] = "keyboardicon39x25.gif";
// The window icon, also of the fields' popups: it may be missing (the windows then have none).
inline constexpr char windowIcon[] = "favicon.png";
} // namespace images

// The images the tool cannot start without (all but the window icon); a folder is the images
// folder only when it holds every one of them.
inline constexpr std::array kRequiredImages = {
    images::logo,      images::toggleOff, images::toggleOn, images::prevArrow,
    images::nextArrow, images::enter,     images::keyboard,
};

// No folder looked in holds the tool's images. what() names every place looked in, one a line
// (the paths as the file system has them).
struct ImagesNotFound : std::runtime_error {
    explicit ImagesNotFound(const std::vector<std::filesystem::path>& lookedIn);
    std::vector<std::filesystem::path> lookedIn;
};

// The folders looked in, in this order: "imgs" beside the program, "../share/axion-qx/imgs"
// from the program's folder (where `cmake --install` puts them), and the source tree's "imgs"
// of the build the program came from.
std::vector<std::filesystem::path> imagesDirCandidates(const std::filesystem::path& programDir,
                                                       const std::filesystem::path& sourceImages);

// The first candidate that holds every image of kRequiredImages; throws ImagesNotFound when none
// does.
std::filesystem::path findImagesDir(const std::filesystem::path& programDir,
                                    const std::filesystem::path& sourceImages);

// The images folder of this process: the one set with setImagesDir, else findImagesDir for the
// running program (/proc/self/exe) and the source tree it was built from. Found once; throws
// ImagesNotFound (each time) while it cannot be found.
std::filesystem::path imagesDir();
// `dir` / `file`: a path, for the toolkit's system-text road.
std::filesystem::path imageFile(const char* file);

// Makes imagesDir() return `dir` (empty: found again as above). For tests.
void setImagesDir(const std::filesystem::path& dir);

} // namespace axion
