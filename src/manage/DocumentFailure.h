#pragma once

#include <QString>

namespace pinwick {

// Why Make Document wrote no file.
struct DocumentFailure {
    enum class WriteReason { notAllowed, noRoom, folderGone, other };
    enum class Case { couldNotWrite, nothingToSave };

    Case which = Case::nothingToSave;
    QString file; // couldNotWrite: the file's name, without its folder
    WriteReason reason = WriteReason::other; // couldNotWrite

    static DocumentFailure couldNotWrite(QString file, WriteReason reason)
    {
        return {Case::couldNotWrite, std::move(file), reason};
    }
    // Every card was empty or gone.
    static DocumentFailure nothingToSave() { return {}; }

    friend bool operator==(const DocumentFailure& a, const DocumentFailure& b)
    {
        return a.which == b.which
            && (a.which == Case::nothingToSave || (a.file == b.file && a.reason == b.reason));
    }
};

} // namespace pinwick
