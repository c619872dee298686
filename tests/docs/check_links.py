#!/usr/bin/env python3
"""check_links.py ROOT: every relative link and picture of ROOT/README.md and
ROOT/docs/*.md must name a file or folder that exists, and every #anchor a
heading of the page it points into (as GitHub makes anchors of headings).
Prints each broken link as FILE:LINE: TARGET: why, and exits 1 if there is one.

check_links.py --self-test: runs the checker over a small tree of pages with
links known to be good and known to be broken, and fails unless it reports
exactly the broken ones.
"""
import os
import re
import sys
import tempfile

LINK = re.compile(r"!?\[([^\]]*)\]\(([^()\s]+)\)")
FENCE = re.compile(r"^```")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")


def prose_lines(text):
    """The lines of a page with fenced code blocks and code spans blanked, so
    that a link shown as code is not taken for one."""
    lines = []
    in_fence = False
    for line in text.split("\n"):
        if FENCE.match(line):
            in_fence = not in_fence
            lines.append("")
        elif in_fence:
            lines.append("")
        else:
            lines.append(re.sub(r"`[^`]*`", lambda m: " " * len(m.group(0)), line))
    return lines


def slug(heading):
    """GitHub's anchor of a heading: its text without markup, lower case,
    punctuation dropped, spaces made hyphens."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    text = text.strip().lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def anchors(path):
    found = set()
    counts = {}
    in_fence = False
    with open(path, encoding="utf-8") as page:
        for line in page.read().split("\n"):
            if FENCE.match(line):
                in_fence = not in_fence
                continue
            match = None if in_fence else HEADING.match(line)
            if match:
                base = slug(match.group(2))
                n = counts.get(base, 0)
                counts[base] = n + 1
                found.add(base if n == 0 else "%s-%d" % (base, n))
    return found


def pages(root):
    found = [os.path.join(root, "README.md")]
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        found += sorted(os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))
    return [page for page in found if os.path.isfile(page)]


def broken_links(root):
    """(page, line, target, why) for every broken link of the pages of root."""
    broken = []
    for page in pages(root):
        with open(page, encoding="utf-8") as f:
            lines = prose_lines(f.read())
        text = "\n".join(lines)
        for match in LINK.finditer(text):
            target = match.group(2)
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue  # a URL, not a file of the tree
            line = text.count("\n", 0, match.start(2)) + 1
            path, _, anchor = target.partition("#")
            where = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            if not os.path.exists(where):
                broken.append((page, line, target, "no such file"))
            elif anchor and where.endswith(".md") and anchor not in anchors(where):
                broken.append((page, line, target, "no heading with this anchor"))
    return broken


def report(root):
    broken = broken_links(root)
    for page, line, target, why in broken:
        print("%s:%d: %s: %s" % (os.path.relpath(page, root), line, target, why))
    if not pages(root):
        print("no README.md nor docs/*.md under %s" % root)
        return 1
    return 1 if broken else 0


# The self-test's pages: each link is marked good or bad by its text.
SELF_TEST_PAGES = {
    "README.md": """# Front page: `tool`

[good: a page](docs/guide.md) [good: a heading there](docs/guide.md#the-keys-and-mouse)
[good: own heading](#front-page-tool) [good: a folder](docs) ![good: picture](docs/p.png)
[good: a URL](https://example.org/missing.md)
[bad: missing page](docs/gone.md) [bad: missing anchor](docs/guide.md#no-such-part)
[bad: own missing anchor](#front-page) ![bad: missing picture](docs/missing.png)
![bad: picture whose alt text
runs over two lines](docs/also_missing.png)
`[not a link: code span](nowhere.md)`

```
[not a link: code block](nowhere.md)
```
""",
    "docs/guide.md": """# Guide

## The keys and mouse

## Twice

## Twice

[good: second of two headings](#twice-1) [bad: third of two headings](#twice-2)
[good: back up](../README.md) [bad: wrong level](README.md)
[bad: case differs](#The-keys-and-mouse)
""",
    "docs/p.png": "",
}


def self_test():
    with tempfile.TemporaryDirectory() as root:
        expected = set()
        for name, content in SELF_TEST_PAGES.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(content)
            if name.endswith(".md"):
                for match in LINK.finditer(content):
                    if match.group(1).startswith("bad:"):
                        expected.add((name, match.group(2)))
        found = {(os.path.relpath(page, root), target) for page, _, target, _ in broken_links(root)}
        missed = expected - found
        wrong = found - expected
        for name, target in sorted(missed):
            print("self-test: the broken link %s in %s was not reported" % (target, name))
        for name, target in sorted(wrong):
            print("self-test: the good link %s in %s was reported broken" % (target, name))
        if len(expected) != 8:
            print("self-test: %d bad links in the pages, 8 meant" % len(expected))
            return 1
        if missed or wrong:
            return 1
        print("self-test: all %d broken links reported, no good one" % len(expected))
        return 0


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "--self-test":
        sys.exit(self_test())
    if len(sys.argv) != 2:
        print("usage: check_links.py ROOT | --self-test", file=sys.stderr)
        sys.exit(2)
    sys.exit(report(sys.argv[1]))
