#pragma once

namespace kelvari::gtk {

// How the window and the page are drawn. Without a GPU every GL surface is rasterised by
// Mesa's software renderer (llvmpipe) in the process that owns it, which costs each of the
// main and web processes a copy of the LLVM code generator and its buffers, and slows the
// start; drawing with the CPU directly (cairo in GTK, WebKit without compositing) is lighter
// and quicker there.
enum class Rendering { Gpu, Software };

// KELVARI_RENDERING=software|gpu wins; otherwise Software when no GPU render node
// (/dev/dri/renderD*) can be opened.
Rendering choose_rendering();

// Must run before GTK opens the display (GTK 4 sets up GL when it does): keeps GTK off GL
// for Software (GDK_DEBUG=gl-disable, GSK_RENDERER=cairo), unless the user set those.
// Single-threaded start only.
void apply_to_toolkit(Rendering rendering);

}  // namespace kelvari::gtk
