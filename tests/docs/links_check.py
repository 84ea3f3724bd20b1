#!/usr/bin/env python3
"""Every relative link of the project's documents leads somewhere.

    links_check.py ROOT         checks README.md, docs/*.md and bench/README.md
    links_check.py --self-test  checks the checker on documents of its own

A link to a file or folder needs it to exist (relative to the document),
and a link's #anchor a heading of that document with that anchor, by
GitHub's rule: lowercase, punctuation dropped, spaces made hyphens, and a
second heading of the same anchor gets -1, the third -2. Links to other
sites are not followed (the tests run without a network).
"""
import os
import re
import sys
import tempfile

DOCUMENTS = ["README.md", "docs/*.md", "bench/README.md"]

FENCE = re.compile(r"^\s*(```|~~~)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")
CODE_SPAN = re.compile(r"`+[^`]*`+")
INLINE_LINK = re.compile(r"!?\[(?:[^\]\[]|\[[^\]]*\])*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE_LINK = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
HTML_LINK = re.compile(r"<(?:a|img)\s[^>]*?(?:href|src)=\"([^\"]*)\"", re.IGNORECASE)


def anchor_of(heading):
    """GitHub's anchor for a heading's text."""
    text = CODE_SPAN.sub(lambda m: m.group(0).strip("`"), heading)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)  # a link in a heading: its text
    text = re.sub(r"<[^>]+>", "", text)
    text = text.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def prose_lines(path):
    """The document's lines outside fenced code, with their numbers."""
    inside = False
    with open(path, encoding="utf-8") as document:
        for number, line in enumerate(document, 1):
            if FENCE.match(line):
                inside = not inside
                continue
            if not inside:
                yield number, line


def anchors(path):
    seen = {}
    result = set()
    for _, line in prose_lines(path):
        match = HEADING.match(line)
        if not match:
            continue
        anchor = anchor_of(match.group(1))
        count = seen.get(anchor, 0)
        seen[anchor] = count + 1
        result.add(anchor if count == 0 else f"{anchor}-{count}")
    return result


def links(path):
    for number, line in prose_lines(path):
        plain = CODE_SPAN.sub("", line)
        for pattern in (INLINE_LINK, HTML_LINK):
            for match in pattern.finditer(plain):
                yield number, match.group(1)
        match = REFERENCE_LINK.match(plain)
        if match:
            yield number, match.group(1)


def broken_links(path, root):
    """The complaints about one document's links, one line each."""
    problems = []
    for number, target in links(path):
        if not target or re.match(r"^[a-z][a-z0-9+.-]*:", target, re.IGNORECASE):
            continue  # another site, mail: not followed
        file_part, _, anchor = target.partition("#")
        where = os.path.relpath(path, root)
        linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
        if not os.path.exists(linked):
            problems.append(f"{where}:{number}: {target}: no such file")
            continue
        if anchor and linked.endswith(".md") and anchor not in anchors(linked):
            problems.append(f"{where}:{number}: {target}: no heading with that anchor")
    return problems


def documents(root):
    import glob
    found = []
    for pattern in DOCUMENTS:
        found += sorted(glob.glob(os.path.join(root, pattern)))
    return found


def check(root):
    problems = []
    for path in documents(root):
        problems += broken_links(path, root)
    for problem in problems:
        print(problem)
    return problems


def self_test():
    """Documents whose good links must pass and whose each bad one must be named."""
    good = [
        "[up](../README.md)",
        "[a folder](../platform/)",
        "[here](#the-ships-bombs-and-their-sinking)",
        "[the second](#twice-1)",
        "[code in a heading](#the-scene_view-and-xclose)",
        "[elsewhere](other.md#a-heading)",
        "[a site](https://example.invalid/nowhere) and <https://example.invalid>",
        "`[not a link](missing.md)`",
        "[ref]: other.md",
        '<a href="other.md">html</a>',
    ]
    bad = {
        "[gone](missing.md)": "missing.md: no such file",
        "[no heading](#no-such-heading)": "#no-such-heading: no heading",
        "[no heading there](other.md#nowhere)": "other.md#nowhere: no heading",
        "[the third](#twice-2)": "#twice-2: no heading",
        "[ref2]: gone/": "gone/: no such file",
        '<img src="missing.png">': "missing.png: no such file",
    }
    headings = ["# The ship's bombs, and their sinking", "## Twice", "## Twice", "## The `scene_view` and xclose"]
    failures = []
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "docs"))
        os.makedirs(os.path.join(root, "platform"))
        with open(os.path.join(root, "README.md"), "w") as readme:
            readme.write("# Readme\n")
        with open(os.path.join(root, "docs", "other.md"), "w") as other:
            other.write("# A heading\n")
        lines = headings + good + ["```", "[in a fence](fenced.md)", "```"] + list(bad)
        with open(os.path.join(root, "docs", "test.md"), "w") as doc:
            doc.write("\n\n".join(lines) + "\n")
        problems = broken_links(os.path.join(root, "docs", "test.md"), root)
        for link, complaint in bad.items():
            if not any(complaint in problem for problem in problems):
                failures.append(f"not found broken: {link}")
        for problem in problems:
            if not any(complaint in problem for complaint in bad.values()):
                failures.append(f"found broken but is not: {problem}")
    for failure in failures:
        print(failure)
    return failures


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(1 if self_test() else 0)
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(1 if check(sys.argv[1]) else 0)
