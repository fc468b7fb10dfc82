#!/usr/bin/env python3
"""Writes the settings form's dialog template (resource 102) into rovexset.rc from the control
rows in config/formcontrols.def (with their resource numbers) and the group boxes and captions in
core/controltable.cpp, between the markers "// BEGIN FORM 102" and "// END FORM 102". Run it
after changing the rows; the resource test fails until the two agree again. With --check it
writes nothing and exits 1 when rovexset.rc is not what it would write (a test runs it so)."""
import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
TABLE = ROOT / "core" / "controltable.cpp"
ROWS = ROOT / "config" / "formcontrols.def"
RC = HERE / "rovexset.rc"

# Height of the drop-down part of a list box below its field, in dialog units: room for the
# longest list (three entries) without a scroll bar.
DROP_LIST_HEIGHT = 60

source = TABLE.read_text(encoding="utf-8")
rows = ROWS.read_text(encoding="utf-8")

# The resource number of each control's and numbered label's name, from their rows; None is a
# label without an id of its own.
ids = {name: int(value) for name, value in
       re.findall(r"^ROVEX_(?:CONTROL|LABEL)\((\w+),\s*(\d+)", rows, re.M)}
ids["None"] = -1


def table(name):
    """The rows of table name, one per line, as written in the source."""
    block = re.search(r"constexpr \w+ " + name + r"\[\] = \{\n(.*?)\n\};", source, re.S).group(1)
    return [line for line in block.splitlines() if line.strip().startswith("{")]


def constant(name):
    return re.search(name + r'\s*=\s*"([^"]*)"', source).group(1)


def rect(text):
    return [int(v) for v in text.split(",")]


group_rows = table("kGroupBoxRows")
control_rows = [line for line in rows.splitlines() if line.startswith("ROVEX_CONTROL(")]
groups = [(m.group(1), rect(m.group(2)))
          for m in re.finditer(r'\{"([^"]*)",\s*\{([-\d,\s]+)\}\}', "\n".join(group_rows))]
controls = []
for m in re.finditer(r'^ROVEX_CONTROL\((\w+),\s*\d+,\s*(\w+),\s*(\w+),\s*"([^"]*)",\s*'
                     r'(\w+),\s*\{([-\d,\s]+)\},\s*\{([-\d,\s]+)\},\s*([\w\s|]+?),\s*[-\w]+\)$',
                     "\n".join(control_rows), re.M):
    controls.append(dict(id=ids[m.group(1)], kind=m.group(2), text=m.group(4),
                         label_id=ids[m.group(5)], label=rect(m.group(6)),
                         rect=rect(m.group(7)), flags=m.group(8).split("|")))
# Every row of each table read: a row the patterns miss would drop a control from the form.
assert len(groups) == len(group_rows), len(groups)
assert len(controls) == len(control_rows), len(controls)


def place(r, extra_height=0):
    return f"{r[0]}, {r[1]}, {r[2]}, {r[3] + extra_height}"


lines = [
    "IDD_ROVEXSET_DIALOG DIALOGEX 0, 0, 451, 364",
    "STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU",
    "EXSTYLE WS_EX_APPWINDOW",
    f'CAPTION "{constant("kFormCaption")}"',
    f'FONT 9, "{constant("kFormFontName")}", 0, 0, 134',
    "BEGIN",
]
for c in controls:
    flags = {f.strip() for f in c["flags"]}
    kind = c["kind"]
    if kind in ("Edit", "Selector"):
        label_id = c["label_id"] if c["label_id"] >= 0 else "IDC_STATIC"
        lines.append(f'    LTEXT "{c["text"]}", {label_id}, {place(c["label"])}')
    if kind == "Edit":
        style = "ES_AUTOHSCROLL"
        if "kControlDigits" in flags:
            style += " | ES_NUMBER"
        if "kControlMasked" in flags:
            style += " | ES_PASSWORD"
        lines.append(f'    EDITTEXT {c["id"]}, {place(c["rect"])}, {style}')
    elif kind == "Selector":
        lines.append(f'    COMBOBOX {c["id"]}, {place(c["rect"], DROP_LIST_HEIGHT)}, '
                     "CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP")
    else:
        keyword = {"CheckBox": "AUTOCHECKBOX", "PushButton": "PUSHBUTTON",
                   "DefaultButton": "DEFPUSHBUTTON"}[kind]
        style = ", NOT WS_VISIBLE" if "kControlHidden" in flags else ""
        lines.append(f'    {keyword} "{c["text"]}", {c["id"]}, {place(c["rect"])}{style}')
for caption, r in groups:
    lines.append(f'    GROUPBOX "{caption}", IDC_STATIC, {place(r)}')
lines.append("END")

rc = RC.read_text(encoding="utf-8")
begin, end = "// BEGIN FORM 102\n", "// END FORM 102\n"
head, rest = rc.split(begin)
_, tail = rest.split(end)
written = head + begin + "\n".join(lines) + "\n" + end + tail
if "--check" in sys.argv[1:]:
    if written != rc:
        sys.exit(f"{RC}: form 102 is not what {pathlib.Path(__file__).name} writes from the "
                 "control table; run it")
    sys.exit(0)
RC.write_text(written, encoding="utf-8")
