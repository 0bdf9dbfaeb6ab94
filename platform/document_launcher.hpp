// Opening a document with the system's viewer: xdg-open started with an argument vector (never a
// shell), behind a launcher that tests replace.
#pragma once

#include "foundation/sys_text.hpp"

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Starts `argv[0]` (looked up on PATH) with exactly these arguments and does not wait for it; the
// child is reaped in the background. False when it could not be started.
bool spawnDetached(const std::vector<std::string>& argv);

// Hands `path` to xdg-open. False when the file does not exist or xdg-open could not be started.
bool openWithSystemViewer(const axion::SysText& path);

using DocumentLauncher = std::function<bool(const axion::SysText& path)>;

// The launcher openDocument uses; an empty function restores openWithSystemViewer.
void setDocumentLauncher(DocumentLauncher launcher);

// Opens `path` with the installed launcher; false when it could not be opened.
bool openDocument(const axion::SysText& path);

} // namespace platform
