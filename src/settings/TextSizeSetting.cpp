/*
 * Changes the shared size, then announces it, then stores it, so a slot called directly by
 * didChange already reads the new size but runs before the store is written.
 */
#include "settings/TextSizeSetting.h"

namespace pinwick {

void TextSizeSetting::setValue(TextSize size)
{
    const TextSize before = TextSizes::current();
    TextSizes::setCurrent(size);
    if (size != before)
        Q_EMIT TextSizeNotifier::instance().didChange();
    // Without a store the size still changes for this process.
    if (DefaultsStore* defaults = preferences_.defaults())
        defaults->setValue(DefaultsKey::textSize, TextSizes::rawValue(size));
}

} // namespace pinwick
