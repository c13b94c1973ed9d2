#!/usr/bin/env python3
"""Checks the system calls of a program, recorded with strace -f, against
what its systemd unit lets through: SystemCallFilter=, RestrictAddressFamilies=
and MemoryDenyWriteExecute=. Where systemd cannot start the unit, this shows
that the unit's filters would not refuse what the program does.

Usage: unit_syscalls_check.py UNIT_FILE TRACE PROGRAM
The trace's lines before PROGRAM's execve (the tools that start it) are not
checked.
"""
import re
import subprocess
import sys

CALL = re.compile(r"^\d+\s+([a-z_0-9]+)\((.*)$")


def unit_values(unit_file, name):
    """The values of every line NAME=... of the unit, in order."""
    values = []
    with open(unit_file, encoding="utf-8") as unit:
        for line in unit:
            if line.startswith(name + "="):
                values.append(line[len(name) + 1:].strip())
    return values


def expand(names, groups):
    """System call names, with @groups replaced by their members."""
    calls = set()
    for name in names:
        if not name.startswith("@"):
            calls.add(name)
            continue
        if name not in groups:
            listing = subprocess.run(["systemd-analyze", "syscall-filter", name],
                                     capture_output=True, text=True, check=True).stdout
            members = [line.strip() for line in listing.splitlines()[1:]]
            groups[name] = expand([m for m in members if m and not m.startswith("#")], groups)
        calls |= groups[name]
    return calls


def filter_test(values):
    """A predicate: does a list like SystemCallFilter= let NAME through? The
    first value decides whether the list allows or denies; later values add to
    it, or take from it when their "~" differs from the first's."""
    if not values:
        return lambda name: True
    allowing = not values[0].startswith("~")
    listed, groups = set(), {}
    for value in values:
        names = expand(value.lstrip("~").split(), groups)
        if value.startswith("~") != allowing:
            listed |= names
        else:
            listed -= names
    if allowing:
        return lambda name: name in listed
    return lambda name: name not in listed


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: unit_syscalls_check.py UNIT_FILE TRACE PROGRAM")
    unit_file, trace, program = sys.argv[1:]
    call_allowed = filter_test(unit_values(unit_file, "SystemCallFilter"))
    family_allowed = filter_test(unit_values(unit_file, "RestrictAddressFamilies"))
    no_write_execute = "yes" in unit_values(unit_file, "MemoryDenyWriteExecute")

    refused, counted, kinds, started = [], 0, set(), False
    with open(trace, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            found = CALL.match(line)
            if not found:
                continue
            name, arguments = found.groups()
            if not started:
                started = name == "execve" and arguments.startswith(f'"{program}"') and \
                    line.rstrip().endswith("= 0")
                if not started:
                    continue
            counted += 1
            kinds.add(name)
            if not call_allowed(name):
                refused.append(f"SystemCallFilter: {line.strip()}")
            if name in ("socket", "socketpair"):
                family = arguments.split(",")[0].strip()
                if not family_allowed(family):
                    refused.append(f"RestrictAddressFamilies: {line.strip()}")
            if no_write_execute and "PROT_EXEC" in arguments and (
                    name in ("mprotect", "pkey_mprotect") or
                    (name.startswith("mmap") and "PROT_WRITE" in arguments)):
                refused.append(f"MemoryDenyWriteExecute: {line.strip()}")
    if not started:
        sys.exit(f"{trace}: no execve of {program}")
    for line in refused:
        print(line)
    print(f"{unit_file}: {counted} system calls of {len(kinds)} kinds, "
          f"{len(refused)} the unit would refuse")
    sys.exit(1 if refused else 0)


if __name__ == "__main__":
    main()
