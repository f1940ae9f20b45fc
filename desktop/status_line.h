// What the window's status line shows, apart from the toolkit: the line the last request or
// edit said, or for a moment a hint over it (where a slot dragged over the bank panel would be
// sent), which goes when the moment passes and leaves the line as it was, or as a line said
// meanwhile made it.
#pragma once

#include <string>

namespace desktop {

class StatusLine {
 public:
  void Say(const std::string& line) {
    said_ = line;
    hint_.clear();
  }
  void Hint(const std::string& hint) { hint_ = hint; }
  void EndHint() { hint_.clear(); }
  const std::string& Shown() const { return hint_.empty() ? said_ : hint_; }

 private:
  std::string said_;
  std::string hint_;
};

}  // namespace desktop
