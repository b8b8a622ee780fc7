// Names of the compression methods an archive entry can carry, for listings and messages.
#pragma once

#include <cstdint>
#include <string>

// MethodName is the short name of compression method Method as users know it ("deflated",
// "reduced3", "AES"...), or "unknown" for a number no tool assigns.
std::string MethodName(uint16_t Method);
