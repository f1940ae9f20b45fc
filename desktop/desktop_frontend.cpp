/*
 * Carries the driver's windows to the desktop and the person's input back. On the way out, a
 * window's state is copied into a WindowPicture and posted to the toolkit, where the map of
 * presented windows is read and changed. On the way in, events are taken from the inbox and Route
 * turns them into the window messages the driver's controls expect. The posted closures hold
 * shared references to the map, so they can run after the frontend is gone.
 */
#include "desktop/desktop_frontend.h"

#include "jobs/progress_lines.h"
#include "platform/gdi.h"

namespace desktop {

namespace pl = platform;

namespace {

// Packs x into the low word and y into the high one. The casts keep a negative coordinate within
// its own 16 bits: x = -1 becomes 0xFFFF and leaves y alone.
pl::LPARAM PointParam(pl::POINT p) {
  return pl::MAKELONG(static_cast<std::uint16_t>(p.x), static_cast<std::uint16_t>(p.y));
}

WindowPicture PictureOf(pl::HWND window, Look look, const SceneExtras& extras) {
  WindowPicture p;
  p.hwnd = window;
  p.title = pl::GetWindowText(window);
  pl::RECT r;
  pl::GetWindowRect(window, &r);
  p.x = r.left;
  p.y = r.top;
  p.width = r.Width();
  p.height = r.Height();
  if (std::optional<pl::WindowInfo> info = pl::DescribeWindow(window)) {
    // WS_CAPTION is two style bits. Either of them, or a modal frame, gives the window a frame,
    // but a caption needs both; a window with a plain border thus has its client area moved in by
    // the frame width and not by the caption height.
    bool framed = (info->style & (pl::WS_CAPTION | pl::DS_MODALFRAME)) != 0;
    bool caption = (info->style & pl::WS_CAPTION) == pl::WS_CAPTION;
    p.clientLeft = framed ? pl::kFrameWidth : 0;
    p.clientTop = p.clientLeft + (caption ? pl::kCaptionHeight : 0);
  }
  p.modal = pl::IsModalDialog(window);
  // A picture carries either a scene for the toolkit to draw or the rendered pixels, depending on
  // the look.
  if (look == Look::kTheme) p.scene = SceneOf(window, extras);
  else p.pixels = pl::RenderWindow(window);
  return p;
}

// The push button of a window whose text, mnemonic aside, is `text`.
pl::HWND ButtonNamed(pl::HWND window, std::string_view text) {
  // Returns the first match, or 0 for none. "&Help" is compared as "Help".
  for (pl::HWND h : pl::GetChildren(window)) {
    std::string t;
    for (char c : pl::GetWindowText(h)) {
      if (c != '&') t.push_back(c);
    }
    if (t == text) return h;
  }
  return 0;
}

// Presses a button as a click at its centre would, in the button's own coordinates: one of 50 by
// 14 is hit at (25, 7). The messages are posted, so the press takes effect when the queue is next
// dispatched. A button that is gone or disabled gets nothing.
void PostPress(pl::HWND button) {
  std::optional<pl::WindowInfo> w = pl::DescribeWindow(button);
  if (!w || !w->enabled) return;
  pl::LPARAM centre = PointParam(pl::POINT{static_cast<std::int16_t>(w->rect.Width() / 2),
                                           static_cast<std::int16_t>(w->rect.Height() / 2)});
  pl::PostMessage(button, pl::WM_LBUTTONDOWN, 0, centre);
  pl::PostMessage(button, pl::WM_LBUTTONUP, 0, centre);
}

// Where a dialog's keys go: the control of the dialog that has the focus, else the dialog.
pl::HWND KeyTarget(pl::HWND dialog) {
  pl::HWND focus = pl::GetFocus();
  return focus != 0 && pl::GetParent(focus) == dialog ? focus : dialog;
}

// A disabled combo box counts as none, so it neither opens its choices nor takes one.
bool IsComboBox(pl::HWND h) {
  std::optional<pl::WindowInfo> w = pl::DescribeWindow(h);
  return w && w->className == "combobox" && w->enabled;
}

}  // namespace

DesktopFrontend::DesktopFrontend(Toolkit& toolkit, Inbox& inbox, std::function<GtkWindow*()> owner, Look look)
    : toolkit_(toolkit), inbox_(inbox), owner_(std::move(owner)), look_(look), presented_(std::make_shared<Presented>()),
      help_(std::make_shared<HelpWindow>()) {
  previousObserver_ = pl::SetCursorObserver([this](pl::HCURSOR shown) { CursorShown(shown); });
}

DesktopFrontend::~DesktopFrontend() {
  // The observer calls into this object, so it is replaced before anything else is torn down.
  pl::SetCursorObserver(std::move(previousObserver_));
  // The windows go on the toolkit's thread, which then holds the last references.
  toolkit_.Post([presented = std::move(presented_), help = std::move(help_)] {
    presented->clear();
    help->Close();
  });
}

// The text is copied because the closure runs after this call has returned. Its first line becomes
// the title; a text without a line break is its own title.
void DesktopFrontend::ShowHelp(pl::HWND dialog, std::string_view text) {
  std::string body(text);
  std::string title = body.substr(0, body.find('\n'));
  toolkit_.Post([help = help_, presented = presented_, dialog, owner = owner_, title, body] {
    // Over the dialog it is for, else over the host's window.
    auto it = presented->find(dialog);
    GtkWindow* parent = it != presented->end() ? it->second->Window() : owner ? owner() : nullptr;
    help->Show(parent, "Help: " + (title.empty() ? std::string("FZ1") : title), body);
  });
}

// The picture is taken here, so the toolkit works on a copy and does not read the driver's window.
// With shown false, a window that is not presented yet stays so: a change alone does not open it.
// The inbox is held by reference and must outlive the presented windows.
void DesktopFrontend::Publish(pl::HWND window, bool shown) {
  auto picture = std::make_shared<WindowPicture>(PictureOf(window, look_, extras_));
  int scale = toolkit_.Scale();
  toolkit_.Post([presented = presented_, picture, look = look_, scale, shown, owner = owner_, &inbox = inbox_] {
    auto it = presented->find(picture->hwnd);
    if (it != presented->end()) {
      it->second->Update(*picture);
    } else if (shown) {
      (*presented)[picture->hwnd] =
          std::make_unique<PresentedWindow>(*picture, look, scale, owner ? owner() : nullptr, inbox);
    }
  });
}

void DesktopFrontend::ShowBesideProgress(const std::string& text) {
  toolkit_.Post([presented = presented_, text] {
    for (auto& [hwnd, window] : *presented) {
      if (!window->Modal()) window->SetSideText(text);
    }
  });
}

void DesktopFrontend::SetDataComplete(bool complete) {
  if (complete == extras_.dataComplete) return;
  // Set before publishing, since the pictures taken below are made from it.
  extras_.dataComplete = complete;
  for (pl::HWND window : pl::TopLevelWindows()) {
    if (jobs::IsProgressWindow(window) && pl::IsWindowVisible(window)) Publish(window, false);
  }
}

void DesktopFrontend::WindowShown(pl::HWND window) { Publish(window, true); }
void DesktopFrontend::WindowChanged(pl::HWND window) { Publish(window, false); }

// The hook runs first, before the desktop's window is asked to go. Forgetting a pressed control of
// this window keeps the next button release from being aimed at it.
void DesktopFrontend::WindowDestroyed(pl::HWND window) {
  if (goneHook_) goneHook_(window);
  if (pressed_ != 0 && pl::GetParent(pressed_) == window) pressed_ = 0;
  toolkit_.Post([presented = presented_, window] { presented->erase(window); });
}

void DesktopFrontend::CursorShown(pl::HCURSOR cursor) {
  // The driver's own cursor is its wait cursor; the arrow (or none) is the resting one.
  const bool busy = !pl::IsArrowOrNone(cursor);
  // Only a change between busy and resting is posted, however often the driver sets its cursor.
  if (busy == busy_) return;
  busy_ = busy;
  toolkit_.Post([presented = presented_, busy, owner = owner_] {
    for (auto& [hwnd, window] : *presented) window->SetBusy(busy);
    if (GtkWindow* o = owner ? owner() : nullptr) ShowBusyCursor(o, busy);
  });
}

// Records the cancel for CancelPressed and presses the window's own button, so the driver sees an
// ordinary click. A window without a Cancel button leaves the flag alone.
void DesktopFrontend::PressCancel(pl::HWND window) {
  pl::HWND cancel = pl::GetDlgItem(window, pl::IDCANCEL);
  if (cancel == 0) return;
  cancelPressed_ = true;
  PostPress(cancel);
}

// Asks the check about the dialog's present state. On a refusal it posts a warning and returns at
// once, without waiting for it to be closed; the caller then withholds the press, and the dialog
// stays open with its choices.
bool DesktopFrontend::OkAllowed(pl::HWND dialog) {
  if (!okCheck_) return true;
  const std::string why = okCheck_(dialog);
  if (why.empty()) return true;
  toolkit_.Post([presented = presented_, dialog, why] {
    auto it = presented->find(dialog);
    GtkWindow* over = it != presented->end() ? it->second->Window() : nullptr;
    GtkWidget* message = gtk_message_dialog_new(over, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_CLOSE, "%s",
                                                "This cannot be sent so.");
    gtk_window_set_title(GTK_WINDOW(message), "FZ1: not sent");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(message), "%s", why.c_str());
    g_signal_connect(message, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(message);
  });
  return false;
}

void DesktopFrontend::Route(const InputEvent& e) {
  // Here the event's window is the combo box itself, not the top-level window as in the cases
  // below.
  if (e.kind == InputEvent::kChoose) {
    if (IsComboBox(e.window)) {
      pl::SetFocus(e.window);
      pl::SendMessage(e.window, pl::CB_SETCURSEL, static_cast<pl::WPARAM>(e.item), 0);
    }
    return;
  }
  if (!pl::IsWindow(e.window)) return;  // gone since the person acted
  const bool modal = pl::IsModalDialog(e.window);
  pl::SetKeyState(pl::VK_SHIFT, e.shift);
  switch (e.kind) {
    case InputEvent::kButtonDown: {
      pl::HWND target = pl::ChildWindowFromPoint(e.window, e.x, e.y);
      // OK is checked on the press, before the dialog sees it. The release that follows must be
      // dropped too, or it would be posted to the OK button under the pointer.
      if (modal && target != e.window && pl::GetDlgCtrlID(target) == pl::IDOK && !OkAllowed(e.window)) {
        swallowUp_ = true;
        break;
      }
      pl::PostMessage(target, pl::WM_LBUTTONDOWN, 0, PointParam(pl::ClientPointIn(target, e.x, e.y)));
      // Remembered so that the release goes to the same control, wherever the pointer is by then.
      pressed_ = target;
      // Cancel in a window that is not modal cancels the transfer; in a modal dialog it is left to
      // the dialog and not recorded here.
      if (!modal && target != e.window && pl::GetDlgCtrlID(target) == pl::IDCANCEL) cancelPressed_ = true;
      if (IsComboBox(target)) {
        std::optional<pl::WindowInfo> w = pl::DescribeWindow(target);
        pl::RECT box = pl::ClientRectInTopLevel(target);
        box.bottom = static_cast<std::int16_t>(box.top + pl::ComboBoxClosedHeight());  // the closed box
        // The items and the selection are copied into the closure, so the toolkit need not ask the
        // driver's control for them.
        toolkit_.Post([presented = presented_, top = e.window, target, box, items = w->items, sel = w->selection] {
          auto it = presented->find(top);
          if (it != presented->end()) it->second->PopUpChoices(target, box, items, sel);
        });
      }
      break;
    }
    case InputEvent::kButtonUp: {
      if (swallowUp_) {
        swallowUp_ = false;
        break;
      }
      // If the pointer has left the pressed control, the point is still given in that control's
      // coordinates and may be negative. Without a live pressed control, the one under the pointer
      // gets the release.
      pl::HWND target = pl::IsWindow(pressed_) ? pressed_ : pl::ChildWindowFromPoint(e.window, e.x, e.y);
      pl::PostMessage(target, pl::WM_LBUTTONUP, 0, PointParam(pl::ClientPointIn(target, e.x, e.y)));
      pressed_ = 0;
      break;
    }
    case InputEvent::kWheel: {
      // The wheel turns the control under the pointer, not the one with the focus.
      pl::HWND target = pl::ChildWindowFromPoint(e.window, e.x, e.y);
      pl::PostMessage(target, pl::WM_MOUSEWHEEL, e.key, PointParam(pl::ClientPointIn(target, e.x, e.y)));
      break;
    }
    case InputEvent::kKeyDown: {
      // A window that is not modal takes no keys but Escape, Enter and Space, which all press its
      // Cancel.
      if (!modal) {
        if (e.key == pl::VK_ESCAPE || e.key == pl::VK_RETURN || e.key == pl::VK_SPACE) PressCancel(e.window);
        break;
      }
      pl::HWND to = KeyTarget(e.window);
      // Enter presses OK unless a button of its own has the focus; Space the focused button.
      const bool onButton = to != e.window && (pl::GetDlgCtrlID(to) == pl::IDCANCEL || ButtonNamed(e.window, "Help") == to);
      // With the focus on the list, Enter counts as OK and is checked; with it on Cancel or Help,
      // Enter belongs to that button and goes through unchecked.
      const bool pressesOk = (e.key == pl::VK_RETURN && !onButton) ||
                             (e.key == pl::VK_SPACE && pl::GetDlgCtrlID(to) == pl::IDOK);
      if (pressesOk && !OkAllowed(e.window)) break;
      if (e.key == pl::VK_F1) {
        if (pl::HWND help = ButtonNamed(e.window, "Help")) PostPress(help);
      } else if (e.key == pl::VK_F4 && IsComboBox(to)) {
        // F4 opens the choices by way of a made-up click just inside the box, so it takes the same
        // path as the mouse. No release follows it, so pressed_ is cleared; otherwise the next
        // real release would go to this box.
        InputEvent press{InputEvent::kButtonDown, e.window};
        pl::RECT r = pl::ClientRectInTopLevel(to);
        press.x = r.left + 2;
        press.y = r.top + 2;
        Route(press);
        pressed_ = 0;
      } else {
        pl::PostMessage(to, pl::WM_KEYDOWN, e.key, 0);
      }
      break;
    }
    case InputEvent::kChar:
    case InputEvent::kAltChar: {
      if (!modal) break;
      // Alt+O presses OK by its mnemonic, so it has to pass the same check as a click or Enter.
      if (e.kind == InputEvent::kAltChar && (e.key == 'o' || e.key == 'O') && !OkAllowed(e.window)) break;
      pl::PostMessage(KeyTarget(e.window), e.kind == InputEvent::kChar ? pl::WM_CHAR : pl::WM_SYSCHAR, e.key, 0);
      break;
    }
    case InputEvent::kClose:
      if (modal) pl::PostMessage(e.window, pl::WM_CLOSE, 0, 0);
      else PressCancel(e.window);
      break;
    case InputEvent::kChoose: break;
  }
}

// Empties the inbox in order, then calls the poll hook, even when there was no input.
void DesktopFrontend::PumpInput() {
  while (std::optional<InputEvent> e = inbox_.TakeInput()) Route(*e);
  if (pollHook_) pollHook_();
}

void DesktopFrontend::RunModalLoop(pl::HWND dialog) {
  // The preset is used up by the first dialog; later ones open with their own values.
  if (preset_) {
    jobs::ApplyPreset(dialog, *preset_);
    preset_.reset();
  }
  // The focus starts on the list, the control the dialog is about.
  std::vector<pl::HWND> stops = pl::TabStops(dialog);
  pl::HWND first = stops.empty() ? 0 : stops.front();
  for (pl::HWND h : stops) {
    if (pl::DescribeWindow(h)->className == "listbox") {
      first = h;
      break;
    }
  }
  if (first != 0) pl::SetFocus(first);
  // Queued messages are handled first, and the end is tested again after each. The wait comes only
  // when the queue is empty and lasts at most 250 ms, so the dialog's end is noticed even if no
  // input arrives.
  while (!pl::IsDialogEnded(dialog)) {
    pl::MSG msg;
    if (pl::PeekMessage(&msg, 0, 0, 0, pl::PM_REMOVE)) {
      // IsDialogMessage takes the dialog's keyboard handling, such as Tab between controls; what
      // it does not take is dispatched as usual.
      if (!pl::IsDialogMessage(dialog, msg)) pl::DispatchMessage(msg);
      continue;
    }
    inbox_.WaitForInput(std::chrono::milliseconds(250));
  }
  if (modalEnd_) modalEnd_(dialog);
}

// Dispatches what is queued and returns without waiting, including messages that are posted while
// it runs.
void DesktopFrontend::DispatchQueued() {
  pl::MSG msg;
  while (pl::PeekMessage(&msg, 0, 0, 0, pl::PM_REMOVE)) pl::DispatchMessage(msg);
}

}  // namespace desktop
