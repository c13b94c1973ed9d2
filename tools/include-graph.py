#!/usr/bin/env python3
"""Prints which library of ours includes which, and fails on a cycle or on an
include that the libraries' links do not allow.

A room is a CMake library (or program) of the product folders. A .cpp file
belongs to the targets that compile it, on either platform; a header to the
targets of the .cpp files that include it first and are named after it or
lie beside it (its implementations: local_files_posix.cpp for
local_files.hpp), else to the library of its folder's CMakeLists.txt when
that makes one; a header with neither (a platform's header-only glue) is
checked as a part of each file that includes it. An include is allowed when the includer's target links the
header's target, directly or through others.

  tools/include-graph.py           the graph, then the problems; exit 1 on one
  tools/include-graph.py --quiet   the problems only (the build runs this)
"""
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
PRODUCT = ["common", "crypt", "platform", "service", "setup"]
PLATFORMS = ["posix", "win"]
KEYWORDS = {"STATIC", "SHARED", "MODULE", "INTERFACE", "OBJECT", "WIN32", "EXCLUDE_FROM_ALL",
            "PRIVATE", "PUBLIC", "ALIAS", "IMPORTED", "GLOBAL"}
SOURCE_ENDINGS = (".cpp", ".c", ".hpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def strip_comments(text):
    out = []
    for line in text.split("\n"):
        quoted = False
        for i, c in enumerate(line):
            if c == '"':
                quoted = not quoted
            elif c == "#" and not quoted:
                line = line[:i]
                break
        out.append(line)
    return "\n".join(out)


def commands(text):
    """(name, [arguments]) of each command call in a CMake file."""
    text = strip_comments(text)
    for match in re.finditer(r"\b([A-Za-z_]\w*)\s*\(", text):
        depth, i = 1, match.end()
        while i < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        yield match.group(1).lower(), text[match.end():i - 1].split()


def expand(token, folder, platform):
    values = {
        "PROJECT_SOURCE_DIR": ROOT,
        "CMAKE_SOURCE_DIR": ROOT,
        "CMAKE_CURRENT_SOURCE_DIR": folder,
        "CMAKE_CURRENT_LIST_DIR": folder,
        "FTPVARTO_PLATFORM": platform,
        "os": platform,
        "os_dir": os.path.join(ROOT, "platform", platform),
    }
    token = re.sub(r"\$\{(\w+)\}", lambda m: values.get(m.group(1), "\0"), token)
    return None if "\0" in token or "$<" in token else token


class Build:
    def __init__(self):
        self.sources = {}  # target -> set of files (relative to ROOT)
        self.links = {}  # target -> set of target names (ours or not)
        self.home = {}  # target -> folder of its CMakeLists.txt
        self.libraries = {}  # folder -> the libraries its CMakeLists.txt makes

    def read(self):
        for top in PRODUCT:
            for folder, _, names in sorted(os.walk(os.path.join(ROOT, top))):
                if "CMakeLists.txt" in names:
                    with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
                        self.read_file(folder, f.read())
        for target in self.links:
            self.links[target] &= set(self.sources)

    def read_file(self, folder, text):
        home = os.path.relpath(folder, ROOT)
        for name, args in commands(text):
            if not args:
                continue
            target, rest = args[0], [a for a in args[1:] if a not in KEYWORDS]
            if name in ("add_library", "add_executable"):
                self.sources.setdefault(target, set())
                self.links.setdefault(target, set())
                self.home.setdefault(target, home)
                if name == "add_library" and target not in self.libraries.get(home, []):
                    self.libraries.setdefault(home, []).append(target)
            if name in ("add_library", "add_executable", "target_sources"):
                for token in rest:
                    for platform in PLATFORMS:
                        path = expand(token, folder, platform)
                        if path is None:
                            continue
                        path = os.path.normpath(os.path.join(folder, path))
                        if path.endswith(SOURCE_ENDINGS) and os.path.isfile(path):
                            self.sources.setdefault(target, set()).add(os.path.relpath(path, ROOT))
            elif name == "target_link_libraries":
                self.links.setdefault(target, set()).update(rest)

    def closure(self, target):
        seen, todo = {target}, [target]
        while todo:
            for below in self.links.get(todo.pop(), ()):
                if below not in seen:
                    seen.add(below)
                    todo.append(below)
        return seen

    def label(self, target):
        home = self.home[target]
        return home if home.startswith("common/") else f"{home}:{target}"


def product_files():
    for top in PRODUCT:
        for folder, _, names in os.walk(os.path.join(ROOT, top)):
            for name in names:
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.relpath(os.path.join(folder, name), ROOT)


def includes_of(path):
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def strongly_connected(nodes, edges):
    """Tarjan's components of more than one node."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for other in edges.get(node, ()):
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on_stack:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            part = []
            while True:
                other = stack.pop()
                on_stack.discard(other)
                part.append(other)
                if other == node:
                    break
            if len(part) > 1:
                found.append(sorted(part))

    for node in sorted(nodes):
        if node not in index:
            visit(node)
    return found


def main():
    quiet = "--quiet" in sys.argv[1:]
    build = Build()
    build.read()
    files = sorted(product_files())
    includes = {path: includes_of(path) for path in files}
    problems = []

    targets_of = {}
    for target, sources in build.sources.items():
        for path in sources:
            targets_of.setdefault(path, set()).add(target)

    owners = {}
    for path in files:
        if path.endswith((".cpp", ".c")) and includes[path]:
            first = os.path.normpath(includes[path][0])
            stem = os.path.splitext(os.path.basename(first))[0]
            if os.path.basename(path).startswith(stem) or os.path.dirname(path) == os.path.dirname(first):
                owners.setdefault(first, set()).update(targets_of.get(path, ()))
    for path in files:
        if path.endswith((".cpp", ".c")):
            owners[path] = targets_of.get(path, set())
        elif not owners.get(path):
            libraries = build.libraries.get(os.path.dirname(path), [])
            owners[path] = set(libraries) if len(libraries) == 1 else set()
    floating = {path for path in files if not owners[path]}

    # A floating header is a part of each room whose file includes it.
    context = {path: set(owners[path]) for path in files}
    changed = True
    while changed:
        changed = False
        for path in files:
            for name in includes[path]:
                name = os.path.normpath(name)
                if name in floating and not context[path] <= context[name]:
                    context[name] |= context[path]
                    changed = True

    edges = {}
    for path in files:
        for name in includes[path]:
            name = os.path.normpath(name)
            if name not in owners:
                if not os.path.exists(os.path.join(ROOT, name)):
                    continue  # made by the build (the event messages)
                problems.append(f"{path} includes {name}, which is no part of the product")
                continue
            if name in floating:
                continue
            for room in sorted(context[path]):
                allowed = build.closure(room)
                reached = owners[name] & allowed
                for other in reached or owners[name]:
                    if other != room:
                        edges.setdefault(room, set()).add(other)
                if not reached:
                    problems.append(f"{path} ({build.label(room)}) includes {name} "
                                    f"({', '.join(build.label(t) for t in sorted(owners[name]))}),"
                                    f" which {room} does not link")

    for part in strongly_connected(set(build.sources), edges):
        problems.append("include cycle: " + " <-> ".join(build.label(t) for t in part))
    links = {t: set(v) for t, v in build.links.items()}
    for part in strongly_connected(set(build.sources), links):
        problems.append("link cycle: " + " <-> ".join(build.label(t) for t in part))

    if not quiet:
        rooms = sorted((t for t in build.sources if build.sources[t] or t in edges),
                       key=lambda t: (len(build.closure(t)), build.label(t)))
        width = max(len(build.label(t)) for t in rooms)
        for room in rooms:
            below = sorted(build.label(t) for t in edges.get(room, ()))
            print(f"{build.label(room):<{width}} -> {', '.join(below) if below else '-'}")
    for problem in problems:
        print(problem)
    if not quiet:
        print(f"{len(problems)} problems" if problems else
              "no cycle; every include is one that the libraries' links allow")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
