#pragma once

#include <QString>

#include <optional>

// Where the two programs lie relative to each other: <prefix>/<bindir>/pinwick and
// <prefix>/<libexecdir>/pinwick/pinwick-mcp, with the install folders the build was configured with
// (bin and libexec by default), in an install and in the build tree alike.
namespace pinwick::InstallLayout {

// The install folders: relative to the prefix, or absolute.
struct Folders {
    QString bin;
    QString libexec;
    // The prefix the build was configured with; it only matters when one folder is absolute.
    QString prefix;

    // The folders this build installs to.
    static Folders configured();

    friend bool operator==(const Folders&, const Folders&) = default;
};

// The application beside an installed helper, found from the helper's resolved path; none when the
// helper does not lie where the application would look for it.
std::optional<QString> appFromHelper(
    const QString& helperPath, const Folders& folders = Folders::configured());
// The helper that belongs to the application at this path.
QString helperFromApp(const QString& appPath, const Folders& folders = Folders::configured());
// "libexec/pinwick/pinwick-mcp beside bin/pinwick", for messages.
QString described(const Folders& folders = Folders::configured());

} // namespace pinwick::InstallLayout
