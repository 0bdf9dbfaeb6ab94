// Colours of a true-colour screen, asked of the X server once per colour.
//
// Tk asks the X server for every colour it uses, one request and one wait for the answer each:
// the first photo image shown on a true-colour screen asks for 256 shades one after the other
// (its colour table), and widgets ask again for a colour each time its last user has let it go.
// On a true-colour screen's default colormap an allocation takes no colour cell and the server's
// answer for a colour never changes, so this layer, which stands in front of Xlib's XAllocColor
// and XFreeColors for the whole process, keeps the first answer for each colour and gives it to
// every later request; the colour stays allocated to this client until its display closes. A
// free that gives back a colour answered from here is taken here; any other goes to the server.
// Every other colormap, and every other display class, goes to the X server as before.
#pragma once

namespace tk {

// Asks the X server, in one round trip, for the shades Tk's photo images allocate on the main
// window's screen, and keeps the answers. Does nothing unless the main window's colormap is the
// default colormap of a true-colour screen. GUI thread, once Tk has started.
void prefetch_photo_colours();

} // namespace tk
