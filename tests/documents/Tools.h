#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pinwick::test {

struct ToolRun {
    bool started = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool ok() const { return started && exitCode == 0; }
    std::string describe() const;
};

// Runs a program (argv, never a shell) and waits for it.
ToolRun runTool(const QString& program, const QStringList& arguments, int timeoutMs = 120000,
    const QByteArray& input = {});

// The full path of a program on PATH, or empty.
QString findTool(const QString& name);

// A Python that can import the docx module: Debian's python3-docx is for the
// system interpreter, which another python3 on PATH may shadow.
QString pythonWithDocx();

bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace pinwick::test
