#!/usr/bin/env python3
"""Fails when a QML text could be drawn as rich text.

Qt Quick's Text and Label guess the format of what they show (AutoText): a
display name or a message holding markup would be drawn as HTML, and an
<img> in it loads a picture from anywhere. So every text the views draw is
plain, and this check keeps it that way:

- every Text and Label sets `textFormat: Text.PlainText`, and no binding sets
  another format;
- a control that draws its label through the style (Button, ItemDelegate,
  ToolButton, MenuItem, ... and the application's components built on them)
  either brings its own `contentItem` (a Text, checked like any other) or
  shows a fixed string literal; the same for a field's `placeholderText` and
  a dialog's `title` (without its own `header`);
- tooltips are AppToolTip: the attached `ToolTip.text` and `ToolTip.show()`
  and a bare ToolTip draw through the style's own text.

A text that is the application's own fixed wording in a way the check cannot
see (a property fed only string literals by its callers) carries a comment
`// fixed-text` on the flagged line.

Usage: check_qml_plain_text.py FILE_OR_FOLDER...   (folders: every *.qml below)
Prints one line per finding and exits with 1 when there is any.
       check_qml_plain_text.py --self-test FOLDER
Checks the check: the lines it reports in FOLDER's files must be exactly those
ending with the comment "flagged".
"""

import os
import re
import sys

MARKER = "fixed-text"

TEXT_TYPES = {"Text", "Label", "PlaceholderText"}
PLAIN_FORMATS = (["Text.PlainText"], ["TextEdit.PlainText"])
# Controls whose label the style draws with a Text of its own, by the
# property that feeds it, and the property that replaces that Text.
STYLED_LABELS = {
    "Button": ("text", "contentItem"),
    "ToolButton": ("text", "contentItem"),
    "RoundButton": ("text", "contentItem"),
    "DelayButton": ("text", "contentItem"),
    "TabButton": ("text", "contentItem"),
    "CheckBox": ("text", "contentItem"),
    "RadioButton": ("text", "contentItem"),
    "Switch": ("text", "contentItem"),
    "ItemDelegate": ("text", "contentItem"),
    "CheckDelegate": ("text", "contentItem"),
    "RadioDelegate": ("text", "contentItem"),
    "SwitchDelegate": ("text", "contentItem"),
    "SwipeDelegate": ("text", "contentItem"),
    "MenuItem": ("text", "contentItem"),
    "MenuBarItem": ("text", "contentItem"),
    "ToolTip": ("text", "contentItem"),
    "TextField": ("placeholderText", None),
    "TextArea": ("placeholderText", None),
    "Dialog": ("title", "header"),
    "GroupBox": ("title", "label"),
}

TOKEN = re.compile(
    r"""(?P<comment>//[^\n]*|/\*.*?\*/)
      | (?P<string>"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'|`(?:\\.|[^`\\])*`)
      | (?P<ident>[A-Za-z_$][A-Za-z0-9_$]*(?:\.[A-Za-z_$][A-Za-z0-9_$]*)*)
      | (?P<newline>\n)
      | (?P<space>[ \t\r]+)
      | (?P<punct>.)""",
    re.S | re.X,
)


class Obj:
    def __init__(self, type_name, line, parent):
        self.type = type_name
        self.line = line
        self.parent = parent
        self.props = {}  # name -> (value tokens, line)
        self.children = []


def tokenize(source):
    line = 1
    for m in TOKEN.finditer(source):
        kind = m.lastgroup
        text = m.group()
        if kind != "space":
            yield kind, text, line
        line += text.count("\n")


def is_type_name(ident):
    return ident.split(".")[-1][:1].isupper()


def parse(source):
    """The file's objects as a tree, with each object's own bindings, the
    lines that carry the marker comment and those that show the attached
    tooltip from a script."""
    tokens = list(tokenize(source))
    marked = {line for kind, text, line in tokens if kind == "comment" and MARKER in text}
    code = [t for t in tokens if t[0] != "comment"]
    shows = [line for kind, text, line in code if kind == "ident" and text.endswith("ToolTip.show")]
    roots = []
    # Frames: an object being read, or a brace that is not an object (a
    # script block, an object literal) whose content belongs to the binding
    # it is part of.
    stack = []
    statement = []
    nesting = 0  # open parentheses and brackets in the current statement

    def current_object():
        return stack[-1] if stack and isinstance(stack[-1], Obj) else None

    def end_statement():
        nonlocal statement, nesting
        obj = current_object()
        if obj is not None and len(statement) >= 2 and statement[1][1] == ":" and statement[0][0] == "ident":
            obj.props[statement[0][1]] = ([t for t in statement[2:]], statement[0][2])
        elif obj is not None and len(statement) >= 4 and statement[0][1] in ("property", "readonly", "required", "default"):
            # property <type> <name>: value
            for i, t in enumerate(statement):
                if t[1] == ":" and i >= 1:
                    name = statement[i - 1]
                    obj.props[name[1]] = (statement[i + 1:], name[2])
                    break
        statement = []
        nesting = 0

    saved = []  # statements interrupted by a nested frame
    for i, (kind, text, line) in enumerate(code):
        if kind == "newline":
            if nesting == 0 and current_object() is not None:
                end_statement()
            continue
        if text == "{":
            j = i - 1
            while j >= 0 and code[j][0] == "newline":
                j -= 1
            prev = code[j] if j >= 0 else None
            if prev is not None and prev[0] == "ident" and is_type_name(prev[1]):
                parent = current_object()
                obj = Obj(prev[1], prev[2], parent)
                (parent.children if parent else roots).append(obj)
                # The type name belongs to the object, not to the binding
                # (`contentItem: Text {`), which stays open in the parent.
                head = statement[:-1] if statement and statement[-1] is prev else statement
                saved.append((head + [("object", obj, line)], nesting))
                statement, nesting = [], 0
                stack.append(obj)
            else:
                saved.append((statement + [("block", "{", line)], nesting))
                statement, nesting = [], 0
                stack.append("block")
            continue
        if text == "}":
            if current_object() is not None:
                end_statement()
            if stack:
                stack.pop()
            if saved:
                statement, nesting = saved.pop()
            continue
        if text == ";" and nesting == 0 and current_object() is not None:
            end_statement()
            continue
        if text in "([":
            nesting += 1
        elif text in ")]":
            nesting = max(0, nesting - 1)
        statement.append((kind, text, line))
    return roots, marked, shows


def is_literal(value):
    """A string literal, optionally through qsTr()."""
    kinds = [(k, t) for k, t, _ in value]
    if len(kinds) == 1 and kinds[0][0] == "string":
        return True
    return (len(kinds) == 4 and kinds[0] == ("ident", "qsTr") and kinds[1][1] == "("
            and kinds[2][0] == "string" and kinds[3][1] == ")")


def walk(objs):
    for obj in objs:
        yield obj
        yield from walk(obj.children)


def component_bases(files):
    """Each of the application's components (file or inline) by name: the type
    it is built on and the replacing properties it sets itself."""
    bases = {}
    for path, (roots, _, _) in files.items():
        if roots:
            name = os.path.splitext(os.path.basename(path))[0]
            bases[name] = (roots[0].type, set(roots[0].props))
        source = open(path, encoding="utf-8").read()
        for m in re.finditer(r"\bcomponent\s+(\w+)\s*:\s*([\w.]+)\s*\{", source):
            line = source.count("\n", 0, m.end()) + 1
            for obj in walk(roots):
                if obj.type == m.group(2) and obj.line == line:
                    bases[m.group(1)] = (obj.type, set(obj.props))
    return bases


def resolve(type_name, bases):
    """The Qt type an object is built on and the properties its components set.
    A template (`T.TextField` from QtQuick.Templates) draws nothing of its own."""
    seen = set()
    props = set()
    name = type_name
    while name in bases and name not in seen:
        seen.add(name)
        name, own = bases[name]
        props |= own
    if name.startswith("T."):
        return "template", props
    return name.split(".")[-1], props


def check(files):
    bases = component_bases(files)
    findings = []
    for path, (roots, marked, shows) in sorted(files.items()):
        def flag(line, message):
            if line not in marked:
                findings.append(f"{path}:{line}: {message}")

        for line in shows:
            flag(line, "the attached ToolTip.show() draws as rich text; use AppToolTip")

        for obj in walk(roots):
            short = obj.type.split(".")[-1]
            for name, (value, line) in obj.props.items():
                if name == "textFormat" and [t for _, t, _ in value] not in PLAIN_FORMATS:
                    flag(line, "textFormat other than Text.PlainText")
                if name == "ToolTip.text":
                    flag(line, "attached ToolTip.text draws as rich text; use AppToolTip")
            if short in TEXT_TYPES:
                if "textFormat" not in obj.props:
                    flag(obj.line, f"{short} without textFormat: Text.PlainText")
                continue
            base, inherited = resolve(obj.type, bases)
            if base not in STYLED_LABELS:
                continue
            text_prop, replacement = STYLED_LABELS[base]
            replaced = replacement is not None and (replacement in obj.props or replacement in inherited)
            if base == "ToolTip" and not replaced:
                flag(obj.line, "ToolTip draws its text through the style; use AppToolTip")
                continue
            if replaced or text_prop not in obj.props:
                continue
            value, line = obj.props[text_prop]
            if not is_literal(value):
                flag(line, f"{obj.type}.{text_prop} is drawn by the style as rich text; "
                           f"give it a plain-text {replacement or 'label'} or a fixed string")
    return findings


def qml_files(args):
    for arg in args:
        if os.path.isdir(arg):
            for folder, _, names in os.walk(arg):
                for name in sorted(names):
                    if name.endswith(".qml"):
                        yield os.path.join(folder, name)
        else:
            yield arg


def read(paths):
    files = {}
    for path in qml_files(paths):
        with open(path, encoding="utf-8") as f:
            files[path] = parse(f.read())
    return files


def self_test(folder):
    files = read([folder])
    expected = set()
    for path in files:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                if re.search(r"//.*\bflagged\s*$", line):
                    expected.add(f"{path}:{number}")
    reported = {":".join(finding.split(":")[:2]) for finding in check(files)}
    for missed in sorted(expected - reported):
        print(f"{missed}: not reported")
    for extra in sorted(reported - expected):
        print(f"{extra}: reported but not expected")
    if expected != reported or not expected:
        return 1
    print(f"{len(expected)} expected findings reported, nothing else")
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--self-test":
        return self_test(argv[2])
    if len(argv) < 2 or argv[1].startswith("-"):
        print(__doc__, file=sys.stderr)
        return 2
    files = read(argv[1:])
    findings = check(files)
    for finding in findings:
        print(finding)
    if findings:
        print(f"{len(findings)} text(s) that may be drawn as rich text", file=sys.stderr)
        return 1
    print(f"{len(files)} QML files: every text is plain")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
