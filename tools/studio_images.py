#!/usr/bin/env python3
"""Draws the studio's images: the tree and toolbox pictures of every type the
type library declares ("Element" + the type's name), the group, folder,
behaviour, transfer and state pictures the project tree names, the library
index's pictures, the navigation and search bar buttons, the large
pictures of the studio's dialogs, and the pictures of the menus, the toolbar
and the panel bar ("Menu" + the picture's name). Every picture is drawn here,
pixel by pixel, and written as an uncompressed 24-bit BMP; the menu pictures
as 32-bit icons with a transparent background (disabled items show them in
the engraved look of disabled controls).

usage: studio_images.py TYPELIB.xml OUTPUT_FOLDER [--resources FILE]

With --resources the script also writes the rsc-Image elements that name the
pictures (one per line), for the studio's own application document.
"""
import os
import re
import struct
import math
import sys

# A 3x5 pixel font for the initials drawn on the element pictures.
FONT = {
    'A': ['010', '101', '111', '101', '101'], 'B': ['110', '101', '110', '101', '110'],
    'C': ['011', '100', '100', '100', '011'], 'D': ['110', '101', '101', '101', '110'],
    'E': ['111', '100', '110', '100', '111'], 'F': ['111', '100', '110', '100', '100'],
    'G': ['011', '100', '101', '101', '011'], 'H': ['101', '101', '111', '101', '101'],
    'I': ['111', '010', '010', '010', '111'], 'J': ['001', '001', '001', '101', '010'],
    'K': ['101', '101', '110', '101', '101'], 'L': ['100', '100', '100', '100', '111'],
    'M': ['101', '111', '111', '101', '101'], 'N': ['110', '101', '101', '101', '101'],
    'O': ['010', '101', '101', '101', '010'], 'P': ['110', '101', '110', '100', '100'],
    'Q': ['010', '101', '101', '110', '011'], 'R': ['110', '101', '110', '101', '101'],
    'S': ['011', '100', '010', '001', '110'], 'T': ['111', '010', '010', '010', '010'],
    'U': ['101', '101', '101', '101', '111'], 'V': ['101', '101', '101', '101', '010'],
    'W': ['101', '101', '111', '111', '101'], 'X': ['101', '101', '010', '101', '101'],
    'Y': ['101', '101', '010', '010', '010'], 'Z': ['111', '001', '010', '100', '111'],
    '?': ['110', '001', '010', '000', '010'], 'i': ['010', '000', '010', '010', '010'],
}

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
MAGENTA = (255, 0, 255)  # the transparent colour of the overlays


class Picture:
    def __init__(self, size, background=MAGENTA):
        self.size = size
        self.pixels = [[background] * size for _ in range(size)]

    def set(self, x, y, colour):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.pixels[y][x] = colour

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour):
        for x in range(x0, x1 + 1):
            self.set(x, y0, colour)
            self.set(x, y1, colour)
        for y in range(y0, y1 + 1):
            self.set(x0, y, colour)
            self.set(x1, y, colour)

    def glyph(self, char, x0, y0, colour, scale=1):
        for row, bits in enumerate(FONT.get(char, FONT['?'])):
            for col, bit in enumerate(bits):
                if bit == '1':
                    self.fill(x0 + col * scale, y0 + row * scale, x0 + col * scale + scale - 1,
                              y0 + row * scale + scale - 1, colour)

    def disc(self, cx, cy, r, colour):
        for y in range(self.size):
            for x in range(self.size):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.set(x, y, colour)

    def line(self, x0, y0, x1, y1, colour):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.set(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), colour)

    def ico(self):
        """A 32-bit icon; the magenta background is transparent (alpha and mask)."""
        n = self.size
        colour = bytearray()
        mask = bytearray()
        mask_row = ((n + 31) // 32) * 4
        for y in range(n - 1, -1, -1):
            bits = 0
            for x, c in enumerate(self.pixels[y]):
                clear = c == MAGENTA
                colour += bytes((0, 0, 0, 0)) if clear else bytes((c[2], c[1], c[0], 255))
                bits |= (1 << (n - 1 - x)) if clear else 0
            mask += bits.to_bytes((n + 7) // 8, 'big') + b'\0' * (mask_row - (n + 7) // 8)
        info = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
        image = info + bytes(colour) + bytes(mask)
        return struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', n, n, 0, 0, 1, 32, len(image), 22) + image

    def bmp(self):
        row_bytes = (self.size * 3 + 3) & ~3
        data = bytearray()
        for y in range(self.size - 1, -1, -1):
            row = bytearray()
            for r, g, b in self.pixels[y]:
                row += bytes((b, g, r))
            row += b'\0' * (row_bytes - len(row))
            data += row
        header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
        info = struct.pack('<IiiHHIIiiII', 40, self.size, self.size, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        return header + info + bytes(data)


def tile(colour, initials):
    """A framed tile in the type's colour with up to two initials."""
    p = Picture(16, WHITE)
    p.fill(1, 1, 14, 14, colour)
    p.frame(0, 0, 15, 15, tuple(c // 2 for c in colour))
    if len(initials) == 1:
        p.glyph(initials[0], 5, 4, WHITE, 2) if initials[0] in FONT else None
    else:
        p.glyph(initials[0], 3, 5, WHITE)
        p.glyph(initials[1], 9, 5, WHITE)
    return p


def initials(name):
    capitals = [c for c in name if c.isupper()]
    if len(capitals) >= 2:
        return capitals[:2]
    return [name[0].upper()]


# Colours by the kind of type: forms and their elements, data, communication,
# application structure, everything else.
FORM_TYPES = {'Form', 'PushButton', 'StaticText', 'EntryField', 'CheckBox', 'RadioButton', 'Separator', 'Picture',
              'Group', 'GroupTab', 'COMControl', 'ProgressBar', 'LineEdit', 'Grid', 'GridColumn', 'ComboBox',
              'ComboBoxValue', 'SignatureCapture', 'DeviceEmulator', 'Calendar', 'DatePicker', 'ListBox',
              'TreeView', 'Window', 'Element', 'FormElement', 'FormDataElement', 'FormDataElementSIP',
              'ParentWindow', 'ClientWindow'}
DATA_TYPES = {'Database', 'Table', 'Column', 'Index', 'IndexColumn', 'InitSQL', 'Recordset', 'RecordsetIterator',
              'Field', 'Tables', 'Columns', 'Indexes', 'IndexColumns'}
COMM_TYPES = {'Socket', 'SocketClient', 'SocketServer', 'SimpleSocketClient', 'HTTPSocketClient', 'SOAPClient',
              'SerialPort', 'Scanner'}


def element_picture(name):
    if name in FORM_TYPES:
        colour = (40, 100, 190)
    elif name in DATA_TYPES:
        colour = (30, 140, 80)
    elif name in COMM_TYPES:
        colour = (170, 90, 20)
    elif name in {'Application', 'ScriptModule', 'Deployment', 'Folder', 'Namespace'}:
        colour = (120, 60, 160)
    else:
        colour = (100, 100, 110)
    return tile(colour, initials(name))


def folder(open_):
    p = Picture(16, WHITE)
    yellow, edge = (235, 200, 80), (150, 110, 20)
    p.fill(1, 3, 6, 4, yellow)
    p.fill(1, 5, 14, 13, yellow)
    p.frame(1, 5, 14, 13, edge)
    if open_:
        p.fill(3, 8, 15, 13, (250, 225, 130))
        p.frame(3, 8, 15, 13, edge)
    return p


def group(align):
    """A dashed box with its children drawn along the alignment."""
    p = Picture(16, WHITE)
    edge, child = (40, 100, 190), (120, 160, 220)
    for i in range(0, 16, 2):
        for x, y in ((i, 0), (i, 15), (0, i), (15, i)):
            p.set(x, y, edge)
    spots = {'Left': (2, 2, 5, 13), 'Right': (10, 2, 13, 13), 'Top': (2, 2, 13, 5), 'Bottom': (2, 10, 13, 13),
             'Middle': (2, 6, 13, 9), 'Center': (6, 2, 9, 13)}
    p.fill(*spots[align], child)
    return p


def overlay(kind):
    p = Picture(16)
    if kind == 'Play':
        for x in range(6):
            p.fill(8 + x, 8 + x // 2, 8 + x, 15 - x // 2, (20, 160, 40))
    else:
        p.fill(9, 8, 10, 15, (40, 40, 160))
        p.fill(13, 8, 14, 15, (40, 40, 160))
    return p


def error_icon():
    p = Picture(16, WHITE)
    p.disc(7.5, 7.5, 7, (200, 30, 30))
    for i in range(4, 12):
        p.set(i, i, WHITE)
        p.set(i + 1, i, WHITE)
        p.set(15 - i, i, WHITE)
        p.set(14 - i, i, WHITE)
    return p


def large(char, colour):
    p = Picture(32, (240, 240, 240))
    p.disc(15.5, 15.5, 14, colour)
    p.glyph(char, 10, 6, WHITE, 4)
    return p


def transfer():
    p = tile((120, 60, 160), ['A'])
    p.fill(2, 12, 13, 13, WHITE)
    return p


# The background of the pictures on the studio's bars (flat buttons).
BAR = (240, 240, 240)


def arrow(right):
    """A green arrow for going forward (right) or back."""
    p = Picture(16, BAR)
    green = (30, 140, 50)
    for i in range(7):
        x = 9 + i if right else 6 - i
        p.fill(x, 2 + i, x, 13 - i, green)
    p.fill(2, 6, 8, 9, green) if right else p.fill(7, 6, 13, 9, green)
    return p


def cancel():
    """A red cross."""
    p = Picture(16, BAR)
    red = (190, 30, 30)
    for i in range(3, 13):
        p.fill(i, i, i + 1, i, red)
        p.fill(14 - i, i, 15 - i, i, red)
    return p


def magnifier():
    """A lens with a handle, for searching a script."""
    p = Picture(16, BAR)
    p.disc(6, 6, 5, (60, 60, 60))
    p.disc(6, 6, 3.5, (200, 225, 250))
    for i in range(4):
        p.fill(9 + i, 10 + i, 11 + i, 11 + i, (120, 80, 30))
    return p


def tool():
    """A spanner, for the application page's Settings... button."""
    p = Picture(16, BAR)
    grey = (90, 90, 100)
    p.disc(11, 4, 3.5, grey)
    p.disc(12, 3, 1.5, BAR)
    for i in range(8):
        p.fill(2 + i, 12 - i, 4 + i, 13 - i, grey)
    return p


def library_icon(kind):
    """The library index's pictures, one per kind of identifier."""
    p = Picture(16, WHITE)
    if kind == 'Namespace':
        p.fill(1, 4, 14, 13, (230, 190, 90))
        p.fill(1, 2, 6, 4, (230, 190, 90))
        p.frame(1, 4, 14, 13, (150, 110, 30))
    elif kind in ('Object', 'ObjectNewable'):
        p.fill(3, 5, 10, 12, (60, 120, 200))
        p.fill(5, 3, 12, 4, (130, 170, 230))
        p.fill(11, 5, 12, 10, (30, 80, 150))
        if kind == 'ObjectNewable':
            p.fill(11, 11, 15, 11, (230, 160, 20))
            p.fill(13, 9, 13, 13, (230, 160, 20))
    elif kind in ('PropertyRW', 'PropertyRO'):
        p.fill(2, 2, 11, 13, WHITE)
        p.frame(2, 2, 11, 13, (90, 90, 90))
        for y in (5, 8, 11):
            p.fill(4, y, 9, y, (90, 90, 90))
        if kind == 'PropertyRO':
            p.frame(10, 9, 14, 14, (150, 120, 20))
            p.fill(11, 11, 13, 13, (230, 190, 40))
            p.frame(11, 7, 13, 9, (150, 120, 20))
        else:
            for i in range(6):
                p.fill(9 + i // 2, 14 - i, 10 + i // 2, 14 - i, (200, 120, 30))
    elif kind == 'Function':
        for i in range(6):
            p.fill(7 - i, 2 + i, 8 + i, 2 + i, (140, 60, 170))
            p.fill(7 - i, 13 - i, 8 + i, 13 - i, (140, 60, 170))
    elif kind == 'Event':
        yellow = (230, 180, 20)
        for i in range(7):
            p.fill(8 - i // 2, 1 + i, 10 - i // 2, 1 + i, yellow)
            p.fill(9 - i // 2, 8 + i, 11 - i // 2, 8 + i, yellow)
        p.fill(5, 7, 11, 8, yellow)
    elif kind == 'Enum':
        for n, y in enumerate((2, 6, 10)):
            p.fill(2, y, 13, y + 2, (40, 140, 150) if n != 1 else (200, 130, 40))
    else:  # Constant
        p.fill(2, 2, 13, 13, (40, 140, 150))
        p.frame(2, 2, 13, 13, (20, 80, 90))
        p.glyph('C', 5, 4, WHITE, 2)
    return p


# --- The pictures of the menus, the toolbar and the panel bar -----------------------
# Drawn on a transparent background (written as icons), so that they sit on the
# shaded toolbar sections as well as on the plain drop-down rows.

INK = (60, 60, 60)
PAPER = (250, 250, 250)
BLUE = (40, 100, 190)
GREEN = (30, 150, 60)
RED = (200, 40, 40)
GOLD = (225, 180, 40)


def page(p, x0=3, y0=1, x1=12, y1=14):
    p.fill(x0, y0, x1, y1, PAPER)
    p.frame(x0, y0, x1, y1, INK)


def text_lines(p, x0, x1, rows, colour=INK):
    for y in rows:
        p.fill(x0, y, x1, y, colour)


def disk(p, x0, y0, size, colour=BLUE):
    x1, y1 = x0 + size - 1, y0 + size - 1
    p.fill(x0, y0, x1, y1, colour)
    p.frame(x0, y0, x1, y1, tuple(c // 2 for c in colour))
    p.fill(x0 + 2, y0 + 1, x1 - 2, y0 + size // 3, PAPER)
    p.fill(x0 + 3, y1 - size // 3 + 1, x1 - 3, y1 - 1, (200, 200, 200))


def curved_arrow(p, right):
    """Undo (left) and redo (right): a turn back with its head at the top."""
    points = set()
    for y in (4, 5):
        for x in range(3, 11):
            points.add((x, y))
    for step in range(0, 181, 6):
        a = math.radians(step - 90)
        for r in (3.5, 4.5):
            points.add((round(10 + r * math.cos(a)), round(8.5 + r * math.sin(a))))
    for y in (12, 13):
        for x in range(5, 11):
            points.add((x, y))
    for i in range(4):  # the head, pointing away from the turn
        points.update((1 + i, y) for y in range(4 - i, 6 + i))
    for x, y in points:
        p.set(15 - x if right else x, y, BLUE)


def cleared(p, background):
    """The picture with its background made transparent."""
    p.pixels = [[MAGENTA if c == background else c for c in row] for row in p.pixels]
    return p


def menu_picture(kind):
    p = Picture(16)
    if kind in ('Back', 'Next'):
        return cleared(arrow(kind == 'Next'), BAR)
    if kind == 'Find':
        return cleared(magnifier(), BAR)
    if kind.startswith('Group'):
        return group(kind[len('Group'):])
    if kind == 'FileOpen':
        p.fill(1, 3, 6, 4, GOLD)
        p.fill(1, 5, 12, 13, GOLD)
        p.frame(1, 5, 12, 13, (150, 110, 20))
        p.fill(4, 8, 15, 13, (250, 220, 120))
        p.frame(4, 8, 15, 13, (150, 110, 20))
    elif kind == 'FileNew':
        page(p)
        p.fill(10, 1, 12, 3, GOLD)
    elif kind == 'FileClose':
        page(p, 1, 1, 10, 14)
        text_lines(p, 3, 8, (4, 6, 8))
        for i in range(5):
            p.fill(9 + i, 9 + i, 10 + i, 9 + i, RED)
            p.fill(13 - i, 9 + i, 14 - i, 9 + i, RED)
    elif kind == 'FileSave':
        disk(p, 1, 1, 14)
    elif kind == 'FileSaveAs':
        disk(p, 1, 1, 12)
        p.line(8, 14, 14, 8, (160, 90, 30))
        p.line(9, 14, 15, 8, (160, 90, 30))
    elif kind == 'FileSaveAll':
        disk(p, 5, 0, 11, (100, 140, 210))
        disk(p, 0, 5, 11)
    elif kind in ('Undo', 'Redo'):
        curved_arrow(p, kind == 'Redo')
    elif kind == 'Cut':
        p.line(4, 1, 10, 10, INK)
        p.line(11, 1, 5, 10, INK)
        for cx in (4, 11):
            p.disc(cx, 12, 2.5, RED)
            p.disc(cx, 12, 1.2, MAGENTA)
    elif kind == 'Copy':
        page(p, 1, 1, 9, 11)
        page(p, 6, 4, 14, 14)
        text_lines(p, 8, 12, (7, 9, 11))
    elif kind == 'Paste':
        p.fill(2, 3, 13, 15, (170, 120, 60))
        p.fill(5, 1, 10, 4, (120, 120, 120))
        page(p, 5, 6, 14, 15)
        text_lines(p, 7, 12, (9, 11, 13))
    elif kind == 'Delete':
        for i in range(2, 14):
            p.fill(i, i, i + 1, i, RED)
            p.fill(15 - i, i, 16 - i, i, RED)
    elif kind == 'Home':
        for i in range(7):
            p.fill(7 - i, 1 + i, 8 + i, 1 + i, RED)
        p.fill(3, 8, 12, 14, (230, 200, 150))
        p.frame(3, 8, 12, 14, INK)
        p.fill(7, 10, 8, 14, (150, 90, 40))
    elif kind == 'Go':
        for i in range(7):
            p.fill(4 + i, 2 + i, 4 + i, 13 - i, GREEN)
    elif kind == 'Stop':
        p.fill(3, 3, 12, 12, RED)
    elif kind == 'Pause':
        p.fill(4, 3, 6, 12, BLUE)
        p.fill(9, 3, 11, 12, BLUE)
    elif kind in ('Step', 'StepOver', 'StepOut'):
        text_lines(p, 2, 13, (3, 7, 11), (150, 150, 150))
        if kind == 'Step':
            p.fill(6, 1, 7, 9, BLUE)
            p.line(3, 7, 6, 10, BLUE)
            p.line(10, 7, 7, 10, BLUE)
        elif kind == 'StepOver':
            p.line(2, 9, 6, 2, BLUE)
            p.line(6, 2, 11, 2, BLUE)
            p.line(11, 2, 13, 9, BLUE)
            p.fill(11, 8, 14, 9, BLUE)
        else:
            p.fill(7, 5, 8, 14, BLUE)
            p.line(4, 8, 7, 5, BLUE)
            p.line(11, 8, 8, 5, BLUE)
    elif kind == 'Breakpoint':
        p.disc(7.5, 7.5, 6, RED)
        p.disc(6, 6, 1.5, (240, 140, 140))
    elif kind == 'ClearBreakpoints':
        p.disc(6.5, 6.5, 5, RED)
        p.line(8, 15, 15, 8, INK)
        p.line(9, 15, 15, 9, INK)
    elif kind == 'Deploy':
        p.fill(2, 5, 13, 14, (200, 160, 100))
        p.frame(2, 5, 13, 14, (120, 80, 30))
        p.fill(2, 5, 13, 7, (170, 130, 70))
        for i in range(4):
            p.fill(7 - i, 1 + i, 8 + i, 1 + i, GREEN)
    elif kind in ('FormAbsolute', 'FormRelative', 'FormSnap', 'FormGrid'):
        p.fill(1, 1, 14, 14, PAPER)
        p.frame(1, 1, 14, 14, INK)
        if kind in ('FormSnap', 'FormGrid'):
            for y in range(3, 14, 3):
                for x in range(3, 14, 3):
                    p.set(x, y, INK)
        if kind == 'FormAbsolute':
            p.fill(3, 3, 8, 6, BLUE)
            p.fill(7, 9, 12, 12, BLUE)
        elif kind == 'FormRelative':
            for y in (3, 7, 11):
                p.fill(3, y, 12, y + 1, BLUE)
        elif kind == 'FormSnap':
            p.fill(6, 6, 9, 9, BLUE)
    elif kind in ('TableData', 'Query'):
        p.fill(1, 2, 14, 13, PAPER)
        p.frame(1, 2, 14, 13, INK)
        p.fill(1, 2, 14, 4, (30, 140, 80))
        text_lines(p, 1, 14, (7, 10))
        for x in (5, 10):
            p.fill(x, 2, x, 13, INK)
        if kind == 'Query':
            p.glyph('Q', 11, 9, RED)
    elif kind in ('Connect', 'Disconnect'):
        c = (30, 140, 80)
        p.fill(1, 6, 5, 9, c)
        p.fill(10, 6, 14, 9, c)
        if kind == 'Connect':
            p.fill(5, 7, 10, 8, c)
        else:
            p.fill(5, 7, 6, 8, c)
            p.fill(9, 7, 10, 8, c)
            p.line(7, 3, 8, 12, RED)
    elif kind in ('DbSettings', 'ColumnTypes'):
        c = (30, 140, 80)
        for y in (2, 6, 10):
            p.fill(2, y, 13, y + 3, c)
            p.frame(2, y, 13, y + 3, (15, 80, 40))
        if kind == 'ColumnTypes':
            p.glyph('T', 7, 6, PAPER)
    elif kind in ('FindNext', 'FindWord'):
        p.disc(6, 6, 5, (60, 60, 60))
        p.disc(6, 6, 3.5, (200, 225, 250))
        for i in range(4):
            p.fill(9 + i, 10 + i, 11 + i, 11 + i, (120, 80, 30))
        if kind == 'FindNext':
            for i in range(3):
                p.fill(13 + i, 2 + i, 13 + i, 6 - i, GREEN)
        else:
            p.glyph('W', 12, 1, BLUE)
    elif kind in ('Collapse', 'Uncollapse'):
        p.fill(3, 3, 12, 12, PAPER)
        p.frame(3, 3, 12, 12, INK)
        p.fill(5, 7, 10, 8, INK)
        if kind == 'Uncollapse':
            p.fill(7, 5, 8, 10, INK)
    elif kind == 'HelpDef':
        p.disc(7.5, 7.5, 7, BLUE)
        p.glyph('?', 5, 3, PAPER, 2)
    elif kind in ('Support', 'Website', 'Updates', 'About', 'Tutorial', 'Overview', 'LibIndex', 'LibSearch'):
        colour = {'Support': (200, 90, 30), 'Website': (40, 140, 200), 'Updates': GREEN, 'About': BLUE,
                  'Tutorial': (140, 60, 170), 'Overview': (140, 60, 170), 'LibIndex': (150, 110, 30),
                  'LibSearch': (150, 110, 30)}[kind]
        letter = {'Support': 'S', 'Website': 'W', 'Updates': 'U', 'About': 'i', 'Tutorial': 'T', 'Overview': 'O',
                  'LibIndex': 'L', 'LibSearch': 'F'}[kind]
        p.disc(7.5, 7.5, 7, colour)
        p.glyph(letter, 5, 3, PAPER, 2)
    elif kind == 'PanelToolbar':
        p.fill(0, 4, 15, 11, (220, 220, 200))
        p.frame(0, 4, 15, 11, INK)
        for x in (2, 7, 12):
            p.fill(x, 6, x + 2, 9, BLUE)
    elif kind == 'PanelProject':
        p.fill(2, 1, 6, 4, (120, 60, 160))
        for y in (7, 12):
            p.fill(4, 4, 4, y, INK)
            p.fill(5, y, 7, y, INK)
            p.fill(8, y - 2, 13, y + 1, BLUE)
    elif kind == 'PanelToolbox':
        for y in (1, 9):
            for x in (1, 9):
                p.fill(x, y, x + 5, y + 5, BLUE)
                p.frame(x, y, x + 5, y + 5, (20, 50, 95))
    elif kind == 'PanelLibrary':
        for x, c in ((1, RED), (5, BLUE), (9, GREEN)):
            p.fill(x, 2, x + 3, 14, c)
            p.frame(x, 2, x + 3, 14, INK)
        p.line(12, 4, 15, 14, (150, 110, 30))
    elif kind == 'PanelProperties':
        p.fill(1, 1, 14, 14, PAPER)
        p.frame(1, 1, 14, 14, INK)
        p.fill(7, 1, 7, 14, INK)
        text_lines(p, 1, 14, (5, 9))
        for y in (3, 7, 11):
            p.fill(9, y, 12, y, BLUE)
    elif kind == 'PanelEvents':
        for i in range(7):
            p.fill(8 - i // 2, 1 + i, 10 - i // 2, 1 + i, GOLD)
            p.fill(9 - i // 2, 8 + i, 11 - i // 2, 8 + i, GOLD)
        p.fill(5, 7, 11, 8, GOLD)
    elif kind == 'PanelFilters':
        for i in range(6):
            p.fill(1 + i, 2 + i, 14 - i, 2 + i, BLUE)
        p.fill(6, 8, 9, 14, BLUE)
    elif kind == 'PanelCallstack':
        for n, y in enumerate((2, 6, 10)):
            p.fill(2 + n, y, 13 - n, y + 2, (140, 60, 170) if n else GOLD)
    elif kind == 'PanelVariables':
        p.glyph('X', 1, 5, BLUE, 2)
        p.fill(9, 7, 14, 7, INK)
        p.fill(9, 10, 14, 10, INK)
    elif kind == 'PanelOutput':
        p.fill(1, 2, 14, 13, PAPER)
        p.frame(1, 2, 14, 13, INK)
        p.fill(1, 2, 14, 3, BLUE)
        text_lines(p, 3, 11, (6, 8, 10))
    elif kind == 'PanelImmediate':
        p.fill(1, 2, 14, 13, (30, 30, 30))
        p.line(3, 5, 5, 7, PAPER)
        p.line(5, 7, 3, 9, PAPER)
        p.fill(7, 10, 11, 10, PAPER)
    return p


MENU_PICTURES = ('Back', 'Next', 'Find', 'GroupLeft', 'GroupRight', 'GroupTop', 'GroupBottom', 'GroupMiddle',
                 'GroupCenter', 'FileOpen', 'FileNew', 'FileClose', 'FileSave', 'FileSaveAs', 'FileSaveAll', 'Undo', 'Redo', 'Cut',
                 'Copy', 'Paste', 'Delete', 'Home', 'Go', 'Stop', 'Pause', 'Step', 'StepOver', 'StepOut',
                 'Breakpoint', 'ClearBreakpoints', 'Deploy', 'FormAbsolute', 'FormRelative', 'FormSnap', 'FormGrid',
                 'TableData', 'Query', 'Connect', 'Disconnect', 'DbSettings', 'ColumnTypes', 'FindNext', 'FindWord',
                 'Collapse', 'Uncollapse', 'HelpDef', 'Support', 'Website', 'Updates', 'About', 'Tutorial',
                 'Overview', 'LibIndex', 'LibSearch', 'PanelToolbar', 'PanelProject', 'PanelToolbox',
                 'PanelLibrary', 'PanelProperties', 'PanelEvents', 'PanelFilters', 'PanelCallstack',
                 'PanelVariables', 'PanelOutput', 'PanelImmediate')


def menu_pictures():
    return {'Menu' + kind: menu_picture(kind) for kind in MENU_PICTURES}


def pictures(typelib_text):
    names = re.findall(r'<Interface Name="(\w+)"', typelib_text)
    out = {}
    for name in names:
        if name.startswith('Behavior_'):
            out['Behavior' + name[len('Behavior_'):]] = tile((90, 90, 90), ['B'])
        elif name[0].isupper():
            out['Element' + name] = element_picture(name)
    for align in ('Left', 'Right', 'Top', 'Bottom', 'Middle', 'Center'):
        out['ElementGroup' + align] = group(align)
    out['FolderClosedIcon'] = folder(False)
    out['FolderOpenIcon'] = folder(True)
    out['ElementMessenger'] = tile((170, 90, 20), ['M'])
    # Elements read as data, which no interface describes: a device
    # definition, its emulator skin and an error message template.
    out['ElementDevice'] = tile((100, 100, 110), ['D'])
    out['ElementDeviceEmulatorSkin'] = tile((100, 100, 110), ['S'])
    out['ElementError'] = tile((100, 100, 110), ['E'])
    out['ElementApplicationTransfer'] = transfer()
    out['ErrorIcon'] = error_icon()
    out['PlayOverlay'] = overlay('Play')
    out['PauseOverlay'] = overlay('Pause')
    out['InfoLargeIcon'] = large('i', (40, 100, 190))
    out['QuestionLargeIcon'] = large('?', (40, 100, 190))
    for kind in ('Namespace', 'Object', 'ObjectNewable', 'PropertyRW', 'PropertyRO', 'Function', 'Event', 'Enum',
                 'Constant'):
        out['LibIcon' + kind] = library_icon(kind)
    out['imgClipboard'] = clipboard()
    out['NavBackIcon'] = arrow(False)
    out['NavNextIcon'] = arrow(True)
    out['CancelIcon'] = cancel()
    out['SearchScriptIcon'] = magnifier()
    out['imgTool'] = tool()
    # The alert bar's small error sign (its copy button shows imgClipboard).
    out['ErrorSmallIcon'] = error_icon()
    for align in ('Left', 'Center', 'Right', 'Top', 'Middle', 'Bottom'):
        for direction in ('Forward', 'Backward'):
            out['FormLayout' + align + direction] = child_layout(align, direction)
    return out


def database_pictures():
    """The database designer's pictures: the column icons of the design page's
    grids, its add buttons, the connected database and key column of the
    tree, the large database pictures of the page title and the failed
    connect, and the buttons of the table editor."""
    blue, gold, green, red = (60, 120, 200), (215, 165, 25), (30, 140, 50), (190, 30, 30)
    grey, dark = (150, 150, 150), (70, 70, 70)

    def column(p, x0):
        # A table column: a blue heading over white cells.
        p.fill(x0, 2, x0 + 6, 13, WHITE)
        p.fill(x0, 2, x0 + 6, 4, blue)
        p.frame(x0, 2, x0 + 6, 13, dark)
        for y in (7, 10):
            p.fill(x0 + 1, y, x0 + 5, y, grey)

    def key(p, x0, y0):
        # A key lying on its side: the bow on the left, the bit on the right.
        p.disc(x0 + 2.5, y0 + 2.5, 2.6, gold)
        p.set(x0 + 2, y0 + 2, WHITE)
        p.set(x0 + 3, y0 + 2, WHITE)
        p.fill(x0 + 5, y0 + 2, x0 + 10, y0 + 3, gold)
        p.fill(x0 + 8, y0 + 4, x0 + 8, y0 + 5, gold)
        p.fill(x0 + 10, y0 + 4, x0 + 10, y0 + 5, gold)

    def index(p, x0):
        # Sorted entries: bars growing longer downwards.
        for n, y in enumerate((3, 6, 9, 12)):
            p.fill(x0, y, x0 + 3 + 2 * n, y + 1, (200, 120, 30))

    def plus(p):
        p.fill(9, 12, 15, 13, green)
        p.fill(11, 10, 12, 15, green)

    def cylinder(p, x0, y0, x1, y1, colour):
        # A database drum: a body with a lighter elliptic top.
        w, rim = x1 - x0, max(2, (y1 - y0) // 6)
        light = tuple(min(255, c + 70) for c in colour)
        cx = (x0 + x1) / 2.0
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                dx = (x - cx) / (w / 2.0)
                top = ((y - (y0 + rim)) / float(rim)) ** 2 + dx * dx <= 1.0
                bottom = y > y1 - rim and ((y - (y1 - rim)) / float(rim)) ** 2 + dx * dx > 1.0
                if top:
                    p.set(x, y, light)
                elif y >= y0 + rim and not bottom:
                    p.set(x, y, colour)

    out = {}
    p = Picture(16, WHITE)
    column(p, 4)
    out['imgColumn'] = p
    p = Picture(16, WHITE)
    key(p, 2, 5)
    out['imgColumnPK'] = p
    p = Picture(16, WHITE)
    column(p, 1)
    index(p, 9)
    out['imgColumnIdx'] = p
    p = Picture(16, BAR)
    column(p, 2)
    plus(p)
    out['NewColumn'] = p
    p = Picture(16, BAR)
    index(p, 1)
    plus(p)
    out['NewIndex'] = p
    p = Picture(16, BAR)
    p.fill(1, 2, 12, 11, WHITE)
    p.fill(1, 2, 12, 4, blue)
    p.frame(1, 2, 12, 11, dark)
    p.fill(3, 6, 8, 6, grey)
    p.fill(3, 8, 10, 8, grey)
    plus(p)
    out['NewForm'] = p
    p = element_picture('Database')
    p.disc(12, 12, 3.2, WHITE)
    p.disc(12, 12, 2.3, (40, 200, 60))
    out['ElementDatabaseConnected'] = p
    p = element_picture('Column')
    p.fill(4, 10, 15, 15, WHITE)
    key(p, 4, 10)
    out['ElementColumnPK'] = p
    p = Picture(32, (240, 240, 240))
    cylinder(p, 5, 3, 26, 28, (30, 140, 80))
    out['imgDBWizPty'] = p
    p = Picture(32, (240, 240, 240))
    cylinder(p, 3, 3, 22, 26, (30, 140, 80))
    p.disc(23, 23, 8, red)
    for i in range(-4, 5):
        p.fill(23 + i, 23 + i, 24 + i, 23 + i, WHITE)
        p.fill(23 - i, 23 + i, 24 - i, 23 + i, WHITE)
    out['DatabaseConnectFail'] = p
    p = Picture(16, BAR)
    for i in range(6):
        p.fill(4 + i, 2 + i, 4 + i, 13 - i, green)
    out['GoIcon'] = p
    p = Picture(16, BAR)
    p.fill(1, 1, 14, 14, blue)
    p.fill(4, 1, 11, 6, WHITE)
    p.fill(9, 2, 10, 5, dark)
    p.fill(3, 9, 12, 14, (220, 220, 220))
    out['SaveIcon'] = p
    p = Picture(16, BAR)
    p.disc(7.5, 8.5, 6, green)
    p.disc(7.5, 8.5, 3.5, BAR)
    p.fill(8, 1, 15, 8, BAR)
    for i in range(4):
        p.fill(9 + i, 2 + i, 15 - i, 2 + i, green)
    out['imgRefresh'] = p
    out['DelIcon'] = cancel()
    return out


_pictures_without_database = pictures


def pictures(typelib_text):
    out = _pictures_without_database(typelib_text)
    out.update(database_pictures())
    return out


def child_layout(align, direction):
    """The "Child Layout" picture of a form's property page: three children
    of a container, in a column for Left, Center and Right and in a row for
    Top, Middle and Bottom, placed along the alignment; the first child is
    the darkest, at the start for Forward and at the end for Backward."""
    p = Picture(32, WHITE)
    p.frame(0, 0, 31, 31, (120, 120, 120))
    shades = [(40, 80, 170), (90, 130, 210), (160, 190, 235)]
    spans = [18, 10, 14]  # the children's lengths across the flow
    column = align in ('Left', 'Center', 'Right')
    order = range(3) if direction == 'Forward' else range(2, -1, -1)
    for slot, child in enumerate(order):
        along = 4 + slot * 9  # 7 pixels deep, 2 apart
        span = spans[child]
        if align in ('Left', 'Top'):
            across = 3
        elif align in ('Right', 'Bottom'):
            across = 28 - span
        else:
            across = (32 - span) // 2
        if column:
            p.fill(across, along, across + span - 1, along + 6, shades[child])
        else:
            p.fill(along, across, along + 6, across + span - 1, shades[child])
    return p


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding='utf-8') as f:
        drawn = pictures(f.read())
    os.makedirs(argv[2], exist_ok=True)
    files = {name + '.bmp': picture.bmp() for name, picture in drawn.items()}
    files.update({name + '.ico': picture.ico() for name, picture in menu_pictures().items()})
    for file, data in sorted(files.items()):
        path = os.path.join(argv[2], file)
        # Written only when changed, so that builds that change nothing stay quiet.
        if not os.path.exists(path) or open(path, 'rb').read() != data:
            with open(path + '.tmp', 'wb') as f:
                f.write(data)
            os.replace(path + '.tmp', path)
    if '--resources' in argv:
        with open(argv[argv.index('--resources') + 1], 'w', encoding='utf-8') as f:
            for file in sorted(files):
                name = os.path.splitext(file)[0]
                f.write('    <rsc-Image Name="%s" Path="{exedir}images/%s"/>\n' % (name, file))
    return 0


def clipboard():
    """A clipboard with a sheet, for the library pages' copy buttons."""
    p = Picture(16, WHITE)
    p.fill(2, 2, 13, 15, (150, 105, 50))
    p.fill(4, 4, 11, 14, (250, 250, 250))
    p.fill(5, 1, 10, 3, (110, 110, 120))
    for y in (6, 8, 10, 12):
        p.fill(5, y, 10, y, (120, 120, 140))
    return p


def sample_illustration(name):
    """A sample application's 48x48 picture on the Get Started page: a card in
    a colour of its own (from its name) with its first two letters."""
    hue = sum(ord(c) * (i + 1) for i, c in enumerate(name))
    colour = ((hue * 53) % 140 + 40, (hue * 97) % 140 + 40, (hue * 31) % 140 + 60)
    p = Picture(48, WHITE)
    p.fill(2, 2, 45, 45, colour)
    p.frame(2, 2, 45, 45, tuple(c // 2 for c in colour))
    p.fill(2, 36, 45, 45, tuple(c // 2 for c in colour))
    letters = [c for c in name.upper() if c in FONT][:2] or ['?']
    x = 24 - (len(letters) * 16 - 4) // 2
    for letter in letters:
        p.glyph(letter, x, 8, WHITE, 4)
        x += 16
    return p


def samples(argv):
    """--samples EXAMPLES_FOLDER SAMPLES_FOLDER: <name>_illustration.bmp in
    SAMPLES_FOLDER/<name> for every example folder holding <name>.xml."""
    examples, out = argv[argv.index('--samples') + 1], argv[argv.index('--samples') + 2]
    for name in sorted(os.listdir(examples)):
        if not os.path.isfile(os.path.join(examples, name, name + '.xml')):
            continue
        os.makedirs(os.path.join(out, name), exist_ok=True)
        path = os.path.join(out, name, name + '_illustration.bmp')
        data = sample_illustration(name).bmp()
        if not os.path.exists(path) or open(path, 'rb').read() != data:
            with open(path + '.tmp', 'wb') as f:
                f.write(data)
            os.replace(path + '.tmp', path)
    return 0


if __name__ == '__main__':
    sys.exit(samples(sys.argv) if '--samples' in sys.argv else main(sys.argv))
