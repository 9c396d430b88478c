/*
 * Starts outside programs for the tests, feeds them input, collects their output and reports how
 * they ended; it also finds tools and writes files.
 */
#include "Tools.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace pinwick::test {

std::string ToolRun::describe() const
{
    if (!started)
        return "did not start";
    return "exit " + std::to_string(exitCode) + "\n" + out.toStdString() + "\n" + err.toStdString();
}

ToolRun runTool(const QString& program, const QStringList& arguments, int timeoutMs, const QByteArray& input)
{
    ToolRun run;
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted(30000))
        return run;
    run.started = true;
    if (!input.isEmpty())
        p.write(input);
    // Closing the channel gives the program its end of input; one that reads to the end would
    // otherwise wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        // exitCode is still -1 here, so ok() is false.
        run.err = "timed out";
        return run;
    }
    run.out = p.readAllStandardOutput();
    run.err += p.readAllStandardError();
    // After a crash the exit code means nothing, so -1 stands in for it.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return run;
}

QString findTool(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

QString pythonWithDocx()
{
    for (const QString& candidate : {u"/usr/bin/python3"_s, findTool(u"python3"_s)}) {
        if (candidate.isEmpty() || !QFile::exists(candidate))
            continue;
        if (runTool(candidate, {u"-c"_s, u"import docx"_s}).ok())
            return candidate;
    }
    return {};
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // flush() brings a failed write out here; closing the file in the destructor would hide it.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

} // namespace pinwick::test
