// CRC-32 of the ZIP format: reflected polynomial 0xEDB88320, register preset to 0xFFFFFFFF and
// complemented at the end. The same table drives the key update of the decryption.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint32_t CRCTable[256];

// Runs N bytes through a CRC register (not preset, not complemented) and returns the register.
uint32_t UpdateCRC32(uint32_t Register, const uint8_t* Buf, size_t N);
