// A command's driver session: its MIDI trace and the built-in virtual FZ-1's problems on
// standard error. Throws jobs::JobError (failed) when it cannot start.
#pragma once

#include <memory>

#include "jobs/driver_session.h"
#include "jobs/port_options.h"

namespace cli {

std::unique_ptr<jobs::DriverSession> StartSession(const jobs::PortOptions& ports,
                                                  jobs::BankHeld held = jobs::BankHeld::kForTheSession);

}  // namespace cli
