#pragma once

namespace console {

// The window's design names its fonts as a Chinese Windows desktop has them
// (SimSun, MS Sans Serif, Arial Black). This maps each to fonts a Linux
// desktop has, with CJK fonts behind every one, so every Chinese text
// renders, and makes 9-point SimSun the application's font, as it is the
// default font of the desktop the window was drawn for.
void installDesignFonts();

} // namespace console
