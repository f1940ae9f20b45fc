// The transfer panel under the slots (toolkit thread only): while a transfer runs, what it is
// doing: its title with its figures (the percentage the driver's progress display shows, the
// frames, the time elapsed and remaining) in the window's own text colour, a bar at that
// percentage, what the driver waits for or does (wrapped over two lines, so a long line such
// as a drain's is not cut), and Stop now once a Cancel can no longer end the transfer. It
// keeps its room while no transfer runs, so the slots above it never move when one begins.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace desktop {

// What a transfer under way is doing, for the transfer panel.
struct TransferPicture {
  std::string title;     // "Receiving FZ-1 voice 4 into slot 2"
  double fraction = 0;   // the driver's percentage, 0..1
  std::string figures;   // "62.2 % · 13920 of 21600 frames, 20 s elapsed, about 11 s remaining"
  std::string activity;  // what the driver waits for, the drain, ...
  bool canStop = false;  // Stop now is offered
  // The wait for the FZ-1's bank, which another program holds: the button gives it up.
  bool waitForBank = false;
};

class TransferPanel {
 public:
  // `stopNow`: a press on Stop now.
  explicit TransferPanel(std::function<void()> stopNow);
  GtkWidget* Widget() const { return box_; }
  void Show(const TransferPicture& picture);
  // No transfer runs: the panel says so and keeps its room.
  void Idle();

 private:
  std::function<void()> stopNow_;
  GtkWidget* box_ = nullptr;
  GtkWidget* title_ = nullptr;
  GtkWidget* bar_ = nullptr;
  GtkWidget* activity_ = nullptr;
  GtkWidget* stop_ = nullptr;
};

}  // namespace desktop
