#!/usr/bin/python3
"""Asks an X window to close the way a window manager does: a WM_DELETE_WINDOW
client message, which the program handles like a click on its close button
(xdotool's windowclose destroys the window instead).
   x11-close-window.py WINDOW_ID"""
import sys

from Xlib import X, display
from Xlib.protocol import event


def main() -> int:
    d = display.Display()
    window = d.create_resource_object("window", int(sys.argv[1], 0))
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    message = event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=X.NoEventMask)
    d.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
