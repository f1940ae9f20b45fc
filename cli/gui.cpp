// fz1 gui: the host's four wave slots in a desktop window, and fz1 send and receive --gui:
// the driver's dialogs as desktop windows. The toolkit runs on a thread of its own and only
// presents; the host's thread (desktop/desktop_host.h) loads and saves the slots and calls
// the driver, and inside the driver's calls the desktop frontend turns the person's input
// into the window messages the driver's dialogs answer.
#include <future>
#include <iostream>
#include <memory>

#include "cli/desktop.h"
#include "cli/session.h"
#include "desktop/desktop_dialogs.h"
#include "desktop/desktop_host.h"
#include "desktop/slots_window.h"
#include "desktop/inbox.h"
#include "desktop/toolkit.h"
#include "emulator/command.h"
#include "jobs/driver_session.h"

namespace cli {

namespace {

// Where the FZ-1 is, for the window's subtitle.
std::string PortText(const jobs::PortOptions& ports) {
  if (ports.port) return "FZ-1 on " + *ports.port;
  return "the built-in virtual FZ-1, its bank in " + ports.bank.value_or(emulator::DefaultBankDirectory());
}

}  // namespace

std::unique_ptr<jobs::TransferDialogs> MakeDesktopDialogs(const jobs::DialogChoices& choices, bool sending,
                                                          bool classicLook, std::string* why) {
  return desktop::StartDesktopDialogs(choices, sending, classicLook ? desktop::Look::kClassic : desktop::Look::kTheme, why);
}

int RunGui(const GuiOptions& o) {
  if (std::optional<jobs::JobError> problem = jobs::PortOptionsProblem("gui", o.ports)) throw *problem;
  desktop::Toolkit toolkit;
  std::string why;
  if (!toolkit.Start(&why)) return NoDisplay("gui", why);
  platform::SetScreenSize(toolkit.ScreenWidth(), toolkit.ScreenHeight());
  // The window may stay open for hours: the built-in FZ-1's bank is another program's to use
  // between its requests, and one that another program holds is waited on only by a request.
  std::unique_ptr<jobs::DriverSession> session = StartSession(o.ports, jobs::BankHeld::kForEachRequest);
  desktop::Inbox inbox;
  std::promise<desktop::SlotsWindow*> made;
  const audio::SoundSystem sound =
      o.audio ? audio::SoundSystemNamed(*o.audio).value_or(audio::SoundSystem::kFirstReachable) : audio::SoundSystem::kFirstReachable;
  toolkit.Post([&made, &inbox, sound, port = PortText(o.ports)] {
    // The icon the package installs in the theme, for the window manager and the task bar.
    gtk_window_set_default_icon_name("fz1");
    auto* window = new desktop::SlotsWindow(inbox, sound);
    window->SetSubtitle(port);
    made.set_value(window);
  });
  desktop::SlotsWindow* window = made.get_future().get();
  {
    desktop::DesktopHost host(toolkit, inbox, *session, window, o.ports,
                              o.classicLook ? desktop::Look::kClassic : desktop::Look::kTheme);
    host.Run(o.files, o.backupFolder);
  }
  toolkit.Post([window] { delete window; });
  toolkit.Stop();
  return kExitDone;
}

}  // namespace cli
