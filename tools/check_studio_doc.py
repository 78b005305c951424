#!/usr/bin/env python3
"""Checks the studio's own application document before it is built.

  python3 tools/check_studio_doc.py TYPELIB STUDIO_XML MENUS_XML SOURCE_DIR [STAMP]

Prints one line per fault and exits 1 when there is any; with STAMP, touches
that file when there is none (the build's record that the check passed).

- Every element's tag is a type of the type library, spelled as it declares
  it. Attributes are spelled as the type library declares them for the
  element's type (the layout attributes every document writes capitalised,
  below, keep that spelling: one spelling per attribute in the whole
  document), and an attribute the type library does not declare is one the
  runtime or the studio reads from the node itself (listed below by type,
  each with its reason) or the studio's own data ("_Name").
- Every element name the studio's code looks up (a quoted name with an
  element prefix) is declared by the document or the menus, or is one of the
  names the code makes at run time (listed below, each with its reason).
- Every dialog has the same skeleton: centred, Escape closes it (unless
  listed below), one default button, and its closing buttons in one row; a
  Cancel button cancels and closes (isCancel, isClose), and OK and Cancel
  carry no access key ("&OK"): Enter and Escape are theirs; a margin keeps
  the controls off the dialog's edges (childMargin), and a button with a
  picture and a caption puts the picture beside the caption unless it is
  tall enough for both. A form is a
  dialog unless it is the main form, a popup sized to fit, a template of the
  form wizard or one of the pages listed below.
- A form placed by X and Y has its corner on the smallest screen the studio
  runs on (640 x 480).
- A dialog's sizes (its own and its elements' widths and heights) are in
  text units (cw, ch) or shares (%), never in pixels, so that a dialog grows
  with its font (the elements listed below excepted, with the reason); the
  dialog's own size is in text units (a share of the screen is no dialog).
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

# Written capitalised by every application document (and the studio's
# templates); the runtime reads attributes in any letter case.
DOCUMENT_SPELLING = {"Name", "Width", "Height", "ChildAlign", "Path", "X", "Y", "GUID"}

# Names the studio's code looks up that no document declares: it makes them.
MADE_AT_RUN_TIME = {
    # The form layout bar and its picture, built by the form designer's page.
    "btnFormLayoutAlignLeft", "btnFormLayoutAlignCenter", "btnFormLayoutAlignRight", "btnFormLayoutAlignTop",
    "btnFormLayoutAlignMiddle", "btnFormLayoutAlignBottom", "btnFormLayoutDirForward", "btnFormLayoutDirBackward",
    "pctLayout",
    # The property editors' buttons and fields, made per property row.
    "btnColorBrowse", "btnCopy", "btnDataLink", "btnNewFolder", "btnPathToFile", "btnZoomText", "efFontColor",
    # The library panel's index grid and its progress line.
    "grdLibraryIndex", "txtProgress",
    # The node page's design group and path bar.
    "grpNodeDesign", "grpNodePath",
    # The database page's add buttons and caption.
    "pbDBAddColumn", "pbDBAddForm", "pbDBAddIndex", "txtDBAddTable",
    # A prefix the panels complete with the panel's name.
    "grpPanel",
}

# Attributes that the type library does not declare for the type but that
# the runtime or the studio reads from the node, with the reason.
DOCUMENT_DATA = {
    "app-Application": {"multipleInstancePolicy": "the runtime reads the policy before the application object exists",
                        "Description": "the application's description, read by the runtime and the studio"},
    "ui-ComboBoxValue": {"Caption": "an item of the combo box: the text shown",
                         "Data": "an item of the combo box: its data"},
    "sys-Behavior": {"Type": "the behaviour's kind, read when it is attached",
                     "Event": "the event the behaviour answers"},
    "ui-DeviceEmulator": {"DesignMode": "the studio's designer shows forms in design mode"},
    "ui-LineEdit": {"MarginWidths": "the code editor's margins", "MarginClick": "the code editor's margin clicks"},
    "ui-Form": {"PageFilterOptions": "the pages of a studio dialog its filter offers"},
}

# The least margin, in pixels, between a dialog's edges and its controls.
MIN_MARGIN = 4

# The least height (in ch) of a button that shows its picture above its
# caption: the caption's line and a 16-pixel picture inside the frame.
PICTURE_OVER_CAPTION = 2.6

# Forms that are pages of the main window (their content is moved into it),
# not dialogs.
PAGES = {"frmGetStarted", "frmFormPreview", "frmDBDesign", "frmAppDesign"}

# The smallest screen the studio runs on: a form's corner lies on it.
SCREEN = (640, 480)

# Dialogs that Escape does not close, with the reason.
NO_ESCAPE = {
    "frmProgress": "the progress popup has nothing to cancel: the operation behind it ends it",
}

# Dialogs whose OK button is not the default, with the reason.
OK_NOT_DEFAULT = {
    "frmTextZoom": "Enter starts a new line in its editor",
}

# Elements of dialogs sized in pixels, with the reason.
PIXEL_SIZES = {
    "ui-Picture": "a picture is as large as its image, whose size is in pixels",
}
PIXELS = re.compile(r"\d+(\.\d+)?(px)?")

PREFIXES = "frm|grp|btn|pb|ef|st|txt|pct|le|lb|cb|chk|rb|grd|col|tv|tab|pbar|cmb|dp|cal|sep"
LOOKUP = re.compile(r'u"((?:%s)[A-Z][A-Za-z0-9_]*)"' % PREFIXES)


def interfaces(typelib):
    found = {}
    for namespace in typelib.findall("Namespace"):
        for interface in namespace.findall("Interface"):
            found[namespace.get("Name") + "-" + interface.get("Name")] = interface
    return found


def properties(found, name, cache):
    if name in cache:
        return cache[name]
    interface = found.get(name)
    names = {}
    if interface is not None:
        base = interface.get("Base")
        if base:
            names.update(properties(found, base, cache))
        for prop in interface.findall("Property"):
            names[prop.get("Name").lower()] = prop.get("Name")
    cache[name] = names
    return names


def check_spelling(doc, found, faults):
    cache = {}
    types = {name.lower(): name for name in found}
    for element in doc.iter():
        if element.tag not in found:
            want = types.get(element.tag.lower())
            faults.append("%s %s: the element is spelled %s" % (element.tag, element.get("Name"), want) if want else
                          "%s %s: no type of the type library" % (element.tag, element.get("Name")))
            continue
        declared = properties(found, element.tag, cache)
        data = DOCUMENT_DATA.get(element.tag, {})
        for attribute in element.attrib:
            want = declared.get(attribute.lower())
            if attribute.lower() in {n.lower() for n in DOCUMENT_SPELLING}:
                want = next(n for n in DOCUMENT_SPELLING if n.lower() == attribute.lower())
            if not want:
                want = next((n for n in data if n.lower() == attribute.lower()), None)
            if want and attribute != want:
                faults.append("%s %s: attribute %s is spelled %s" % (element.tag, element.get("Name"), attribute, want))
            elif not want and not attribute.startswith("_"):
                faults.append("%s %s: attribute %s is not declared for %s"
                              % (element.tag, element.get("Name"), attribute, element.tag))


def check_lookups(documents, source_dir, faults):
    declared = set()
    for doc in documents:
        for element in doc.iter():
            for key, value in element.attrib.items():
                if key.lower() == "name":
                    declared.add(value.lower())
    made = {n.lower() for n in MADE_AT_RUN_TIME}
    for folder, _, files in sorted(os.walk(source_dir)):
        for file in sorted(files):
            if not file.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, file)
            with open(path, encoding="utf-8") as text:
                for number, line in enumerate(text, 1):
                    for match in LOOKUP.finditer(line):
                        name = match.group(1).lower()
                        if name not in declared and name not in made:
                            faults.append("%s:%d: %s is declared by no document" % (path, number, match.group(1)))


def is_dialog(form):
    name = form.get("Name", "")
    return (form.get("isMain") != "1" and name not in PAGES and not name.endswith("Template")
            and not (form.get("style") == "popup" and form.get("size") == "sizetofit"))


def caption(button):
    """The caption without its access-key marks."""
    return (button.get("caption") or "").replace("&", "")


def check_dialogs(doc, faults):
    for form in doc.findall("ui-Form"):
        if not is_dialog(form):
            continue
        name = form.get("Name")
        if form.get("align") != "Center":
            faults.append('%s: a dialog opens centred (align="Center")' % name)
        if name not in NO_ESCAPE and form.get("escapeEnabled") != "1":
            faults.append('%s: Escape closes a dialog (escapeEnabled="1")' % name)
        buttons = [b for b in form.iter("ui-PushButton")]
        if name not in OK_NOT_DEFAULT and any(caption(b) == "OK" and b.get("isDefault") != "1" for b in buttons):
            faults.append("%s: the OK button is the default (isDefault)" % name)
        for b in buttons:
            if caption(b) in ("OK", "Cancel") and "&" in b.get("caption"):
                faults.append('%s %s: %s takes no access key ("%s"): Enter and Escape are its keys'
                              % (name, b.get("Name"), caption(b), b.get("caption")))
            if caption(b) == "Cancel" and (b.get("isCancel") != "1" or b.get("isClose") != "1"):
                faults.append('%s %s: a Cancel button cancels and closes (isCancel="1", isClose="1")'
                              % (name, b.get("Name")))
        if sum(1 for b in buttons if b.get("isDefault") == "1") > 1:
            faults.append("%s: one button is the default" % name)
        margin = (form.get("childMargin") or "0").strip()
        if not re.fullmatch(r"[0-9]+", margin) or int(margin) < MIN_MARGIN:
            faults.append('%s: a dialog keeps its controls off its edges (childMargin="%d" or more)'
                          % (name, MIN_MARGIN))
        for b in buttons:
            height = (b.get("Height") or "").strip()
            if (b.get("image") and caption(b) and b.get("imageAlign") not in ("left", "right")
                    and (not height.endswith("ch") or float(height[:-2]) < PICTURE_OVER_CAPTION)):
                faults.append('%s %s: the picture above the caption is cut at this height (imageAlign="left")'
                              % (name, b.get("Name")))
        rows = [parent for parent in form.iter() for b in parent
                if b.tag == "ui-PushButton" and b.get("isClose") == "1"]
        if rows and (any(r is not rows[0] for r in rows) or rows[0] is form
                     or rows[0].get("ChildAlign") not in ("top", "middle")):
            faults.append("%s: the closing buttons sit in one row (a group of its own)" % name)


def check_units(doc, faults):
    for form in doc.findall("ui-Form"):
        if not is_dialog(form):
            continue
        for size in ("Width", "Height"):
            value = (form.get(size) or "").strip()
            if value.endswith("%"):
                faults.append("%s: %s %s is a share of the screen (a dialog is sized in text units: cw, ch)"
                              % (form.get("Name"), size, value))
        for element in form.iter():
            if element.tag in PIXEL_SIZES:
                continue
            for size in ("Width", "Height"):
                value = element.get(size)
                if value is not None and PIXELS.fullmatch(value.strip()):
                    faults.append("%s %s: %s %s is in pixels (a dialog is sized in text units: cw, ch)"
                                  % (form.get("Name"), element.get("Name"), size, value))


def check_positions(doc, faults):
    for form in doc.findall("ui-Form"):
        for axis, limit in zip(("X", "Y"), SCREEN):
            value = form.get(axis)
            if value is None:
                continue
            if not PIXELS.fullmatch(value.strip()) or not 0 <= float(value.strip().rstrip("px")) < limit:
                faults.append("%s: %s %s puts the form off the screen (0 to %d)"
                              % (form.get("Name"), axis, value, limit - 1))


def main(argv):
    if len(argv) not in (5, 6):
        sys.exit(__doc__)
    typelib, studio, menus, source_dir = argv[1:5]
    found = interfaces(ET.parse(typelib).getroot())
    doc = ET.parse(studio).getroot()
    faults = []
    check_spelling(doc, found, faults)
    check_lookups([doc, ET.parse(menus).getroot()], source_dir, faults)
    check_dialogs(doc, faults)
    check_units(doc, faults)
    check_positions(doc, faults)
    for fault in faults:
        print("check_studio_doc: " + fault)
    if faults:
        return 1
    if len(argv) == 6:
        with open(argv[5], "w", encoding="utf-8"):
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
