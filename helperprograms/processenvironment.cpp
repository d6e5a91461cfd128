/*
 * Reads and sets environment variables through the C runtime, with one branch for Windows and one
 * for other systems.
 */
#include "helperprograms/processenvironment.h"

#include <QtGlobal>

#include <cstdlib>

std::optional<std::string> readEnvironmentVariable(const char *name)
{
#ifdef Q_OS_WIN
    char *copy = nullptr;
    size_t length = 0;
    // An absent variable is no error to _dupenv_s: it returns 0 and leaves copy null, hence both
    // tests. The buffer is the caller's to free.
    if (_dupenv_s(&copy, &length, name) != 0 || copy == nullptr) {
        std::free(copy);
        return std::nullopt;
    }
    std::string value(copy);
    std::free(copy);
    return value;
#else
    // The pointer belongs to the environment and a later change may invalidate it, so the value is
    // returned as a copy.
    const char *value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
#endif
}

void setEnvironmentVariable(const char *name, const std::string &value)
{
#ifdef Q_OS_WIN
    // An empty value removes the variable on Windows, while setenv below keeps it as empty.
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}
