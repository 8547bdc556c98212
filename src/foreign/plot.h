// foreign/plot.h: the plotting service (15!:0), which draws a numeric list or table with
// gnuplot, and the hook through which a notebook kernel receives the drawn images.
#pragma once
#include <string_view>
#include "core/array.h"

namespace zu {

// Set by a notebook kernel: every plot is handed over as SVG text and PNG bytes (shown in
// the cell's output) instead of going to a temporary file. A file the options name is
// still written.
extern void (*plot_display)(std::string_view svg, std::string_view png);

Array* plot_monad(Array* y, Array* self);           // 15!:0 y
Array* plot_dyad(Array* x, Array* y, Array* self);  // x 15!:0 y: options text or x values

}  // namespace zu
