// The desktop toolkit (GTK 3) on a thread of its own. That thread only presents: it draws
// the windows and turns what the person does into events for the host's thread (inbox.h);
// the host's thread never calls the toolkit directly, it posts work to it.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace desktop {

class Toolkit {
 public:
  Toolkit() = default;
  ~Toolkit();
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

  // Starts the toolkit's thread and opens the display. False, with the reason, when there
  // is no display to open.
  bool Start(std::string* why);
  // Runs `work` on the toolkit's thread, soon, in the order posted. Any thread may post.
  void Post(std::function<void()> work);
  // Ends the toolkit's loop and waits for its thread (done by the destructor too).
  void Stop();

  // The whole-pixel factor by which the platform's windows are shown, so their text reads
  // well: the largest that leaves the platform 640 x 384 pixels (1 below 1280 x 768, 2 on a
  // 1366 x 768 or 1920 x 1080 screen, 3 on 2560 x 1440; FZ1_GUI_SCALE=N sets it, 1 to 8).
  int Scale() const { return scale_; }
  // The screen in the platform's pixels (the display's logical pixels / Scale()).
  int ScreenWidth() const { return screenWidth_; }
  int ScreenHeight() const { return screenHeight_; }

 private:
  std::thread thread_;
  bool running_ = false;
  int scale_ = 1;
  int screenWidth_ = 640;
  int screenHeight_ = 480;
};

}  // namespace desktop
