#!/usr/bin/env python3
"""Checks a chart of qv5318-log with a real XML parser.

check_svg.py FILE.svg CHANNELS [RUNS] [FAILED]
  CHANNELS  the channels in order, as 101,102,103: one labelled path each, in the legend too
  RUNS      101=2,102=1: how many unbroken runs a channel's line has (optional)
  FAILED    how many failure marks there are (optional)
Prints what it found; exits 1 naming the first thing that is wrong.
"""
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


def fail(text):
    print("check_svg: " + text)
    sys.exit(1)


def main():
    path, channels = sys.argv[1], sys.argv[2].split(",")
    runs = dict(item.split("=") for item in sys.argv[3].split(",")) if len(sys.argv) > 3 and sys.argv[3] else {}
    failed = int(sys.argv[4]) if len(sys.argv) > 4 else None
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as error:
        fail("not well-formed XML: %s" % error)
    if root.tag != SVG + "svg":
        fail("the root is %s, not an svg element" % root.tag)
    texts = " ".join("".join(t.itertext()) for t in root.iter(SVG + "text"))
    for needed in ("time (UTC)", "temperature (\u00b0C)"):
        if needed not in texts:
            fail("no axis title %r" % needed)
    paths = [p for p in root.iter(SVG + "path") if p.get("class") == "channel"]
    found = [p.get("data-channel") for p in paths]
    if found != channels:
        fail("lines for %s, expected %s" % (found, channels))
    for p in paths:
        channel = p.get("data-channel")
        title = p.find(SVG + "title")
        if title is None or title.text != channel + " \u00b0C":
            fail("line %s is not labelled %r" % (channel, channel + " \u00b0C"))
        if channel + " \u00b0C" not in texts:
            fail("the legend does not name %s" % channel)
        count = p.get("d").count("M")
        if channel in runs and count != int(runs[channel]):
            fail("line %s has %d runs, expected %s: %s" % (channel, count, runs[channel], p.get("d")[:200]))
    marks = [g for g in root.iter(SVG + "g") if g.get("class") == "failed"]
    for mark in marks:
        if mark.find(SVG + "title") is None or mark.find(SVG + "polygon") is None:
            fail("a failure mark without its tooltip or its triangle")
    if failed is not None and len(marks) != failed:
        fail("%d failure marks, expected %d" % (len(marks), failed))
    print("ok: %d lines, %d failure marks, %d time labels" % (
        len(paths), len(marks), len([t for t in root.find(SVG + "g[@class='time-axis']").iter(SVG + "text")])))


main()
