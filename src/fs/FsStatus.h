#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace pinwick {

// The outcome of one file operation: success, or the errno it failed with.
class FsStatus {
public:
    FsStatus() = default;
    // A code of 0 would read as success, so it becomes EIO.
    static FsStatus failure(int code);
    // The current errno as a failure.
    static FsStatus fromErrno();

    bool ok() const { return m_code == 0; }
    int code() const { return m_code; }
    // The system's text for the code ("File exists").
    QString description() const;

    friend bool operator==(FsStatus, FsStatus) = default;

private:
    int m_code = 0;
};

// A value, or the failure that prevented it.
template <typename T> class FsResult {
public:
    FsResult(T value)
        : m_value(std::move(value))
    { }
    FsResult(FsStatus failure)
        : m_status(failure.ok() ? FsStatus::failure(0) : failure)
    { }

    bool ok() const { return m_value.has_value(); }
    const T& value() const& { return *m_value; }
    T& value() & { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const T* operator->() const { return &*m_value; }
    const T& operator*() const { return *m_value; }
    FsStatus status() const { return m_status; }

private:
    std::optional<T> m_value;
    FsStatus m_status;
};

} // namespace pinwick
