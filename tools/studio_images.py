#!/usr/bin/env python3
"""Draws the studio's images: the tree and toolbox pictures of every type the
type library declares ("Element" + the type's name), the group, folder,
behaviour, transfer and state pictures the project tree names, the library
index's pictures, the navigation and search bar buttons, and the large
pictures of the studio's dialogs. Every picture is drawn here, pixel by
pixel, and written as an uncompressed 24-bit BMP.

usage: studio_images.py TYPELIB.xml OUTPUT_FOLDER [--resources FILE]

With --resources the script also writes the rsc-Image elements that name the
pictures (one per line), for the studio's own application document.
"""
import os
import re
import struct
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
    out['ElementApplicationTransfer'] = transfer()
    out['ErrorIcon'] = error_icon()
    out['PlayOverlay'] = overlay('Play')
    out['PauseOverlay'] = overlay('Pause')
    out['InfoLargeIcon'] = large('i', (40, 100, 190))
    out['QuestionLargeIcon'] = large('?', (40, 100, 190))
    for kind in ('Namespace', 'Object', 'ObjectNewable', 'PropertyRW', 'PropertyRO', 'Function', 'Event', 'Enum',
                 'Constant'):
        out['LibIcon' + kind] = library_icon(kind)
    out['NavBackIcon'] = arrow(False)
    out['NavNextIcon'] = arrow(True)
    out['CancelIcon'] = cancel()
    out['SearchScriptIcon'] = magnifier()
    for align in ('Left', 'Center', 'Right', 'Top', 'Middle', 'Bottom'):
        for direction in ('Forward', 'Backward'):
            out['FormLayout' + align + direction] = child_layout(align, direction)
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
    for name, picture in sorted(drawn.items()):
        path = os.path.join(argv[2], name + '.bmp')
        data = picture.bmp()
        # Written only when changed, so that builds that change nothing stay quiet.
        if not os.path.exists(path) or open(path, 'rb').read() != data:
            with open(path + '.tmp', 'wb') as f:
                f.write(data)
            os.replace(path + '.tmp', path)
    if '--resources' in argv:
        with open(argv[argv.index('--resources') + 1], 'w', encoding='utf-8') as f:
            for name in sorted(drawn):
                f.write('    <rsc-Image Name="%s" Path="{exedir}images/%s.bmp"/>\n' % (name, name))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
