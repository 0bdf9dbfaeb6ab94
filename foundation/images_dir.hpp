// Where the tool's images are: found from the program's own place, so that it starts from any
// working directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace axion {

// The folders looked in, in this order: "imgs" beside the program, "../share/axion-qx/imgs"
// from the program's folder (where `cmake --install` puts them), and the source tree's "imgs"
// of the build the program came from.
std::vector<std::filesystem::path> imagesDirCandidates(const std::filesystem::path& programDir,
                                                       const std::filesystem::path& sourceImages);

// The first candidate that holds the logo ("Vortel.png"); the last candidate when none does, so
// that a missing image is reported with a full path.
std::filesystem::path findImagesDir(const std::filesystem::path& programDir,
                                    const std::filesystem::path& sourceImages);

// The images folder of this process: the one set with setImagesDir, else findImagesDir for the
// running program (/proc/self/exe) and the source tree it was built from. Found once.
std::filesystem::path imagesDir();
// `dir` / `file`, as a string for the toolkit.
std::string imageFile(const char* file);

// Makes imagesDir() return `dir` (empty: found again as above). For tests.
void setImagesDir(const std::filesystem::path& dir);

} // namespace axion
