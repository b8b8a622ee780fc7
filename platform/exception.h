// Exception classes that stand in for the class library's: one base class carrying a message,
// and the framework errors that the support library and the engine raise or let pass.
#pragma once

#include <exception>
#include <string>

// Exception is the base of every error the system raises; it carries only its message.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }

private:
    std::string FMessage;
};

#define NOX_DECLARE_EXCEPTION(Name, Base)                                                          \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
    }

NOX_DECLARE_EXCEPTION(EListError, Exception);       // list index, capacity and duplicate errors
NOX_DECLARE_EXCEPTION(EStreamError, Exception);     // misuse of a stream
NOX_DECLARE_EXCEPTION(EFCreateError, EStreamError); // a file could not be created
NOX_DECLARE_EXCEPTION(EFOpenError, EStreamError);   // a file could not be opened
NOX_DECLARE_EXCEPTION(EReadError, EStreamError);    // ReadBuffer obtained fewer bytes than asked
NOX_DECLARE_EXCEPTION(EWriteError, EStreamError);   // WriteBuffer wrote fewer bytes than given
NOX_DECLARE_EXCEPTION(EClassNotFound, Exception);   // a streamed class name is not registered
NOX_DECLARE_EXCEPTION(EInOutError, Exception);      // a file-system operation failed

// Format builds a message the way the class library's Format does for %s and %d arguments.
std::string Format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// Texts of the class library that the system shows.
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";
inline constexpr const char* SCannotCreateDir = "Unable to create directory";
inline constexpr const char* SFCreateError = "Cannot create file \"%s\". %s";
inline constexpr const char* SFOpenError = "Cannot open file \"%s\". %s";
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
