#!/usr/bin/env python3
"""Checks the macwp manual page against the command's own --help, so that
the two cannot drift.  For the command and for each of its subcommands the
options that --help lists must be the options that the page describes:
the command's as the .TP items of the OPTIONS section, each subcommand's
as the .TP items under its own ".SS macwp NAME" heading in COMMANDS (-h and
--help, which every subcommand has, are described once for the command).
The page must also format without a warning.  Run by ctest as macwp_man_page.

    scripts/man-check.py MACWP_COMMAND MAN_PAGE
"""
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--[A-Za-z][\w-]*|-[A-Za-z])(?![\w-])")


def fail(message):
    print(f"man check: {message}", file=sys.stderr)
    sys.exit(1)


def run(args):
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode != 0:
        fail(f"{' '.join(args)} exited {done.returncode}: {done.stderr.strip()}")
    return done.stdout


def help_options(command, sub=None):
    text = run([command] + ([sub] if sub else []) + ["--help"])
    # Only the option column of the Options section: "  -o,--output TEXT  what".
    options, in_options = set(), False
    for line in text.splitlines():
        if re.match(r"^\S.*:$", line):
            in_options = line.strip().lower() == "options:"
            continue
        if in_options and re.match(r"^  -", line):
            options.update(OPTION.findall(line.split("  ")[1] if line.startswith("  ") else line))
    return text, options


def subcommands(help_text):
    names, inside = [], False
    for line in help_text.splitlines():
        if re.match(r"^\S.*:$", line):
            inside = line.strip().lower() == "subcommands:"
            continue
        m = re.match(r"^  (\w[\w-]*)\s", line)
        if inside and m:
            names.append(m.group(1))
    return names


def plain(roff):
    roff = re.sub(r"\\f[BIRP]|\\f\(\w\w|\\&|\\\(em|\\\(en", "", roff)
    return roff.replace("\\-", "-").replace("\\e", "\\")


def page_sections(path):
    """OPTIONS text and {subcommand: text} from the COMMANDS section."""
    section, sub, tag_next = None, None, False
    options, commands = [], {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith(".TP"):
                tag_next = True
                continue
            is_tag, tag_next = tag_next, False
            if line.startswith(".SH"):
                section = line[3:].strip().strip('"').upper()
                sub = None
                continue
            if section == "COMMANDS" and line.startswith(".SS"):
                words = plain(line[3:]).strip().strip('"').split()
                if len(words) < 2 or words[0] != "macwp":
                    fail(f"COMMANDS heading {line.strip()!r} does not start with macwp NAME")
                sub = words[1]
                commands[sub] = []
                continue
            if not is_tag:
                continue
            if section == "OPTIONS":
                options.append(line)
            elif section == "COMMANDS" and sub:
                commands[sub].append(line)
    return plain("".join(options)), {k: plain("".join(v)) for k, v in commands.items()}


def main():
    if len(sys.argv) != 3:
        fail("usage: man-check.py MACWP_COMMAND MAN_PAGE")
    command, page = sys.argv[1], sys.argv[2]

    lint = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", page],
                          capture_output=True, text=True)
    if lint.returncode != 0 or lint.stderr.strip():
        fail(f"{page} does not format cleanly: {lint.stderr.strip()}")

    top_help, top_options = help_options(command)
    page_options, page_commands = page_sections(page)
    problems = []

    def compare(what, wanted, described):
        described = set(OPTION.findall(described))
        for o in sorted(wanted - described):
            problems.append(f"{what}: {o} is in --help but not in the page")
        for o in sorted(described - wanted):
            problems.append(f"{what}: {o} is in the page but not in --help")

    compare("macwp", top_options, page_options)
    subs = subcommands(top_help)
    if not subs:
        problems.append("macwp --help lists no subcommand")
    for sub in subs:
        if sub not in page_commands:
            problems.append(f"macwp {sub} has no .SS heading in COMMANDS")
            continue
        _, options = help_options(command, sub)
        options -= {"-h", "--help"}
        compare(f"macwp {sub}", options, page_commands[sub])
    for sub in sorted(set(page_commands) - set(subs)):
        problems.append(f"the page describes macwp {sub}, which --help does not list")

    if problems:
        fail("\n  " + "\n  ".join(problems))
    print(f"man check: macwp and its {len(subs)} subcommands match the page")


main()
