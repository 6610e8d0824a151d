// The exception hierarchy shared by the programs and their components.
#pragma once
#include <stdexcept>
#include <string>

#include "platform/uitext.h"

namespace qd {

// what() is the message in its source language; Ui() the same message for the Qt layer to
// translate (a plain value when it was made from a string).
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message)
        : std::runtime_error(message), ui_(UiText::Value(message)) {}
    explicit Exception(const UiText& message) : std::runtime_error(message.Text()), ui_(message) {}
    std::string Message() const { return what(); }
    const UiText& Ui() const { return ui_; }

private:
    UiText ui_;
};

// A text that is not a valid number, date or time.
class EConvertError : public Exception {
    using Exception::Exception;
};
// A value outside its permitted range.
class ERangeError : public Exception {
    using Exception::Exception;
};
// An integer calculation that overflowed.
class EIntOverflow : public Exception {
    using Exception::Exception;
};
// A floating-point or date calculation that overflowed.
class EOverflow : public Exception {
    using Exception::Exception;
};
// A failed file operation; Code() is the errno value (0 when unknown).
class EInOutError : public Exception {
public:
    EInOutError(const std::string& message, int code = 0) : Exception(message), code_(code) {}
    EInOutError(const UiText& message, int code = 0) : Exception(message), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};
// A file that could not be opened for reading.
class EFOpenError : public EInOutError {
    using EInOutError::EInOutError;
};
// A file that could not be created or written.
class EFCreateError : public EInOutError {
    using EInOutError::EInOutError;
};
// A settings file that could not be written.
class EIniFileException : public EInOutError {
    using EInOutError::EInOutError;
};
// A silent abort: leaves a handler without any message.
class EAbort : public Exception {
    using Exception::Exception;
};

} // namespace qd
