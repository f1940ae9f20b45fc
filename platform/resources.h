// A module's string table, compiled into the module and registered at its start-up, so
// LoadString finds the texts by module handle and number.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/kernel.h"
#include "platform/memory.h"

namespace platform {

struct StringResource {
  std::uint16_t id;
  const char* text;
};

void RegisterStringTable(HINSTANCE module, std::span<const StringResource> table);

// Copies string `id` into a buffer of bufferSize bytes, cut to bufferSize - 1 characters
// and NUL-terminated. Returns the number of characters copied, 0 when there is no such
// string (the buffer then holds an empty text).
int LoadString(HINSTANCE module, std::uint16_t id, char* buffer, int bufferSize);
int LoadString(HINSTANCE module, std::uint16_t id, FarPtr buffer, int bufferSize);

// The name under which a resource with a number is found: "#1414" for 1414.
std::string IntegerResourceName(std::uintptr_t id);

}  // namespace platform
