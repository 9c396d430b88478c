#pragma once

#include <QString>

namespace pinwick::FolderOpener {

// Shows a folder in the user's file manager. False when nothing could: no launcher (xdg-open) is
// installed, or it knows no program for folders. A program that fails after it started goes unseen.
bool open(const QString& folder);

} // namespace pinwick::FolderOpener
