#pragma once

// The window's design names its fonts as a Chinese Windows desktop has them
// (SimSun, MS Sans Serif, Arial Black). This maps each to fonts a Linux
// desktop has, with CJK fonts behind every one, so every Chinese text renders.
void installFontSubstitutes();
