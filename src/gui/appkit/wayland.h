#pragma once

// What the program needs to know and to do on Wayland beyond what Qt does: whether Qt
// can open a Wayland display at all, and the end of Qt's reads of the connection.

namespace appkit {

// Whether Qt's Wayland platform plugin is among the plugins Qt would look at.
bool WaylandPluginInstalled();

// On Wayland, once the event loop has ended and before the application object goes:
// waits (a second at most) until Qt's reader of the connection has done every read
// announced for it, so that the program can end. Does nothing on other platforms.
void FinishWindowSystemReads();

}  // namespace appkit
