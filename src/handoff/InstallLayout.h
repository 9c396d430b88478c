#pragma once

#include <QString>

#include <optional>

// Where the two programs lie relative to each other: <prefix>/bin/pinwick and
// <prefix>/libexec/pinwick/pinwick-mcp, in an install and in the build tree alike.
namespace pinwick::InstallLayout {

// The application beside an installed helper, found from the helper's resolved path; none when the
// helper does not lie in a libexec/pinwick folder.
std::optional<QString> appFromHelper(const QString& helperPath);
// The helper that belongs to the application at this path.
QString helperFromApp(const QString& appPath);

} // namespace pinwick::InstallLayout
