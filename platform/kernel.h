// Modules and paths: the loaded module's own file name, and the drive mapping that shows
// Unix paths to the driver as DOS paths on drive Z: ("/home/a/libFZ1.so" is
// "Z:\home\a\libFZ1.so") and maps them back when a file is opened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

using HINSTANCE = std::uint16_t;

// Registers the loaded module (shared object or program) that contains `anchor`, any
// function or object of it, and returns its handle; the same module gives the same handle.
// The module's file name comes from the dynamic loader.
HINSTANCE RegisterModule(const void* anchor);

// Copies the module's file name as a DOS path into buffer, cut to size - 1 characters
// and NUL-terminated; returns the number of characters copied, 0 on failure.
int GetModuleFileName(HINSTANCE module, char* buffer, int size);

// The module's whole file name as a DOS path, never cut; empty for an unknown module.
std::string ModuleFileName(HINSTANCE module);

// Shows the module in another folder, a Unix path: its file name becomes that folder
// followed by its own file name, so what it keeps beside itself (the driver its settings
// file) is kept there. The host decides where (an installed driver's own folder is not the
// user's to write); an empty folder shows the module where it is again.
void ShowModuleInFolder(HINSTANCE module, std::string unixFolder);

// Whether some module is shown in this folder (a Unix path). The profile functions make
// such a folder when they first write a file into it.
bool IsShownModuleFolder(std::string_view unixFolder);

// Test hook: make the module's file name this Unix path (a static test program has no
// module of the driver's own to find).
void SetModuleFileNameForTesting(HINSTANCE module, std::string unixPath);

// "/a/b" -> "Z:\a\b". A relative path is made absolute first. Every character of a Unix
// name is kept: a backslash in one shows as "|b", a "|" as "||" (no DOS name holds a "|").
std::string UnixToDosPath(std::string_view unixPath);
// "Z:\a\b" -> "/a/b"; doubled backslashes collapse; "|b" and "||" in a name are a backslash
// and a "|"; a path on another drive, or without a drive, is taken as relative to the root of Z:.
std::string DosToUnixPath(std::string_view dosPath);

}  // namespace platform
