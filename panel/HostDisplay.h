#pragma once

namespace halden::hostDisplay {

// A plug-in's connection to the X server, as its host has it.
//
// The framework's plug-in message thread opens the display as it starts,
// and with no DISPLAY set it opens ":0.0"; Xlib's default handling of a
// broken connection then ends the whole host process.
//
// When the plug-in library loads in a host with no DISPLAY (unset or
// empty), holdOffWithoutDisplay() sets DISPLAY to "none", which connects to
// nothing, so that the framework starts without a display. Each plug-in
// instance, made once the message thread has started, calls attach(): it
// gives the host back its environment while an instance lives, and makes a
// connection the framework did open survive the end of its server (the
// editor can no longer show; audio, state and the host go on). detach()
// holds the display off again once the last instance has gone, for the
// next message thread. attach() and detach() run where the host makes and
// ends its instances.
void holdOffWithoutDisplay();
void attach();
void detach();

} // namespace halden::hostDisplay
