#include "settings/LessonsProgress.h"

namespace pinwick {

LessonsProgress::LessonsProgress(Preferences preferences, std::function<void()> present)
    : preferences_(std::move(preferences))
    , present_(std::move(present))
    , stage_(preferences_.defaults() ? walkthroughStage(preferences_.integer(DefaultsKey::walkthroughSeen))
                                     : WalkthroughSeen::seen)
{ }

void LessonsProgress::advance(qint64 storedAtLeast, WalkthroughSeen stage)
{
    if (DefaultsStore* defaults = preferences_.defaults()) {
        // Larger numbers (from a later version) stay as they are.
        const qint64 stored = preferences_.integer(DefaultsKey::walkthroughSeen);
        defaults->setValue(DefaultsKey::walkthroughSeen, stored < storedAtLeast + 1 ? storedAtLeast : stored);
    }
    // The stage never moves back: with "WalkthroughSeen" at 5 the lessons stay seen.
    if (stage <= stage_)
        return;
    stage_ = stage;
    if (listener_)
        listener_();
}

void LessonsProgress::tourOffered()
{
    advance(1, WalkthroughSeen::dotPending);
}

void LessonsProgress::open()
{
    advance(2, WalkthroughSeen::seen);
    if (present_)
        present_();
}

} // namespace pinwick
