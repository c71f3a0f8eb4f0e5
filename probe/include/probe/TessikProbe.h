#pragma once

// The probe library's one exported entry besides its load-time initialiser: the main
// bootstrap, which starts the probe server half a second later on the main thread unless
// the app embeds its own companion server ("Tessik.CompanionServer").
extern "C" void TessikProbeBootstrap();
