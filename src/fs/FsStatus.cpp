/*
 * Turns errno values into failures that cannot read as success.
 */
#include "fs/FsStatus.h"

#include <QtGlobal>

#include <cerrno>

namespace pinwick {

FsStatus FsStatus::failure(int code)
{
    FsStatus status;
    status.m_code = code == 0 ? EIO : code;
    return status;
}

// Call it before anything else can change errno.
FsStatus FsStatus::fromErrno()
{
    return failure(errno);
}

QString FsStatus::description() const
{
    return m_code == 0 ? QString() : qt_error_string(m_code);
}

} // namespace pinwick
