#pragma once

#include <QString>

// The user's own folder of the tool's settings files ("Search.ini", "ImportMappings.ini"):
// "tarnpromotion/" in the XDG configuration folder ($XDG_CONFIG_HOME, usually
// ~/.config), with its trailing separator; empty when the system names no such folder.
// It is not made here: whoever writes the first file makes it.
QString userConfigFolder();
