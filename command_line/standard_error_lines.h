// Standard error a line at a time, for fz1 and fz1-emulator: every line written to std::cerr
// or std::clog goes out in one write(2), so that the lines of two programs on one terminal or
// pipe never mix within a line ("fz1: fz1: waiting ..."). std::cerr by itself is unbuffered
// and writes each `<<` on its own.
//
// Each thread's text is collected apart until a line ends; what ends in a newline goes out
// whole (several lines at once, when they came together). An explicit flush writes what a
// thread has collected, ended or not, and so does the program's end (the streams are flushed
// then); a line longer than kLongest goes out in pieces of that size.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <map>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

namespace command_line {

class StandardErrorLines : public std::streambuf {
 public:
  static constexpr std::size_t kLongest = 64 * 1024;

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard lock(mutex_);
    std::string& text = pending_[std::this_thread::get_id()];
    text.append(s, static_cast<std::size_t>(n));
    const std::size_t end = text.rfind('\n');
    bool written = true;
    if (end != std::string::npos) {
      written = WriteOut(text, end + 1);
    } else if (text.size() >= kLongest) {
      written = WriteOut(text, text.size());
    }
    if (text.empty()) pending_.erase(std::this_thread::get_id());
    return written ? n : 0;  // a failed write leaves the stream bad, as std::cerr's does
  }

  int sync() override {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(std::this_thread::get_id());
    if (it == pending_.end()) return 0;
    const bool written = WriteOut(it->second, it->second.size());
    pending_.erase(it);
    return written ? 0 : -1;
  }

 private:
  // Writes the first `length` bytes of `text` in one call where the system takes them so, and
  // drops them from `text` whether or not they could be written.
  static bool WriteOut(std::string& text, std::size_t length) {
    std::size_t done = 0;
    bool ok = true;
    while (done < length) {
      const ssize_t n = ::write(STDERR_FILENO, text.data() + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    text.erase(0, length);
    return ok;
  }

  std::mutex mutex_;
  std::map<std::thread::id, std::string> pending_;
};

// Puts std::cerr and std::clog on standard error a line at a time. Call once, at start-up,
// before any thread writes there.
inline void WriteStandardErrorByLines() {
  static auto* lines = new StandardErrorLines;  // never destroyed: the streams flush at exit
  std::cerr.rdbuf(lines);
  std::cerr.unsetf(std::ios_base::unitbuf);  // a flush after each `<<` would write each alone
  std::clog.rdbuf(lines);
}

}  // namespace command_line
