/*
 * Locates the folder holding the tool's images and caches it for the process. imagesDirCandidates
 * lists the places to look, and findImagesDir picks the first one holding every required image.
 * imagesDir runs that search once under a mutex, unless setImagesDir has given a folder.
 */
#include "foundation/images_dir.hpp"

#include <mutex>
#include <system_error>

namespace axion {

namespace {

std::mutex g_mutex;
std::filesystem::path g_dir;

std::filesystem::path programDir() {
    std::error_code ec;
    // The link names the running executable. Any failure yields an empty path, which drops the
    // program-relative candidates.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

std::string lookedInText(const std::vector<std::filesystem::path>& dirs) {
    std::string t = "The tool's images were not found. Looked in:";
    for (const auto& d : dirs) t += "\n  " + d.string();
    if (dirs.empty()) t += "\n  (no place: the program's own folder is unknown)";
    return t;
}

} // namespace

ImagesNotFound::ImagesNotFound(const std::vector<std::filesystem::path>& dirs)
    : std::runtime_error(lookedInText(dirs)), lookedIn(dirs) {}

std::vector<std::filesystem::path> imagesDirCandidates(const std::filesystem::path& programDir,
                                                       const std::filesystem::path& sourceImages) {
    std::vector<std::filesystem::path> out;
    if (!programDir.empty()) {
        out.push_back(programDir / "imgs");
        out.push_back((programDir / ".." / "share" / "axion-qx" / "imgs").lexically_normal());
    }
    if (!sourceImages.empty()) out.push_back(sourceImages);
    return out;
}

std::filesystem::path findImagesDir(const std::filesystem::path& programDir,
                                    const std::filesystem::path& sourceImages) {
    const auto candidates = imagesDirCandidates(programDir, sourceImages);
    for (const auto& dir : candidates) {
        bool all = true;
        for (const char* file : kRequiredImages) {
            std::error_code ec;
            // The error_code overload reports missing or unreadable files as false instead of
            // throwing, so such a folder is simply skipped.
            if (!std::filesystem::is_regular_file(dir / file, ec)) {
                all = false;
                break;
            }
        }
        if (all) return dir;
    }
    throw ImagesNotFound(candidates);
}

std::filesystem::path imagesDir() {
    std::lock_guard<std::mutex> lk(g_mutex);
    // If the search throws, g_dir stays empty and the next call searches again.
    if (g_dir.empty()) g_dir = findImagesDir(programDir(), AXION_SOURCE_IMAGES);
    return g_dir;
}

std::filesystem::path imageFile(const char* file) { return imagesDir() / file; }

void setImagesDir(const std::filesystem::path& dir) {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_dir = dir;
}

} // namespace axion
