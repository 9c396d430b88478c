/*
 * Keeps one shared setting and stores a new source before announcing it, so listeners read the new
 * answer.
 */
#include "look/ContrastSetting.h"

namespace pinwick {

ContrastSetting& ContrastSetting::instance()
{
    static ContrastSetting setting;
    return setting;
}

void ContrastSetting::setSource(Source source)
{
    source_ = std::move(source);
    Q_EMIT changed();
}

} // namespace pinwick
