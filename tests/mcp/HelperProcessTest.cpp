// pinwick-mcp as an AI tool runs it, against a fake application written in Python.

#include "handoff/Endpoint.h"
#include "mcp/HelperArguments.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace test = pinwick::test;

namespace {

// Both macros must expand to string literals, because QStringLiteral accepts nothing else.
const QString helperPath = QStringLiteral(PINWICK_MCP_PATH);
const QString fakeAppPath = QStringLiteral(PINWICK_FAKE_APP);

// Builds an add_card call as compact JSON without the closing line feed, which the caller or
// Helper::call adds. A line feed inside the title is escaped, so the request stays on one line.
// The id comes back in the reply.
QByteArray callLine(const QString& title, int id = 1)
{
    const QJsonObject request {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
        {"params", QJsonObject {{"name", "add_card"}, {"arguments", QJsonObject {{"title", title}}}}}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

// The text and isError of a tools/call reply line.
std::pair<QString, bool> toolAnswer(const QByteArray& line)
{
    // A lookup on an absent JSON value gives an empty one, so a malformed reply or a protocol
    // error ends as an empty text and false. Compare the text as well, since false alone does not
    // prove success.
    const QJsonObject result = QJsonDocument::fromJson(line).object().value("result").toObject();
    return {result.value("content").toArray().at(0).toObject().value("text").toString(),
        result.value("isError").toBool()};
}

// Runs one helper process and talks to it over its standard streams, a message per line. The
// destructor kills a process that is still running, so a test that stops at a failed assertion
// leaves none behind. To check for a normal end, call finish() first.
class Helper {
public:
    explicit Helper(const QStringList& arguments = {},
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const QString& program = helperPath, const QString& workingDirectory = QString())
    {
        // Environment and working directory are read when the process starts, so both are set
        // before start().
        m_process.setProcessEnvironment(environment);
        if (!workingDirectory.isEmpty())
            m_process.setWorkingDirectory(workingDirectory);
        m_process.start(program, arguments);
        EXPECT_TRUE(m_process.waitForStarted(30'000));
    }
    ~Helper()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10'000);
        }
    }

    void write(const QByteArray& bytes)
    {
        m_process.write(bytes);
        // A helper that stops reading fails the call that waits for its answer, never hangs here.
        const auto giveUp = Clock::now() + 120s;
        // QProcess::write only queues the bytes, and with no event loop running they move on
        // inside the wait calls. Waiting in slices of a second lets the loop notice a dead process
        // or the deadline.
        while (
            m_process.bytesToWrite() > 0 && m_process.state() == QProcess::Running && Clock::now() < giveUp)
            m_process.waitForBytesWritten(1000);
    }
    // Gives the next output line without its line feed, or nullopt when the time runs out or the
    // process ends without completing one. An unfinished last line stays in the buffer for
    // restOfOutput().
    std::optional<QByteArray> readLine(std::chrono::milliseconds timeout = 120s)
    {
        const auto deadline = Clock::now() + timeout;
        while (!m_process.canReadLine()) {
            // The time left is worked out again on each turn, so output in small pieces cannot
            // stretch the wait: if the first piece comes after 100 of 120 seconds, 20 remain for
            // the rest.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // A false from waitForReadyRead is not final. The line may already be in the buffer
            // although the process has ended, so the buffer and the state are both looked at
            // before giving up.
            if (left <= 0ms
                || (!m_process.waitForReadyRead(int(left.count())) && !m_process.canReadLine()
                    && m_process.state() != QProcess::Running))
                return std::nullopt;
        }
        QByteArray line = m_process.readLine();
        // canReadLine() promised a line feed, so exactly that one byte is cut off.
        line.chop(1);
        return line;
    }
    // Use it only for messages that get a reply: after a notification it would sit out the whole
    // timeout. Replies are read in order, so an earlier one left unread would be returned here
    // instead.
    std::optional<QByteArray> call(const QByteArray& line)
    {
        write(line + '\n');
        return readLine();
    }
    // Closes standard input and gives the exit status.
    int finish()
    {
        // The channel closes once the queued bytes are written, so nothing sent before is lost.
        // The helper takes the end of input as its sign to leave.
        m_process.closeWriteChannel();
        EXPECT_TRUE(m_process.waitForFinished(30'000));
        // A crash or a kill gives -1, which cannot be mistaken for the 0 or 64 that the tests
        // expect.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    // Holds what readLine() has not taken yet. Read it after finish() to be sure that the output
    // is complete.
    QByteArray restOfOutput() { return m_process.readAllStandardOutput(); }
    QByteArray errors() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
};

// Starts from the environment of the test process, so what is set there still reaches the child. A
// name that already exists is overwritten.
QProcessEnvironment environmentWith(std::initializer_list<std::pair<QString, QString>> values)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : values)
        environment.insert(name, value);
    return environment;
}

// Runs the fake application for as long as the object lives. Environment variables set its
// behaviour, and it reports through a log of JSON lines that shows the tests what reached it. The
// constructor waits for the program's ready line, so what a test does next does not race with its
// start.
class FakeApp {
public:
    explicit FakeApp(
        const QString& mode, QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
    {
        environment.insert("FAKE_APP_MODE", mode);
        // A log path from the caller is kept, which lets several processes write to one log.
        // Otherwise the log goes into a folder made for this instance. Reading the path back from
        // the environment covers both cases.
        if (!environment.contains("FAKE_APP_LOG"))
            environment.insert("FAKE_APP_LOG", test::makeFolder("fake-log") + "/log.jsonl");
        m_log = environment.value("FAKE_APP_LOG");
        m_process.setProcessEnvironment(environment);
        m_process.start("python3", {fakeAppPath});
        EXPECT_TRUE(m_process.waitForStarted(30'000));
        // Python starts slowly on a busy machine: the wait ends with the line, or with the program.
        const auto deadline = Clock::now() + 240s;
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running && Clock::now() < deadline)
            m_process.waitForReadyRead(1000);
        // If the program died or the time ran out, the line is empty, the check fails, and the
        // message shows what Python wrote to standard error.
        EXPECT_EQ(m_process.readLine().trimmed(), QByteArray("ready"))
            << m_process.readAllStandardError().toStdString();
    }
    ~FakeApp()
    {
        m_process.kill();
        m_process.waitForFinished(10'000);
    }
    // The log is read again on each call, so a test can compare the count before and after a step.
    QList<QJsonObject> requests() const { return records("request"); }
    QList<QJsonObject> starts() const { return records("start"); }

    // Collects the objects stored under the key kind, in the order they were logged. It is static
    // so that a test can read the log of an application that the helper started and no FakeApp
    // object owns. A missing file gives an empty list; lines without the key are skipped, among
    // them the empty piece after the last line feed.
    static QList<QJsonObject> records(const QString& log, const QString& kind)
    {
        QList<QJsonObject> found;
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return found;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            if (record.contains(kind))
                found.append(record.value(kind).toObject());
        }
        return found;
    }

private:
    QList<QJsonObject> records(const QString& kind) const { return records(m_log, kind); }
    QProcess m_process;
    QString m_log;
};

// A prefix laid out like an install: the helper copied into libexec/pinwick, the fake app as bin/pinwick.
QString installedPrefix()
{
    const QString prefix = test::makeFolder("prefix");
    QDir().mkpath(prefix + "/libexec/pinwick");
    QDir().mkpath(prefix + "/bin");
    // The helper has to be a copy. A link would be followed to the real file, as
    // ALinkElsewhereStillFindsTheInstall shows, and the application would then be looked for there
    // and not in this prefix.
    EXPECT_TRUE(QFile::copy(helperPath, prefix + "/libexec/pinwick/pinwick-mcp"));
    EXPECT_TRUE(QFile::copy(fakeAppPath, prefix + "/bin/pinwick"));
    // Both files must be executable by their owner, whatever mode the originals have: the test
    // starts the first and the helper starts the second.
    for (const QString& program : {prefix + "/libexec/pinwick/pinwick-mcp", prefix + "/bin/pinwick"})
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return prefix;
}

// After the request was written in full: the application may have saved the card before it went.
const QString quitBefore
    = "Pinwick quit before it answered. It may have saved the card, so look in Pinwick's "
      "stack before you add it again.";

} // namespace

TEST(HelperProcessTest, UsageErrors)
{
    // In order: the option without a value, with one argument too many, an unknown option, and an
    // empty folder name.
    const QStringList cases[]
        = {{"-TesselFolder"}, {"-TesselFolder", "a", "b"}, {"-h"}, {"-TesselFolder", ""}};
    for (const QStringList& arguments : cases) {
        Helper helper(arguments);
        EXPECT_EQ(helper.finish(), 64) << arguments.join(' ').toStdString();
        // finish() has already waited for the process to end, so both streams are complete. The
        // usage text belongs on standard error, because standard output carries the protocol
        // replies.
        EXPECT_EQ(helper.errors(), "usage: pinwick-mcp [-TesselFolder <folder>]\n");
        EXPECT_EQ(helper.restOfOutput(), "");
    }
}

// --help and --version answer on standard output and end: nothing is read, nothing starts.
TEST(HelperProcessTest, HelpAndVersionAnswerAndEnd)
{
    const struct {
        QStringList arguments;
        QByteArray said;
    } cases[] = {
        {{"--help"}, pinwick::HelperArguments::help},
        {{"--version"}, "pinwick-mcp " PINWICK_VERSION_TEXT "\n"},
        {{"-TesselFolder", "notes", "--version"}, "pinwick-mcp " PINWICK_VERSION_TEXT "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // A plain QProcess leaves standard input open, whereas Helper::finish() would close it. A
        // helper that waited for input would therefore run into the 30-second limit.
        QProcess helper;
        helper.start(helperPath, c.arguments);
        ASSERT_TRUE(helper.waitForFinished(30'000));
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(helper.exitCode(), 0);
        EXPECT_EQ(helper.readAllStandardOutput(), c.said);
        EXPECT_EQ(helper.readAllStandardError(), "");
    }
    // The help text has to begin with the same usage line that a wrong call prints.
    EXPECT_TRUE(QByteArray(pinwick::HelperArguments::help).startsWith(pinwick::HelperArguments::usage));
}

// Decoded as text and encoded again, such a name would lead to another folder.
TEST(HelperProcessTest, AFolderNameThatIsNotUtf8IsRefused)
{
    const QString parent = test::makeFolder("bytes");
    QProcess helper;
    // The shell's printf makes the byte 0xFF (octal 377), which never occurs in UTF-8 and which a
    // QString argument could not carry. Here $0 is the helper and $1 the parent folder. Because
    // exec replaces the shell, the exit code and both streams are the helper's own.
    helper.start(
        "/bin/sh", {"-c", R"sh(exec "$0" -TesselFolder "$1/$(printf 'bad\377dir')")sh", helperPath, parent});
    ASSERT_TRUE(helper.waitForFinished(30'000));
    EXPECT_EQ(helper.exitCode(), 64);
    // The message spells the bad byte as the four characters \xFF, so the message itself stays
    // valid text.
    EXPECT_EQ(QString::fromLocal8Bit(helper.readAllStandardError()),
        "pinwick-mcp: the notes folder " + parent
            + "/bad\\xFFdir is not named in UTF-8, so Pinwick can't open it.\n");
    EXPECT_EQ(helper.readAllStandardOutput(), "");
}

// The default notes folder named as a chosen one reaches the default desk.
TEST(HelperProcessTest, TheDefaultFolderByNameReachesTheDefaultDesk)
{
    FakeApp app("answer");
    // The fake application is told of no folder and serves the default desk. The helper gets the
    // default path spelled out, with a slash at the end, and has to arrive at the same socket.
    Helper helper({"-TesselFolder", test::environment().home + "/Documents/Pinwick/"});
    const auto reply = helper.call(callLine("Named"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(toolAnswer(*reply), std::make_pair(QString("Added \"Named\" to the top of the stack."), false));
    EXPECT_EQ(app.requests().size(), 1);
    EXPECT_EQ(helper.finish(), 0);
}

TEST(HelperProcessTest, AnswersUntilInputEnds)
{
    Helper helper;
    // Three messages in one write: an empty line, which counts as a parse error, a notification,
    // and a ping that stays incomplete until the input ends.
    helper.write(
        "\n{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n{\"id\":5,\"method\":\"ping\"}");
    EXPECT_EQ(
        helper.readLine(), R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})");
    // Closing the input completes the ping, so its reply is looked for only after this call.
    EXPECT_EQ(helper.finish(), 0);
    // The last message had no line feed and is still answered; the notification is not.
    EXPECT_EQ(helper.restOfOutput(), "{\"id\":5,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST(HelperProcessTest, OverlongMessagesAreRefusedAndTheLoopGoesOn)
{
    Helper helper;
    // One byte more than the limit of 64,000,000; the line feed is not counted.
    helper.write(QByteArray(64'000'001, 'x') + "\n");
    EXPECT_EQ(helper.readLine(),
        R"({"error":{"code":-32600,"message":"Invalid request: the message is too long"},"id":null,"jsonrpc":"2.0"})");
    // Exactly at the limit the line is read (and is no JSON).
    helper.write(QByteArray(64'000'000, ' ') + "\n");
    EXPECT_EQ(
        helper.readLine(), R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})");
    // Shows that the loop is still in step. Bytes left over from either long line would be read in
    // front of this ping and spoil it.
    EXPECT_EQ(
        helper.call(R"({"id":"after","method":"ping"})"), R"({"id":"after","jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(helper.finish(), 0);
}

TEST(HelperProcessTest, AddsCardsThroughTheRunningApplication)
{
    FakeApp app("answer", environmentWith({{"FAKE_APP_INSTRUCTION", "  Titles under five words.\n"}}));
    Helper helper;
    const auto initialize
        = helper.call(R"({"id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})");
    ASSERT_TRUE(initialize);
    const QJsonObject result = QJsonDocument::fromJson(*initialize).object().value("result").toObject();
    // The text comes from the running application with the white space at both ends removed: two
    // leading spaces and a line feed are gone.
    EXPECT_EQ(result.value("instructions"), "Titles under five words.");
    EXPECT_EQ(result.value("serverInfo").toObject().value("version"), PINWICK_VERSION_TEXT);

    // The clock starts before the request is written, so the measured time also covers the
    // helper's way to the application. The lower bound for waitMs below needs that.
    const auto start = Clock::now();
    const auto reply = helper.call(
        R"({"id":1,"method":"tools/call","params":{"name":"add_card","arguments":{"title":"Milk","body":"- oat\n","color":"teal"}}})");
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply,
        R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"Added \"Milk\" to the top of the stack.","type":"text"}],"isError":false}})");
    const QList<QJsonObject> requests = app.requests();
    // The first request was caused by initialize, which asks the application for its instruction,
    // and the second by the card.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0], (QJsonObject {{"request", "instruction"}}));
    EXPECT_EQ(requests[1].value("title"), "Milk");
    EXPECT_EQ(requests[1].value("body"), "- oat\n");
    // The tool call names the colour "teal", but the application receives "Teal".
    EXPECT_EQ(requests[1].value("color"), "Teal");
    // Forty seconds less the time the call took to reach the application, which the whole call bounds.
    EXPECT_LE(requests[1].value("waitMs").toInteger(), 40'000);
    // If the call took 300 ms, for example, waitMs must lie between 39,700 and 40,000.
    EXPECT_GE(requests[1].value("waitMs").toInteger(), 40'000 - spent.count());

    // A refused card never reaches the application.
    const auto refused = helper.call(callLine("  \n"));
    // A title of nothing but white space is refused as a tool result with isError set. The request
    // count stays at 2, so the helper decided this without asking.
    EXPECT_EQ(toolAnswer(*refused).second, true);
    EXPECT_EQ(app.requests().size(), 2);
    EXPECT_EQ(helper.finish(), 0);
}

TEST(HelperProcessTest, ApplicationFailuresBecomeToolResults)
{
    const struct {
        QString mode;
        QString text;
        bool isError;
    } cases[] = {
        {"close", quitBefore, true},
        {"die", quitBefore, true},
        {"big", quitBefore, true},
        {"badreply", quitBefore, true},
        {"late", "Added \"Late\" to the top of the stack.", false},
    };
    for (const auto& c : cases) {
        // Each mode gets a new application and a new helper, so nothing carries over from one
        // failure to the next.
        FakeApp app(c.mode, environmentWith({{"FAKE_APP_DELAY", "2"}}));
        Helper helper;
        // The success text quotes the title, so the title has to fit the text expected for "late".
        const auto reply = helper.call(callLine(c.mode == "late" ? "Late" : "Card"));
        ASSERT_TRUE(reply) << c.mode.toStdString();
        EXPECT_EQ(toolAnswer(*reply), std::make_pair(c.text, c.isError)) << c.mode.toStdString();
        EXPECT_EQ(helper.finish(), 0);
    }
}

TEST(HelperProcessTest, SilentApplicationsEndAtTheReplyWait)
{
    // Both at once, each with its own run folder: an application that never answers, and one that sends
    // half a line and then nothing. The helper's 50-second wait is shortened to 2 seconds through its
    // test seam; the reply names the wait it used.
    const QString modes[] = {"never", "half"};
    // Both classes hold a QProcess, which can be neither copied nor moved, so the vectors keep
    // pointers.
    std::vector<std::unique_ptr<FakeApp>> apps;
    std::vector<std::unique_ptr<Helper>> helpers;
    for (const QString& mode : modes) {
        const QString runtime = test::makeFolder("run-" + mode);
        // Pinwick keeps its socket only in a folder that no one else can use, so the run folder is
        // closed to group and others.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QProcessEnvironment environment
            = environmentWith({{"XDG_RUNTIME_DIR", runtime}, {"PINWICK_TEST_REPLY_WAIT_MS", "2000"}});
        apps.push_back(std::make_unique<FakeApp>(mode, environment));
        helpers.push_back(std::make_unique<Helper>(QStringList(), environment));
    }
    const auto start = Clock::now();
    // Both calls are written before either reply is read, so the two waits overlap and take about
    // 2 seconds together, not 4.
    for (const auto& helper : helpers)
        helper->write(callLine("Silent") + '\n');
    for (const auto& helper : helpers) {
        const auto reply = helper->readLine();
        ASSERT_TRUE(reply);
        EXPECT_EQ(toolAnswer(*reply),
            std::make_pair(
                QString("Pinwick did not answer within 2 seconds. It may still save the card, so look in "
                        "Pinwick's stack before you add it again."),
                true));
    }
    // Not before the wait; the upper bound only tells a wait that never ends, however slow the machine.
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, 2s);
    // The bound also lies below the normal 50 seconds, so a helper that ignored the shortened wait
    // would fail here.
    EXPECT_LT(elapsed, 40s);
    for (const auto& helper : helpers)
        EXPECT_EQ(helper->finish(), 0);
}

TEST(HelperProcessTest, TwentyHelpersAtOnceEachGetTheirOwnReply)
{
    FakeApp app("late", environmentWith({{"FAKE_APP_DELAY", "0.3"}}));
    std::vector<std::unique_ptr<Helper>> helpers;
    for (int i = 0; i < 20; ++i) {
        helpers.push_back(std::make_unique<Helper>());
        // The number appears in both the id and the title, so a reply that went to the wrong
        // helper shows up. The ü and the slash check that text passes through JSON unchanged in
        // both directions.
        helpers.back()->write(callLine(QString("Card %1 ü/").arg(i), i) + '\n');
    }
    for (int i = 0; i < 20; ++i) {
        const auto reply = helpers[size_t(i)]->readLine();
        ASSERT_TRUE(reply) << i;
        EXPECT_EQ(QJsonDocument::fromJson(*reply).object().value("id"), i);
        EXPECT_EQ(toolAnswer(*reply),
            std::make_pair(QString("Added \"Card %1 ü/\" to the top of the stack.").arg(i), false));
        EXPECT_EQ(helpers[size_t(i)]->finish(), 0);
    }
    // One request per helper: none was lost and none was sent twice.
    EXPECT_EQ(app.requests().size(), 20);
}

TEST(HelperProcessTest, SavedInstructionOnlyForTheDefaultFolder)
{
    // Opening a file for writing does not create its folder, so the folder is made first.
    QDir().mkpath(test::environment().configHome + "/pinwick");
    QFile settings(test::environment().configHome + "/pinwick/settings.json");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"AIToolsInstruction":"Saved by the user."})");
    // Closing writes out QFile's buffer, so the helpers started below find the complete settings.
    settings.close();
    // Starts a new helper for each question. No FakeApp runs in this test, so the saved text can
    // only come from the settings file. A missing reply gives an undefined value, which matches
    // neither expectation.
    const auto instructionOf = [](const QStringList& arguments) {
        Helper helper(arguments);
        const auto reply = helper.call(R"({"id":1,"method":"initialize"})");
        helper.finish();
        return QJsonDocument::fromJson(reply.value_or(""))
            .object()
            .value("result")
            .toObject()
            .value("instructions");
    };
    EXPECT_EQ(instructionOf({}), "Saved by the user.");
    // With a folder named, the saved text is not used although the file still exists. Only the
    // beginning of the built-in text is compared, so its later sentences may change freely.
    const QJsonValue builtIn = instructionOf({"-TesselFolder", test::makeFolder("notes")});
    EXPECT_TRUE(builtIn.toString().startsWith("Pinwick keeps sticky-note cards on the user's Linux desktop"));
}

TEST(HelperProcessTest, OutsideAnInstallItCannotStartTheApplication)
{
    const QString copy = test::makeFolder("loose") + "/pinwick-mcp";
    ASSERT_TRUE(QFile::copy(helperPath, copy));
    // Runs the copy from a folder without the install's layout, where neither a version nor an
    // application to start can be found.
    Helper helper({}, environmentWith({{"DISPLAY", ":99"}}), copy);
    const auto initialize = helper.call(R"({"id":1,"method":"initialize"})");
    // Away from its install the helper still answers initialize, but gives "0" as its version.
    EXPECT_EQ(QJsonDocument::fromJson(*initialize)
                  .object()
                  .value("result")
                  .toObject()
                  .value("serverInfo")
                  .toObject()
                  .value("version"),
        "0");
    EXPECT_EQ(toolAnswer(*helper.call(callLine("Card"))),
        std::make_pair(
            QString("Pinwick isn't running and didn't start: this helper is not installed as "
                    "libexec/pinwick/pinwick-mcp beside bin/pinwick, so it can't start Pinwick. Nothing "
                    "was saved. Open Pinwick, then ask again."),
            true));
    EXPECT_EQ(helper.finish(), 0);
}

TEST(HelperProcessTest, ALinkElsewhereStillFindsTheInstall)
{
    const QString link = test::makeFolder("linked") + "/pinwick-mcp";
    ASSERT_TRUE(QFile::link(helperPath, link));
    Helper helper({}, QProcessEnvironment::systemEnvironment(), link);
    const auto initialize = helper.call(R"({"id":1,"method":"initialize"})");
    // The link's folder holds nothing but the link, so the version can only be found by following
    // it to the real file. A copy in such a place reports "0", as the test above shows.
    EXPECT_EQ(QJsonDocument::fromJson(*initialize)
                  .object()
                  .value("result")
                  .toObject()
                  .value("serverInfo")
                  .toObject()
                  .value("version"),
        PINWICK_VERSION_TEXT);
    EXPECT_EQ(helper.finish(), 0);
}

TEST(HelperProcessTest, StartsTheApplicationDetachedInTheBackground)
{
    const QString prefix = installedPrefix();
    const QString work = test::makeFolder("work");
    // The test has to choose the log path itself, because the helper starts the application and no
    // FakeApp object knows its log. The path reaches the application through the environment that
    // the helper passes on.
    const QString log = test::makeFolder("launch-log") + "/log.jsonl";
    // The folder is relative on purpose and counts from the working directory given as the last
    // argument.
    Helper helper({"-TesselFolder", "notes"},
        environmentWith({{"DISPLAY", ":99"}, {"TESSEL_SHOW_WELCOME", "yes"}, {"FAKE_APP_LOG", log}}),
        prefix + "/libexec/pinwick/pinwick-mcp", work);
    const auto reply = helper.call(callLine("Launched"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(
        toolAnswer(*reply), std::make_pair(QString("Added \"Launched\" to the top of the stack."), false));
    EXPECT_EQ(helper.finish(), 0);

    const QList<QJsonObject> starts = FakeApp::records(log, "start");
    ASSERT_EQ(starts.size(), 1);
    const QJsonObject start = starts[0];
    // "notes" has become an absolute path below the helper's working directory, so the application
    // opens the same folder wherever it runs itself.
    EXPECT_EQ(start.value("argv"), (QJsonArray {"-TesselFolder", work + "/notes"}));
    EXPECT_EQ(start.value("background"), "1");
    EXPECT_EQ(start.value("showWelcome"), "yes");
    EXPECT_EQ(start.value("display"), ":99");
    // An inherited standard output would let the application write into the protocol stream, and
    // would hold the pipe open after the helper has ended.
    EXPECT_EQ(start.value("fds"), (QJsonArray {"/dev/null", "/dev/null", "/dev/null"}));
    // A session of its own: not the one of the helper (which is the test's).
    EXPECT_NE(start.value("sid").toInteger(), ::getsid(0));
    // The application outlives the helper; end it here.
    ::kill(pid_t(start.value("pid").toInteger()), SIGTERM);
}

TEST(HelperProcessTest, WaitsForAnApplicationThatHoldsItsLock)
{
    // The helper runs from a complete install and could start an application. Without that,
    // finding just one start in the log would prove nothing about the lock.
    const QString prefix = installedPrefix();
    const QString log = test::makeFolder("lock-log") + "/log.jsonl";
    // The application is starting: it holds its lock but has no socket yet.
    const QByteArray lockPath = QFile::encodeName(pinwick::Endpoint::forFolder(std::nullopt).lockPath());
    // The test itself plays the application that is starting. The lock belongs to this open file,
    // so it stays held until the descriptor is closed at the end of the test.
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

    const QProcessEnvironment environment = environmentWith({{"DISPLAY", ":99"}, {"FAKE_APP_LOG", log}});
    // The application listens at once when the test moves its socket into place: a slow start of Python
    // on a busy machine takes nothing from the helper's wait.
    const QString socket = test::environment().runtimeDir + "/pinwick-mcp.sock";
    const QString starting = test::environment().runtimeDir + "/starting.sock";
    QProcessEnvironment appEnvironment = environment;
    // Only the test's own application gets this variable. The helper's environment lacks it but
    // names the same log, so a second application would show up there as another start.
    appEnvironment.insert("FAKE_APP_SOCKET", starting);
    FakeApp app("answer", appEnvironment);
    Helper helper({}, environment, prefix + "/libexec/pinwick/pinwick-mcp");
    helper.write(callLine("Waited") + '\n');
    // Gives the helper time to meet the held lock while no socket is in place yet.
    std::this_thread::sleep_for(1500ms);
    // The socket was bound under its first name and goes on listening after the rename. The helper
    // sees either no socket or one that already accepts, never a state in between.
    ASSERT_EQ(::rename(QFile::encodeName(starting).constData(), QFile::encodeName(socket).constData()), 0);
    const auto reply = helper.readLine();
    ASSERT_TRUE(reply);
    EXPECT_EQ(
        toolAnswer(*reply), std::make_pair(QString("Added \"Waited\" to the top of the stack."), false));
    EXPECT_EQ(helper.finish(), 0);
    // Only the application the test started ran: the helper started no second one.
    EXPECT_EQ(FakeApp::records(log, "start").size(), 1);
    ::unlink(lockPath.constData());
    ::close(lock);
}
