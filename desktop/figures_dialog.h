// A small modal dialog that asks for whole numbers (toolkit thread only): each a labelled
// spin button within its range, with a line under it that may say what the figures mean.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

struct Figure {
  std::string label;  // "Start frame"
  double value = 0;
  double lowest = 0;
  double highest = 0;
};

// What the line under the figures says of them, and whether OK takes them.
struct FiguresSaid {
  std::string line;
  bool ok = true;
};

// The figures as OK left them; none after Cancel. `explain` (may be empty) gives the line
// under them for the figures as they stand, and again as they change; OK rests while it says
// they will not do.
std::optional<std::vector<double>> AskFigures(GtkWindow* parent, const std::string& title, const std::string& text,
                                              const std::string& ok, std::vector<Figure> figures,
                                              std::function<FiguresSaid(const std::vector<double>&)> explain = {});

}  // namespace desktop
