#!/usr/bin/env python3
"""The manual pages, rendered as man(1) shows them at 80 columns: no warning
from man or groff, no line wider than 80, the sections a page of its kind
needs; every option, command and signal that a program's usage text names,
and the exit statuses it names, are in its page; ftpvarto.conf(5) describes
every value that the settings assembly reads, with its type, and says which
a direction requires (as the assembly's lists of required names do) and the
default of the others, and describes no value that is not read.

Usage: man_pages_check.py MAN_DIR BIN_DIR SOURCE_DIR
MAN_DIR holds man1/, man5/, man8/ (a build's, or /usr/share/man); BIN_DIR the
programs; SOURCE_DIR the source tree, whose settings assembly is read."""
import os
import re
import subprocess
import sys
from pathlib import Path

WIDTH = 80
COMMON = ["NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "EXAMPLES", "SEE ALSO"]
PROGRAM = COMMON + ["OPTIONS", "EXIT STATUS", "ENVIRONMENT"]
# page, section, the sections it must have, how its program shows its usage
# (arguments, and whether it names its exit statuses), or None.
PAGES = [
    ("ftpvarto-service", 8, PROGRAM + ["SIGNALS"], (["--no-such-option"], True)),
    ("ftpvarto-check", 1, PROGRAM, (["--no-such-option"], True)),
    ("vartocrpt", 1, PROGRAM + ["COMMANDS"], (["--help"], False)),
    ("ftpvarto.conf", 5, COMMON + ["TYPES", "KEY FILES"], None),
]
TYPES = {"String": "string", "Integer": "integer", "Boolean": "boolean"}

failures = []


def fail(message):
    failures.append(message)
    print("FAILED: " + message, file=sys.stderr)


def render(path):
    """The page as text, and what man and groff said on stderr."""
    env = dict(os.environ, MANWIDTH=str(WIDTH), LC_ALL="C.UTF-8")
    for name in ("MANPAGER", "PAGER", "MAN_KEEP_FORMATTING", "MANOPT"):
        env.pop(name, None)
    result = subprocess.run(["man", "--warnings", "-l", str(path)], capture_output=True,
                            env=env, check=False)
    text = result.stdout.decode("utf-8", "replace")
    text = re.sub(".\b", "", text).expandtabs()  # overstrikes for bold and underline
    return result.returncode, text, result.stderr.decode("utf-8", "replace")


def sections(text):
    """The page's sections by their headings: the lines that start in column 1."""
    found = {}
    heading = None
    for line in text.splitlines():
        if re.fullmatch(r"[A-Z][A-Z ]+", line):
            heading = line
            found[heading] = []
        elif heading is not None:
            found[heading].append(line)
    return {name: "\n".join(lines) for name, lines in found.items()}


def usage_text(program, arguments):
    result = subprocess.run([str(program)] + arguments, capture_output=True, check=False)
    return (result.stdout + result.stderr).decode("utf-8", "replace")


def check_usage(name, page, parts, usage, names_statuses):
    words = set(re.findall(r"(?<![\w-])--?[a-z][a-z-]*", usage))
    words |= set(re.findall(r"\bSIG[A-Z0-9]+\b", usage))
    words |= set(re.findall(r"^ *%s ([a-z]+)\b" % re.escape(name), usage, re.MULTILINE))
    if not words:
        fail(f"{name}: no option found in its usage text:\n{usage}")
    for word in sorted(words):
        if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(word), page):
            fail(f"{name}: its usage names {word}, its page does not")
    if names_statuses:
        said = set(re.findall(r"(?<![\w-])(\d+)(?![\w-])", usage))
        listed = set(re.findall(r"^ {7}(\d+)$", parts.get("EXIT STATUS", ""), re.MULTILINE))
        for status in sorted(said - listed, key=int):
            fail(f"{name}: its usage names the exit status {status}, its page does not")


def find_source(source_dir, name):
    found = sorted(Path(source_dir, "common").rglob(name))
    if len(found) != 1:
        fail(f"not one {name} under {source_dir}/common: {found}")
        return ""
    return found[0].read_text(encoding="utf-8")


def read_settings(source_dir):
    """The values the assembly reads: {name: type}, and the names each
    direction requires, as value names."""
    names = {}
    space = None
    for line in find_source(source_dir, "setting_names.hpp").splitlines():
        opened = re.match(r"namespace (\w+) \{", line)
        if opened:
            space = opened.group(1)
        constant = re.match(r'inline constexpr char (k\w+)\[\] = "([^"]*)";', line)
        if constant and space is not None:
            names[f"{space}::{constant.group(1)}"] = constant.group(2)
    assembly = find_source(source_dir, "load_settings.cpp")
    values = {}
    lines = {}  # the settings line a value gives: its value's name
    for value, kind, line in re.findall(
            r"\{((?:setting|config_value)::k\w+), ValueType::(\w+), (setting::k\w+)\}", assembly):
        if value not in names or line not in names:
            fail(f"load_settings names {value} or {line}, not in setting_names.hpp")
            continue
        values[names[value]] = TYPES[kind]
        lines[names[line]] = names[value]
    for value in re.findall(r"ReadString\(((?:setting|config_value)::k\w+)\)", assembly):
        if value in names:
            values.setdefault(names[value], "string")
    required = {}
    for mode in ("Up", "Down"):
        listed = re.search(r"kRequired%s\{([^}]*)\}" % mode, assembly)
        if not listed:
            fail(f"no kRequired{mode} in load_settings.cpp")
            continue
        required[mode.upper()] = set()
        for constant in re.findall(r"setting::k\w+", listed.group(1)):
            line = names.get(constant, "")
            if line in lines:
                required[mode.upper()].add(lines[line])
            elif line.startswith(names.get(f"setting::kPrefix{mode}", "?")):
                # A key file's line: the key file is required.
                required[mode.upper()].add(names.get(f"setting::kKeyFile{mode}", "?"))
    if len(values) < 10 or not all(required.values()):
        fail(f"the settings read from the source look wrong: {values}, {required}")
    return values, required


def check_settings(page, source_dir):
    values, required = read_settings(source_dir)
    heads = {m.group(1): (m.group(2), m.group(3)) for m in re.finditer(
        r"^ {7}(\w+) \((string|integer|boolean); ([^)]*)\)$", page, re.MULTILINE)}
    for name, kind in sorted(values.items()):
        if name not in heads:
            fail(f"ftpvarto.conf(5) has no entry \"{name} ({kind}; ...)\"")
            continue
        said_kind, said = heads[name]
        if said_kind != kind:
            fail(f"ftpvarto.conf(5) says {name} is {said_kind}; it is read as {kind}")
        modes = [mode for mode, names in required.items() if name in names]
        want = f"required for {modes[0]}" if len(modes) == 1 else "default "
        if not said.startswith(want):
            fail(f"ftpvarto.conf(5) says \"{name} ({said_kind}; {said})\", not \"{want}...\"")
    for name in sorted(set(heads) - set(values)):
        fail(f"ftpvarto.conf(5) describes {name}, which the settings assembly does not read")


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    man_dir, bin_dir, source_dir = sys.argv[1:]
    for name, section, needed, usage in PAGES:
        path = Path(man_dir, f"man{section}", f"{name}.{section}.gz")
        if not path.is_file():
            fail(f"no page {path}")
            continue
        status, text, said = render(path)
        if status != 0 or said.strip() or not text.strip():
            fail(f"man --warnings -l {path}: exit {status}, said: {said.strip() or '(nothing)'}")
        for line in text.splitlines():
            if len(line) > WIDTH:
                fail(f"{name}({section}) has a line of {len(line)} columns: {line.strip()}")
        parts = sections(text)
        for heading in needed:
            if heading not in parts:
                fail(f"{name}({section}) has no section {heading}")
        if usage:
            arguments, names_statuses = usage
            check_usage(name, text, parts, usage_text(Path(bin_dir, name), arguments),
                        names_statuses)
        if section == 5:
            check_settings(text, source_dir)
        print(f"{name}({section}): {len(text.splitlines())} lines, "
              f"sections {', '.join(parts)}")
    if failures:
        print(f"{len(failures)} failures", file=sys.stderr)
        return 1
    print("manual pages: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
