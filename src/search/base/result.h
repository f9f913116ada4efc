#pragma once
// Results of operations that can fail. A failure carries a message for the user, in
// Traditional Chinese, that names what went wrong; the caller decides how to show it.

#include <QString>

#include <utility>
#include <variant>

namespace orlemis::search {

struct Failure {
    QString message;
};

template <typename T>
class Result {
public:
    Result(T value) : m_state(std::move(value)) {}  // NOLINT: implicit by design
    Result(Failure failure) : m_state(std::move(failure)) {}  // NOLINT

    bool ok() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<T>(m_state); }
    T& value() & { return std::get<T>(m_state); }
    T&& value() && { return std::get<T>(std::move(m_state)); }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }

    const QString& error() const { return std::get<Failure>(m_state).message; }

private:
    std::variant<T, Failure> m_state;
};

// The result of an operation that yields nothing but may fail.
class Status {
public:
    Status() = default;
    Status(Failure failure) : m_failed(true), m_message(std::move(failure.message)) {}  // NOLINT

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const QString& error() const { return m_message; }

private:
    bool m_failed = false;
    QString m_message;
};

}  // namespace orlemis::search
