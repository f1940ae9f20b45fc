// The two envelopes of the voice selected in the bank panel (toolkit thread only): the
// amplifier's above the filter's, each a curve through its eight points (desktop/
// envelope_shape.h lays them out) from nothing at the key's press, its sustain step marked S,
// the steps after its end step dashed. A point dragged (when the voice can be changed)
// follows the pointer, its step's rate and level said as it goes, and is told when let go.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "desktop/envelope_shape.h"
#include "desktop/keyboard_layout.h"

namespace desktop {

class EnvelopeView {
 public:
  struct Hooks {
    std::function<void(EnvelopeKind kind, const Envelope& before, const Envelope& after)> changed;
  };
  explicit EnvelopeView(Hooks hooks);
  GtkWidget* Widget() const { return area_; }

  // The voice's envelopes, headed `title`; without a block, `why` is shown instead.
  // `editable`: the points may be dragged.
  void Show(const std::optional<hostapp::VoiceParameterBlock>& block, const std::string& title, bool editable,
            const std::string& why);

  static constexpr int kHeight = 164;

 private:
  Box PlotOf(EnvelopeKind kind) const;
  EnvelopeShape ShapeOf(EnvelopeKind kind) const;
  const Envelope& EnvelopeOfKind(EnvelopeKind kind) const {
    return kind == EnvelopeKind::kAmplifier ? amplifier_ : filter_;
  }
  void Draw(cairo_t* cr) const;
  void DrawPlot(cairo_t* cr, EnvelopeKind kind) const;

  Hooks hooks_;
  GtkWidget* area_ = nullptr;
  bool shown_ = false;
  bool editable_ = false;
  std::string title_, why_;
  Envelope amplifier_, filter_;
  // A point being dragged: its envelope, its step, and the envelope as it was (whose layout
  // the drag keeps).
  struct Drag {
    EnvelopeKind kind = EnvelopeKind::kAmplifier;
    int step = 0;
    Envelope before;
  };
  std::optional<Drag> drag_;
  std::optional<std::pair<EnvelopeKind, int>> pointed_;
};

}  // namespace desktop
