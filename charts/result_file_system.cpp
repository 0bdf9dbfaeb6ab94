/*
 * Hands both writes to the platform save functions with the file operations given at construction,
 * and turns each platform::FileSaveError into a charts_FileError with the same text, so callers
 * catch one error type.
 */
#include "charts/result_file_system.hpp"

void charts_PosixFileSystem::writeWhole(const axion::SysText& path, std::string_view content) {
    try {
        platform::saveWholeFile(path, content, platform::FileAccess::Shared, ops_);
    } catch (const platform::FileSaveError& e) {
        throw charts_FileError(e.text());
    }
}

void charts_PosixFileSystem::append(const axion::SysText& path, std::string_view content) {
    try {
        platform::appendToFile(path, content, ops_);
    } catch (const platform::FileSaveError& e) {
        throw charts_FileError(e.text());
    }
}
