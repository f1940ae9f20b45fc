// fz1-emulator: a virtual Casio FZ-1 on a pseudo-terminal or a MIDI device node.
#include "emulator/command.h"

int main(int argc, char** argv) { return emulator::RunEmulatorCommand(argc, argv); }
