#pragma once

// Start-up of the tool: the promotion window first (it opens the first database
// connection, starts filling the product browser in the background and reads the site
// configuration); it shows as soon as the browser's first screen is there. The lookup
// dialog is made afresh by each lookup.

// Builds the windows on the running application. A window that cannot be built (the
// first connection does not open) has its error shown; returns false then.
bool createWindows();
// The whole program: application, windows, event loop. Returns the exit status
// (non-zero when the tool could not start).
int runTarnPromotion(int argc, char **argv);
