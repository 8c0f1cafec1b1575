#!/usr/bin/python3
"""Prints every test case that skipped itself in the last ctest run of a build folder, with its reason.

ctest shows a program that skipped cases as skipped, but prints the output of failed tests alone: the reason a
case gave stands only in the run's log (Testing/Temporary/LastTest.log), which holds every test's output whole.
A case skips with GoogleTest's words:

    [ RUN      ] Suite.Case
    <file>:<line>: Skipped
    <reason, one or more lines>
    [  SKIPPED ] Suite.Case (0 ms)

Each such case is printed as "  <ctest test>: <Suite.Case>: <reason>". Nothing is printed when no case skipped.

Usage: skipped_cases.py <build folder>
"""

import os
import re
import sys

OUTPUT_START = "Output:"
RULE = "-" * 58
OUTPUT_END = "<end of output>"
TEST_LINE = re.compile(r"^\d+/\d+ Test: (.+)$")
RUN_LINE = re.compile(r"^\[ RUN      \] (\S+)")
SKIP_LINE = re.compile(r"^.*:\d+: Skipped$")
SKIPPED_LINE = re.compile(r"^\[  SKIPPED \] (\S+) \(")


def tests_and_outputs(lines):
    """Yields (test name, output lines) for every test the log holds."""
    name = None
    index = 0
    while index < len(lines):
        line = lines[index]
        found = TEST_LINE.match(line)
        if found:
            name = found.group(1)
        elif line == OUTPUT_START and name is not None and index + 1 < len(lines) and lines[index + 1] == RULE:
            end = index + 2
            while end < len(lines) and lines[end] != OUTPUT_END:
                end += 1
            yield name, lines[index + 2:end]
            name = None
            index = end
        index += 1


def skipped_cases(output):
    """Yields (case, reason) for every case of one program's output that skipped itself."""
    case = None
    reason = None
    for line in output:
        running = RUN_LINE.match(line)
        if running:
            case, reason = running.group(1), None
        elif case is not None and reason is None and SKIP_LINE.match(line):
            reason = []
        elif case is not None and reason is not None:
            skipped = SKIPPED_LINE.match(line)
            if skipped and skipped.group(1) == case:
                yield case, " ".join(part.strip() for part in reason if part.strip())
                case, reason = None, None
            else:
                reason.append(line)


def main():
    if len(sys.argv) != 2:
        print("usage: skipped_cases.py <build folder>", file=sys.stderr)
        return 2
    log = os.path.join(sys.argv[1], "Testing", "Temporary", "LastTest.log")
    try:
        with open(log, encoding="utf-8", errors="replace") as text:
            lines = text.read().splitlines()
    except OSError as error:
        print("skipped_cases.py: %s cannot be read: %s" % (log, error.strerror), file=sys.stderr)
        return 1
    for test, output in tests_and_outputs(lines):
        for case, reason in skipped_cases(output):
            print("  %s: %s: %s" % (test, case, reason or "(no reason given)"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
