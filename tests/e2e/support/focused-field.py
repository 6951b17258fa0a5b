"""Prints, as one JSON line, what the focused field of the app's window
titled argv[1] shows, read through the accessibility bus as a screen reader
reads it: {"active", "role", "text", "caret", "selection"}, with "role" null
when nothing in the window has the focus, or null when no window of that
title is there. The window's own toolkit answers, so this is the state the
next key will meet, not a guess from outside."""
import json
import sys

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

State = Atspi.StateType
# Rows of a file list are many and never hold a text field.
LISTS = {Atspi.Role.TABLE, Atspi.Role.TREE_TABLE, Atspi.Role.TREE, Atspi.Role.LIST}


def focused_in(node):
    states = node.get_state_set()
    if states.contains(State.FOCUSED):
        return node
    if not states.contains(State.SHOWING) or node.get_role() in LISTS:
        return None
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        found = child and focused_in(child)
        if found:
            return found
    return None


def window_titled(title):
    desktop = Atspi.get_desktop(0)
    for a in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(a)
        for w in range(app.get_child_count() if app else 0):
            window = app.get_child_at_index(w)
            if window and window.get_name() == title and window.get_state_set().contains(State.SHOWING):
                return window
    return None


def field_state(title):
    window = window_titled(title)
    if window is None:
        return None
    out = {'active': window.get_state_set().contains(State.ACTIVE), 'role': None}
    field = focused_in(window)
    if field is None:
        return out
    out['role'] = field.get_role_name()
    if field.get_text_iface() is not None:
        out['text'] = Atspi.Text.get_text(field, 0, Atspi.Text.get_character_count(field))
        out['caret'] = Atspi.Text.get_caret_offset(field)
        out['selection'] = None
        if Atspi.Text.get_n_selections(field) > 0:
            r = Atspi.Text.get_selection(field, 0)
            if r.end_offset > r.start_offset:
                out['selection'] = [r.start_offset, r.end_offset]
    return out


# A window that is busy answers late; the caller asks again.
Atspi.set_timeout(2000, 2000)
print(json.dumps(field_state(sys.argv[1])))
