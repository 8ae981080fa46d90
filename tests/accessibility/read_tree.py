#!/usr/bin/env python3
"""Starts a program and prints what a screen reader sees of its windows.

Usage: read_tree.py PROGRAM FOLDER
Run inside a private session bus (dbus-run-session) with DISPLAY set. Prints
one line per accessible object: role, name, whether it takes the focus, and
the role and name of the object that holds it, separated by tabs; exits 2 when the program never shows up on the bus.
"""
import os
import subprocess
import sys
import time

import pyatspi

program, folder = sys.argv[1], sys.argv[2]
environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                   QT_QPA_PLATFORM="xcb")
child = subprocess.Popen([program], cwd=folder, env=environment)


def find_application():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.name == os.path.basename(program):
            return application
    return None


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def walk(node, depth, lines, parent=None):
    if node is None or depth > 40:
        return
    states = node.getState()
    focusable = states.contains(pyatspi.STATE_FOCUSABLE)
    lines.append("\t".join([node.getRoleName(), clean(node.name), "focusable" if focusable else "-",
                            parent.getRoleName() if parent else "", clean(parent.name) if parent else ""]))
    for index in range(node.childCount):
        walk(node.getChildAtIndex(index), depth + 1, lines, node)


try:
    deadline = time.monotonic() + 30
    application = None
    while time.monotonic() < deadline:
        application = find_application()
        # The window is there once it has its tab widget's pages.
        if application is not None and application.childCount > 0:
            lines = []
            walk(application, 0, lines)
            if len(lines) > 100:
                break
        time.sleep(0.3)
    else:
        sys.exit(2)
    time.sleep(0.5)
    lines = []
    walk(application, 0, lines)
    print("\n".join(lines))
finally:
    child.terminate()
    try:
        child.wait(10)
    except subprocess.TimeoutExpired:
        child.kill()
