/*
 * Lets a DeskController run in a test with no real windows, clock or alerts. The windows, guide
 * and timers made here register with one shared FakeWorld when built and take themselves off when
 * destroyed, so tests can find the live ones there. The controller reaches that world through
 * services() and the FakeWindows factory, while a test drives it with advance() and runLater() and
 * reads back what was recorded. DeskFixture ties this together: putCard() calls come first, then
 * start() writes the saved arrangement and builds the controller on the folder.
 */
#include "FakeDesk.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>

namespace pinwick::test {

template <typename Base> bool FakeWindowBase<Base>::isKey() const
{
    return world.key == static_cast<const void*>(this);
}

namespace {

// Matches by address. This relies on FakeWindowBase being the sole base of both window classes, so
// the pointer passed from orderFront() equals the registered one. A window that is not registered
// gives "?".
QString nameOf(FakeWorld& world, const void* window)
{
    if (window == world.stack)
        return QStringLiteral("stack");
    for (FakeCardWindow* card : world.cards) {
        if (card == window)
            return card->id.rawValue;
    }
    return QStringLiteral("?");
}

} // namespace

template <typename Base> void FakeWindowBase<Base>::orderFront()
{
    visible = true;
    world.fronts.append(nameOf(world, this));
}

template <typename Base> void FakeWindowBase<Base>::makeKeyAndOrderFront()
{
    orderFront();
    world.key = this;
}

// The bodies of the template's members are in this source file, so other files that include the
// header can link only because both forms are instantiated here.
template class FakeWindowBase<DeskCardWindow>;
template class FakeWindowBase<DeskStackWindow>;

FakeCardWindow::FakeCardWindow(FakeWorld& world, CardID id, CardWindowHooks hooks, int view)
    : FakeWindowBase(world)
    , id(std::move(id))
    , hooks(std::move(hooks))
    , view(view)
{
    world.cards.append(this);
}

FakeCardWindow::~FakeCardWindow()
{
    world.cards.removeOne(this);
    // Without this the world would keep the address of a dead window, and a new window built at
    // the same address would pass for the key one.
    if (world.key == this)
        world.key = nullptr;
}

FakeStackWindow::FakeStackWindow(FakeWorld& world, StackWindowHooks hooks)
    : FakeWindowBase(world)
    , hooks(std::move(hooks))
{
    world.stack = this;
}

FakeStackWindow::~FakeStackWindow()
{
    world.stack = nullptr;
    if (world.key == this)
        world.key = nullptr;
}

FakeGuide::FakeGuide(FakeWorld& world)
    : world(world)
{
    world.guide = this;
}

FakeGuide::~FakeGuide()
{
    world.guide = nullptr;
}

FakeTimer::FakeTimer(FakeWorld& world)
    : world(world)
{
    world.timers.append(this);
}

FakeTimer::~FakeTimer()
{
    world.timers.removeOne(this);
}

void FakeTimer::start(std::chrono::milliseconds after, std::function<void()> r)
{
    // The due time is absolute: started at clock 1000 with 300, the timer falls due at 1300.
    // Starting again replaces both the time and the callback.
    due = world.clockMs + after.count();
    run = std::move(r);
}

// Fires due timers in order of time, the earlier registered first on a tie, with the clock set to
// each one's due time. From 0 with timers at 300 and 500, advance(400) fires the first at 300 and
// stops at 400. If that callback starts a timer of 100 ms, it is due at 400 and fires in the same
// call.
void FakeWorld::advance(qint64 ms)
{
    const qint64 end = clockMs + ms;
    while (true) {
        FakeTimer* next = nullptr;
        for (FakeTimer* timer : timers) {
            if (timer->due && *timer->due <= end && (!next || *timer->due < *next->due))
                next = timer;
        }
        if (!next)
            break;
        clockMs = *next->due;
        // Cleared before the callback runs, so the timer already counts as stopped and the
        // callback may start it again.
        next->due.reset();
        // A copy, because the callback may restart or destroy this very timer and so replace the
        // function while it runs.
        auto run = next->run;
        run();
    }
    clockMs = end;
}

void FakeWorld::runLater()
{
    // Each call is taken off before it runs, so calls it queues in turn also run here, until the
    // queue is empty.
    while (!later.isEmpty())
        later.takeFirst()();
}

FakeCardWindow* FakeWorld::card(const CardID& id) const
{
    for (FakeCardWindow* window : cards) {
        if (window->id == id)
            return window;
    }
    return nullptr;
}

int FakeWorld::openNotices() const
{
    return int(std::count_if(notices.begin(), notices.end(), [](const auto& n) { return n->open; }));
}

void FakeWorld::dismissNotices()
{
    for (const auto& notice : notices)
        notice->open = false;
}

namespace {

// Shares the notice with the world's list, so a test can still inspect it after the controller
// drops its handle. Dropping the handle closes the notice.
class FakeNoticeHandle final : public Notice {
public:
    explicit FakeNoticeHandle(std::shared_ptr<FakeNotice> notice)
        : m_notice(std::move(notice))
    { }
    ~FakeNoticeHandle() override { close(); }
    bool isOpen() const override { return m_notice->open; }
    void close() override { m_notice->open = false; }

private:
    std::shared_ptr<FakeNotice> m_notice;
};

} // namespace

// The lambdas read the world at each call, so it must outlive the controller. moveTurn and
// documentsFolder are copied here instead, so a test has to set them before start().
DeskServices FakeWorld::services()
{
    DeskServices s;
    s.present = [this](const AlertSpec& alert) {
        alerts.append(alert);
        return answer(alert);
    };
    s.notify = [this](const AlertSpec& alert) -> std::unique_ptr<Notice> {
        alerts.append(alert);
        notices.append(std::make_shared<FakeNotice>(FakeNotice {alert}));
        return std::make_unique<FakeNoticeHandle>(notices.back());
    };
    s.pointer = [this] { return pointer; };
    s.beep = [this] { ++beeps; };
    s.announce = [this](const QString& text) { announcements.append(text); };
    s.activate = [this] { ++activations; };
    s.isActive = [this] { return active; };
    s.primaryScreen = [this] { return screen; };
    s.now = [this] { return QDateTime(QDate(2024, 3, 7), QTime(9, 15)).addMSecs(clockMs); };
    s.makeTimer = [this]() -> std::unique_ptr<DeskTimer> { return std::make_unique<FakeTimer>(*this); };
    s.later = [this](std::function<void()> run) { later.append(std::move(run)); };
    s.moveTurn = moveTurn;
    s.documentsFolder = documentsFolder;
    s.rescuePlaces = [this](bool) { return rescuePlaces; };
    return s;
}

std::unique_ptr<DeskCardWindow> FakeWindows::makeCardWindow(const CardID& id, CardWindowHooks hooks)
{
    return std::make_unique<FakeCardWindow>(world, id, std::move(hooks), ++world.views);
}

// Keeps the view number, so a test can tell a renewed window from a newly made one. Only the
// identity, hooks, view, frame and face carry over; the rest starts at its defaults.
std::unique_ptr<DeskCardWindow> FakeWindows::renewCardWindow(std::unique_ptr<DeskCardWindow> old)
{
    auto* fake = static_cast<FakeCardWindow*>(old.get());
    auto renewed = std::make_unique<FakeCardWindow>(world, fake->id, fake->hooks, fake->view);
    renewed->liveFrame = fake->liveFrame;
    renewed->face = fake->face;
    ++world.renewals;
    return renewed;
}

std::unique_ptr<DeskStackWindow> FakeWindows::makeStackWindow(StackWindowHooks hooks)
{
    return std::make_unique<FakeStackWindow>(world, std::move(hooks));
}

std::unique_ptr<DeskSlotGuide> FakeWindows::makeSlotGuide()
{
    return std::make_unique<FakeGuide>(world);
}

DeskFixture::DeskFixture()
    : folder(makeFolder(QStringLiteral("notes")))
{
    // Reads writesFail at each operation, so a test can turn failures on and off while the
    // controller runs. Other operations, such as reads, still go through.
    files->fail = [this](const QString& op, const QString&) -> std::optional<FsStatus> {
        if (writesFail && (op == "write" || op == "create" || op == "rename" || op == "trash"))
            return FsStatus::failure(EACCES);
        return std::nullopt;
    };
}

DeskFixture::~DeskFixture()
{
    // Goes first, since its windows and timers still write to the world as they are destroyed.
    controller.reset();
}

// A slot is only noted here; it takes effect when start() writes the arrangement, so later calls
// place nothing.
void DeskFixture::putCard(const QString& stem, const QString& markdown, std::optional<int> slot)
{
    putFile(folder + u'/' + stem + QStringLiteral(".md"), markdown.toUtf8());
    if (slot)
        placements.append({stem, *slot});
}

void DeskFixture::writeArrangement()
{
    if (!placements.isEmpty()) {
        QJsonArray placed;
        for (const auto& [stem, slot] : placements)
            placed.append(QJsonObject {{"card", stem}, {"slot", slot}});
        const QJsonObject saved {
            {"version", 3}, {"stackSlot", 7}, {"placements", placed}, {"stack", QJsonArray()}};
        putFile(folder + QStringLiteral("/.cards.json"), QJsonDocument(saved).toJson());
    }
}

DeskController& DeskFixture::start()
{
    writeArrangement();
    Library::Options options;
    options.files = files;
    // The same base time and clock as the world's now service, so the library and the controller
    // agree on the time.
    options.now = [this] { return QDateTime(QDate(2024, 3, 7), QTime(9, 15)).addMSecs(world.clockMs); };
    controller = std::make_unique<DeskController>(
        std::make_unique<Library>(folder, options), DeskSettings {colors, gridShape, enlargeSize},
        [] { return nullptr; }, std::make_unique<FakeWindows>(world), world.services());
    return *controller;
}

Note noteOf(const QString& markdown)
{
    return Note::fromMarkdown(markdown);
}

} // namespace pinwick::test
