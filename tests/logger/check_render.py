#!/usr/bin/env python3
"""Renders a chart of qv5318-log with rsvg-convert and ImageMagick's own SVG renderer (MSVG:)
and checks the pictures, not the text: each failure mark is drawn in its colour where it stands
(and not beside it), each channel's line in the channel's colour at a point of its path (the
chart's channels must lie apart there), and the marks' colour is no channel's.

check_render.py FILE.svg
Exits 0 when both renderers draw it so, 77 when one of them is missing (the test is skipped),
1 naming the first thing that is wrong.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


def fail(text):
    print("check_render: " + text)
    sys.exit(1)


def rgb(hex_colour):
    return tuple(int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def pixels(png, x, y, width, height):
    """The colours of a box of the picture, from ImageMagick's text form."""
    out = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage",
                          "-alpha", "off", "-depth", "8", "txt:-"], capture_output=True, text=True, check=True).stdout
    return [rgb(m.group(1)[:7]) for m in re.finditer(r"(#[0-9A-Fa-f]{6})", out)]


def main():
    svg = os.path.abspath(sys.argv[1])
    root = ET.parse(svg).getroot()
    area = root.find(".//" + SVG + "rect[@class='plot-area']")
    bottom = float(area.get("y")) + float(area.get("height"))
    marks = [g for g in root.iter(SVG + "g") if g.get("class") == "failed"]
    if not marks:
        fail("the chart has no failure marks to look at")
    mark_colour = marks[0].find(SVG + "polygon").get("fill")
    channels = {}
    for path in root.iter(SVG + "path"):
        if path.get("class") == "channel":
            points = re.findall(r"[ML]([0-9.]+),([0-9.]+)", path.get("d") or "")
            middle = points[len(points) // 2] if points else None
            channels[path.get("data-channel")] = (path.get("stroke"), middle)
    for channel, (stroke, _) in channels.items():
        if distance(rgb(stroke), rgb(mark_colour)) < 60:
            fail("channel %s's colour %s is close to the failure marks' %s" % (channel, stroke, mark_colour))

    renderers = {
        "rsvg-convert": lambda png: ["rsvg-convert", "-o", png, svg],
        "ImageMagick (MSVG:)": lambda png: ["convert", "MSVG:" + svg, png],
    }
    for tool in ("rsvg-convert", "convert"):
        if shutil.which(tool) is None:
            print("check_render: %s is missing (Debian packages librsvg2-bin and imagemagick)" % tool)
            sys.exit(77)
    formats = subprocess.run(["convert", "-list", "format"], capture_output=True, text=True).stdout
    if not re.search(r"^\s*MSVG\b", formats, re.M):
        print("check_render: ImageMagick has no SVG coder of its own (Debian package "
              "libmagickcore-6.q16-6-extra)")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as folder:
        for name, command in renderers.items():
            png = os.path.join(folder, "chart.png")
            done = subprocess.run(command(png), capture_output=True, text=True)
            if done.returncode != 0 or not os.path.exists(png):
                fail("%s could not draw the chart: %s" % (name, done.stderr.strip()[:300]))
            for mark in marks:
                x = round(float(mark.get("data-x")))
                y = round(bottom - 3)
                inside = pixels(png, x - 1, y - 1, 3, 2)
                if not any(distance(p, rgb(mark_colour)) < 60 for p in inside):
                    fail("%s draws no mark at %d,%d: %s" % (name, x, y, inside))
                beside = pixels(png, x - 14, y, 1, 1)
                if distance(beside[0], rgb(mark_colour)) < 60:
                    fail("%s draws the mark's colour beside it at %d,%d" % (name, x - 14, y))
            for channel, (stroke, middle) in channels.items():
                if middle is None:
                    continue
                x, y = round(float(middle[0])), round(float(middle[1]))
                box = pixels(png, x - 1, y - 2, 3, 5)
                if not any(distance(p, rgb(stroke)) < 70 for p in box):
                    fail("%s draws channel %s's line without its colour %s at %d,%d: %s"
                         % (name, channel, stroke, x, y, box))
            os.remove(png)
    print("ok: %d marks and %d lines in both renderers" % (len(marks), len(channels)))


main()
