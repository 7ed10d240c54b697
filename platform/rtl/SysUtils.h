#pragma once
// Run-time library: exceptions, date-time numbers, format settings, conversions and string helpers.
#include <exception>
#include <string>

namespace rtl {

// The root of every error the program raises; carries the message text shown to the user.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// The silent exception: aborts an operation without an error message.
class EAbort : public Exception {
public:
    explicit EAbort(std::string message = "Operation aborted") : Exception(std::move(message)) {}
};

class EConvertError : public Exception {
    using Exception::Exception;
};

class EInOutError : public Exception {
    using Exception::Exception;
};

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

}  // namespace rtl
