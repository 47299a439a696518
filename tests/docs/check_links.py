#!/usr/bin/env python3
"""Checks that every relative link in the repository's Markdown files leads somewhere: the file or
folder it names exists, and an anchor (#...) names a heading of the Markdown file it points into,
as GitHub makes a heading's anchor. Links to other sites are not followed, and neither code
blocks nor code spans are read for links.

    check_links.py <root> [--self-test]

Prints one line per broken link, "<file>:<line>: <link>: <why>", and ends with status 1 if any.
"""
import os
import re
import sys
import tempfile

SKIPPED_FOLDERS = {".git", "node_modules"}
LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")


def markdown_files(root):
    for folder, folders, files in os.walk(root):
        # A build tree (it holds a CMake cache) copies sources: its files are not the repository's.
        folders[:] = sorted(
            f for f in folders
            if f not in SKIPPED_FOLDERS
            and not os.path.exists(os.path.join(folder, f, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(".md"):
                yield os.path.join(folder, name)


def prose_lines(text):
    """(line number, line, line with its code spans blanked) for each line outside code blocks."""
    fence = None
    previous_blank = True
    in_indented = False
    for number, line in enumerate(text.split("\n"), start=1):
        stripped = line.lstrip()
        if fence:
            if stripped.startswith(fence):
                fence = None
            previous_blank = False
            continue
        if stripped.startswith("```") or stripped.startswith("~~~"):
            fence = stripped[:3]
            continue
        blank = not stripped
        indented = line.startswith("    ") or line.startswith("\t")
        in_indented = indented and not blank and (previous_blank or in_indented)
        previous_blank = blank
        if in_indented:
            continue
        yield number, line, CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)


def anchor(heading):
    """The anchor GitHub gives a heading: its text without markup, lower case, with every
    character but letters, digits, '-', '_' and blanks dropped and each blank made a '-'."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    text = text.replace("`", "").lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path, cache):
    if path not in cache:
        found = set()
        counts = {}
        with open(path, encoding="utf-8") as f:
            for _, line, _ in prose_lines(f.read()):
                match = HEADING.match(line)
                if not match:
                    continue
                base = anchor(match.group(2))
                n = counts.get(base, 0)
                counts[base] = n + 1
                found.add(base if n == 0 else f"{base}-{n}")
        cache[path] = found
    return cache[path]


def check(root):
    problems = []
    cache = {}
    for path in markdown_files(root):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        shown = os.path.relpath(path, root)
        for number, _, prose in prose_lines(text):
            for match in LINK.finditer(prose):
                link = match.group(1)
                if re.match(r"^[a-z][a-z0-9+.-]*:", link, re.I):
                    continue  # another site, mail
                target, _, fragment = link.partition("#")
                resolved = os.path.normpath(os.path.join(os.path.dirname(path), target)) if target else path
                why = None
                if not os.path.exists(resolved):
                    why = "no such file"
                elif fragment and os.path.isdir(resolved):
                    why = "an anchor into a folder"
                elif fragment and resolved.endswith(".md") and fragment not in anchors(resolved, cache):
                    why = f"no heading with the anchor #{fragment} in {os.path.relpath(resolved, root)}"
                if why:
                    problems.append(f"{shown}:{number}: {link}: {why}")
    return problems


def self_test():
    """The check's own rules: the anchors GitHub gives headings, and planted trees, where a link to
    a missing file and one to a heading that is not there are refused with the file, the line and
    the link, while the same tree with both mended (and links in code, which are not read) passes."""
    failed = []
    cases = [
        ("Build costs: unity builds and precompiled headers", "build-costs-unity-builds-and-precompiled-headers"),
        ("Warnings at `-O2` and `-O3`", "warnings-at--o2-and--o3"),
        ("The run's secret", "the-runs-secret"),
        ("The check: `scripts/check-run.sh`", "the-check-scriptscheck-runsh"),
        ("Quick start (Debian 12, as root)", "quick-start-debian-12-as-root"),
        ("`PLOVERMINT_FUZZ` and the [smoke](x.md)", "plovermint_fuzz-and-the-smoke"),
    ]
    failed += [f"{h!r} gives {anchor(h)!r}, not {a!r}" for h, a in cases if anchor(h) != a]
    target = ("# Target\n\n## The run's secret\n\n## Notes\n\n## Notes\n\n"
              "    [in a code block](missing.md)\n\nA `[code span](missing.md)`.\n\n"
              "```\n[fenced](missing.md)\n```\n")
    links = ("# Start\n\n[secret](docs/target.md#the-runs-secret), [again](docs/target.md#notes-1),"
             " [a folder](docs/), [here](#start), [away](https://example.com/x)\n")
    with tempfile.TemporaryDirectory() as root:
        for tree, readme in (("control", links),
                             ("refused", links + "\n[gone](docs/gone.md)\n\n[moved](docs/target.md#notes-2)\n")):
            os.makedirs(os.path.join(root, tree, "docs"))
            with open(os.path.join(root, tree, "docs", "target.md"), "w", encoding="utf-8") as f:
                f.write(target)
            with open(os.path.join(root, tree, "README.md"), "w", encoding="utf-8") as f:
                f.write(readme)
        control = check(os.path.join(root, "control"))
        if control:
            failed.append(f"the control tree was refused: {control}")
        refused = check(os.path.join(root, "refused"))
        expected = ["README.md:5: docs/gone.md: no such file",
                    "README.md:7: docs/target.md#notes-2: no heading with the anchor #notes-2 in docs/target.md"]
        if refused != expected:
            failed.append(f"the planted tree gave {refused}, not {expected}")
    for line in failed:
        print(f"check_links: self-test: {line}", file=sys.stderr)
    return not failed


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    if "--self-test" in sys.argv[2:] and not self_test():
        return 1
    problems = check(os.path.abspath(sys.argv[1]))
    for line in problems:
        print(line, file=sys.stderr)
    if problems:
        print(f"check_links: {len(problems)} broken links", file=sys.stderr)
        return 1
    print("check_links: every relative link and anchor resolves")
    return 0


if __name__ == "__main__":
    sys.exit(main())
