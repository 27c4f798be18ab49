#!/usr/bin/python3
"""Loads one page in a WebKitGTK 6.0 web view (the desktop shell's engine) and keeps it running
until the driver stops it or the time limit passes. Usage: webkit_host.py URL [seconds]"""
import sys

import gi

gi.require_version("Gtk", "4.0")
gi.require_version("WebKit", "6.0")
from gi.repository import GLib, Gtk, WebKit  # noqa: E402


def main() -> int:
    url = sys.argv[1]
    limit = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    app = Gtk.Application(application_id="com.kelvari.sdk.webkit")

    def on_activate(application):
        window = Gtk.ApplicationWindow(application=application, title="SDK suite (WebKit)")
        window.set_default_size(800, 600)
        view = WebKit.WebView()
        settings = view.get_settings()
        settings.set_enable_developer_extras(True)
        view.connect("web-process-terminated", lambda *_: application.quit())
        window.set_child(view)
        window.present()
        view.load_uri(url)
        GLib.timeout_add_seconds(limit, lambda: application.quit() or False)

    app.connect("activate", on_activate)
    return app.run([sys.argv[0]])


if __name__ == "__main__":
    sys.exit(main())
