// A module loaded at run time that imports the host's entry by name, as the driver module
// does: it links only if the loader resolves CALLWAVEMME from the program.
#include <cstdint>

extern "C" void CALLWAVEMME(std::uint32_t request);

extern "C" void CallHostFromModule(std::uint32_t request) { CALLWAVEMME(request); }
