#!/usr/bin/env python3
"""Walks the page tree of a PDF file whose objects are not compressed, as a
reader does: from the trailer's /Root through /Pages and every /Kids array.

Prints, a line each: "pages N"; "levels L", the most /Pages nodes above a
page (the root included); "most_kids K", the most kids of a node; "labels
yes" when the pages, in the order the walk meets them, show the texts
"(Page 1)", "(Page 2)", ... in their (uncompressed) contents; and a line
"fault ..." for each /Count that is not the number of pages below its node,
kid whose /Parent does not name the node that lists it, inheritable
attribute on a node, or node reached twice."""
import re
import sys

INHERITABLE = ("/Resources", "/MediaBox", "/CropBox", "/Rotate")


def objects(data):
    found = {}
    for m in re.finditer(rb"(\d+) (\d+) obj\b", data):
        start = m.end()
        end = data.find(b"endobj", start)
        found[int(m.group(1))] = data[start:end].decode("latin-1")
    return found


def ref(text, key):
    m = re.search(re.escape(key) + r"\s+(\d+)\s+\d+\s+R", text)
    return int(m.group(1)) if m else None


def main(path):
    data = open(path, "rb").read()
    objs = objects(data)
    trailer = data[data.rfind(b"trailer"):].decode("latin-1")
    root = ref(objs[ref(trailer, "/Root")], "/Pages")
    pages, depth, faults, seen = [], [], [], set()
    most = 0

    def walk(num, parent, level):
        nonlocal most
        if num in seen:
            faults.append(f"object {num} reached twice")
            return 0
        seen.add(num)
        text = objs.get(num, "")
        text = text[:text.find("stream")] if "stream" in text else text
        if parent is not None and ref(text, "/Parent") != parent:
            faults.append(f"object {num}: /Parent is not {parent}")
        if re.search(r"/Type\s*/Pages\b", text):
            for key in INHERITABLE:
                if key in text:
                    faults.append(f"node {num} carries {key}")
            kids = [int(k) for k in re.findall(r"(\d+)\s+\d+\s+R",
                                                re.search(r"/Kids\s*\[([^\]]*)\]", text).group(1))]
            most = max(most, len(kids))
            below = sum(walk(k, num, level + 1) for k in kids)
            count = int(re.search(r"/Count\s+(\d+)", text).group(1))
            if count != below:
                faults.append(f"node {num}: /Count {count}, {below} pages below")
            return below
        pages.append(num)
        depth.append(level)
        return 1

    walk(root, None, 0)
    labels = []
    for p in pages:
        contents = objs.get(ref(objs[p], "/Contents"), "")
        m = re.search(r"\(Page (\d+)\)", contents)
        labels.append(int(m.group(1)) if m else 0)
    print("pages", len(pages))
    print("levels", max(depth, default=0))
    print("most_kids", most)
    print("labels", "yes" if labels == list(range(1, len(pages) + 1)) else "no")
    for f in faults:
        print("fault", f)


if __name__ == "__main__":
    main(sys.argv[1])
