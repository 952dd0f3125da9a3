#pragma once

#include <exception>

namespace norva {

// Ends an operation silently: a window that has shown its own warning throws
// it, and the event guard swallows it without any message.
class Abort : public std::exception
{
public:
    const char* what() const noexcept override;
};

// Throws Abort.
[[noreturn]] void abortSilently();

} // namespace norva
