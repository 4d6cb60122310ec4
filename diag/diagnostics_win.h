#pragma once
// The diagnostic modes of the command line. They print to the console of the
// process that started the program.

namespace gh {

// "--probe": a report of the capture devices (with frames: 5 s of pictures).
int run_probe(bool capture_frames);
// "--vergleich": the direct route against the Windows route.
int run_comparison();

}  // namespace gh
