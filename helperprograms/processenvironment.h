#pragma once

#include <optional>
#include <string>

// The environment of this process, through the C runtime's own calls, so that
// libraries which read it with getenv (the PDF library among them) see the values.

// A copy of the variable's value; no value when it is absent or cannot be read.
std::optional<std::string> readEnvironmentVariable(const char *name);

// Adds the variable to this process's environment or overwrites it.
void setEnvironmentVariable(const char *name, const std::string &value);
