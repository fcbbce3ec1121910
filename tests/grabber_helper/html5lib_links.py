#!/usr/bin/python3
# The addresses of a fixture page as an independent parser (html5lib) reads it, in the order the
# helper reports them: one line per pair, "element<TAB>address<TAB>text".
import re
import sys

import html5lib

NS = "{http://www.w3.org/1999/xhtml}"


def elements(root):
    # Document order, as document.all lists them.
    for el in root.iter():
        if isinstance(el.tag, str) and el.tag.startswith(NS):
            yield el.tag[len(NS):], el


def meta_address(content):
    at = content.upper().find("URL")
    if at < 0:
        return None
    eq = content.find("=", at + 3)
    if eq < 0:
        return None
    rest = content[eq + 1:].lstrip(" ")
    return rest or None


def main(page, out):
    with open(page, "rb") as f:
        root = html5lib.parse(f.read(), treebuilder="etree", namespaceHTMLElements=True)
    els = list(elements(root))
    pairs = []
    for tag, el in els:
        if tag in ("a", "area") and el.get("href") is not None:
            pairs.append((tag, el.get("href"), "".join(el.itertext())))
    for wanted, attr in (("iframe", "src"), ("frame", "src"), ("script", "src"), ("link", "href"),
                         ("embed", "src")):
        for tag, el in els:
            if tag == wanted and el.get(attr) is not None:
                pairs.append((tag, el.get(attr), ""))
    for tag, el in els:
        if tag == "meta" and el.get("content") is not None:
            address = meta_address(el.get("content"))
            if address is not None:
                pairs.append((tag, address, ""))
    for tag, el in els:
        if tag == "img":
            pairs.append((tag, el.get("src") or "", el.get("alt") or ""))
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        for tag, address, text in pairs:
            f.write("%s\t%s\t%s\n" % (tag, address, re.sub(r"[\t\n]", " ", text)))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
