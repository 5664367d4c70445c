// Printing in every page of the port: each new browser gets its print
// manager and its main frame's print component, and window.print() of its
// pages goes to that component.
#ifndef CEF_LIBCEF_BROWSER_PRINTING_PRINT_PAGE_HOOKS_H_
#define CEF_LIBCEF_BROWSER_PRINTING_PRINT_PAGE_HOOKS_H_

#include <memory>

#include "port/components/printing/renderer/print_render_frame_helper.h"

class CefBrowserHostCore;

namespace printing {

// Gives every later browser of the port its print objects (UI thread).
void InstallPrinting();

// A page's frame as the print component sees it: print events dispatched
// from an isolated world of the kit (the page cannot intercept them), the
// PDF from Page.printToPDF with the job's paper, margins and orientation.
std::unique_ptr<PrintRenderFrameHelper::Frame> CreateKitPrintFrame(CefBrowserHostCore* host);

}  // namespace printing

#endif
