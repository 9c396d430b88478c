/*
 * Gives a test process a private folder tree and points HOME and the XDG variables into it. The
 * first call of environment() builds the tree and changes the process environment; later calls
 * return the same object. makeFolder() goes through environment() too, so its folders cannot come
 * before the root. The root's path passes to child processes in PINWICK_TEST_ROOT.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace pinwick::test {

namespace {

TestEnvironment make()
{
    TestEnvironment env;
    // A death test runs again in a child process of its test, which ends without cleaning up: it
    // takes its parent's folders instead of leaving an empty one of its own behind.
    const QByteArray inherited = qgetenv("PINWICK_TEST_ROOT");
    if (!inherited.isEmpty() && QFileInfo(QString::fromUtf8(inherited)).isDir()) {
        env.root = QString::fromUtf8(inherited);
    } else {
        QByteArray pattern = QDir::tempPath().toUtf8() + "/pinwick-test-XXXXXX";
        // mkdtemp writes the chosen name into pattern itself, so the buffer holds the real path
        // from here on.
        if (!mkdtemp(pattern.data()))
            std::abort();
        env.root = QString::fromUtf8(pattern);
        env.made = true;
        ::setenv("PINWICK_TEST_ROOT", pattern.constData(), 1);
    }
    env.home = env.root + QStringLiteral("/home");
    env.configHome = env.home + QStringLiteral("/.config");
    env.dataHome = env.home + QStringLiteral("/.local/share");
    env.runtimeDir = env.root + QStringLiteral("/run");
    // mkpath also succeeds for folders that exist, so a child can repeat this on its parent's
    // tree.
    for (const QString& dir : {env.home, env.configHome, env.dataHome, env.runtimeDir})
        QDir().mkpath(dir);
    ::chmod(QFile::encodeName(env.runtimeDir).constData(), 0700);

    ::setenv("HOME", QFile::encodeName(env.home).constData(), 1);
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(env.configHome).constData(), 1);
    ::setenv("XDG_DATA_HOME", QFile::encodeName(env.dataHome).constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(env.runtimeDir).constData(), 1);
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return env;
}

} // namespace

const TestEnvironment& environment()
{
    static const TestEnvironment env = make();
    return env;
}

QString makeFolder(const QString& name)
{
    // Part of a fresh UUID keeps folders of the same name apart.
    const QString path = environment().root + QLatin1Char('/') + name + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QDir().mkpath(path);
    return path;
}

} // namespace pinwick::test
