#!/usr/bin/env python3
"""Draws Pyrova's pictures and writes them next to itself.

- pyrova-16.png, pyrova-32.png and logo.png (102x22): 16-colour pixel art, the program's own
  window icon and About box logo;
- org.pyrova.pyrova.svg and org.pyrova.pyrova-SIZE.png (24 and 48 to 256 px): the same thermometer
  drawn from shapes, for the desktop. The PNGs are rendered from the shapes of the SVG with 4x4
  samples a pixel, so they agree with it.

Run it from anywhere. Only the standard library is needed, so the pictures can be redrawn on
any machine.
"""
import pathlib
import struct
import zlib

# The classic 16-colour palette; entry 5 is transparent instead of purple.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (0, 0, 0), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, CLEAR, TEAL, SILVER = range(8)
GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)


class Canvas:
    def __init__(self, width, height, fill):
        self.width, self.height = width, height
        self.pixels = [[fill] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        """Fills x0..x1, y0..y1, both ends included."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def disc(self, cx, cy, r, colour):
        for y in range(self.height):
            for x in range(self.width):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.put(x, y, colour)

    def png(self):
        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        rows = b""
        for row in self.pixels:
            packed = bytearray()
            for i in range(0, self.width, 2):
                high = row[i]
                low = row[i + 1] if i + 1 < self.width else 0
                packed.append(high << 4 | low)
            rows += b"\x00" + bytes(packed)
        header = struct.pack(">IIBBBBB", self.width, self.height, 4, 3, 0, 0, 0)
        palette = b"".join(bytes(c) for c in PALETTE)
        alpha = bytes(0 if i == CLEAR else 255 for i in range(16))
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", palette) +
                chunk(b"tRNS", alpha) + chunk(b"IDAT", zlib.compress(rows, 9)) +
                chunk(b"IEND", b""))


def thermometer(canvas, scale):
    """A thermometer with a red column and a navy scale, on a transparent ground."""
    s = scale
    # Outlines first, then glass, then the red bulb and the column rising out of it.
    canvas.disc(16 * s / 2, 26 * s / 2, 5.5 * s / 2, BLACK)
    canvas.rect(12 * s // 2 - s, 2 * s // 2, 20 * s // 2 + s - 1, 22 * s // 2, BLACK)
    canvas.rect(12 * s // 2, 3 * s // 2, 20 * s // 2 - 1, 22 * s // 2, WHITE)
    canvas.disc(16 * s / 2, 26 * s / 2, 4.5 * s / 2, RED)
    canvas.rect(14 * s // 2, 9 * s // 2, 18 * s // 2 - 1, 24 * s // 2, RED)
    canvas.disc(14.5 * s / 2, 25.5 * s / 2, 1.0 * s / 2, YELLOW)
    # Scale marks beside the tube.
    for mark in range(4, 21, 4 if s == 1 else 3):
        canvas.rect(21 * s // 2 + s, mark * s // 2, 24 * s // 2 + s - 1, mark * s // 2, NAVY)


def icon(size):
    canvas = Canvas(size, size, CLEAR)
    thermometer(canvas, size // 16)
    return canvas


FONT = {
    "P": ["1110", "1001", "1001", "1110", "1000", "1000", "1000"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    "R": ["1110", "1001", "1001", "1110", "1010", "1001", "1001"],
    "O": ["0110", "1001", "1001", "1001", "1001", "1001", "0110"],
    "V": ["10001", "10001", "10001", "01010", "01010", "00100", "00100"],
    "A": ["0110", "1001", "1001", "1111", "1001", "1001", "1001"],
}


def logo():
    canvas = Canvas(102, 22, NAVY)
    # A frame and a small thermometer at the left.
    canvas.rect(0, 0, 101, 0, BLUE)
    canvas.rect(0, 21, 101, 21, BLUE)
    canvas.rect(0, 0, 0, 21, BLUE)
    canvas.rect(101, 0, 101, 21, BLUE)
    canvas.rect(7, 3, 10, 14, WHITE)
    canvas.rect(8, 7, 9, 15, RED)
    canvas.disc(8.5, 16.5, 3.2, RED)
    canvas.rect(12, 5, 13, 5, AQUA)
    canvas.rect(12, 8, 13, 8, AQUA)
    canvas.rect(12, 11, 13, 11, AQUA)
    # "PYROVA" in doubled pixels, yellow with a maroon shadow.
    x = 20
    for letter in "PYROVA":
        glyph = FONT[letter]
        for row, bits in enumerate(glyph):
            for col, bit in enumerate(bits):
                if bit == "1":
                    canvas.rect(x + 2 * col + 1, 5 + 2 * row, x + 2 * col + 2, 6 + 2 * row, MAROON)
                    canvas.rect(x + 2 * col, 4 + 2 * row, x + 2 * col + 1, 5 + 2 * row, YELLOW)
        x += 2 * len(glyph[0]) + 3
    return canvas


APPLICATION_ID = "org.pyrova.pyrova"
DESKTOP_SIZES = (24, 48, 64, 128, 256)

# The thermometer of the pixel-art icon as shapes on a 32 x 32 grid, painted in this order:
# ("circle", cx, cy, r, colour) and ("rect", x, y, width, height, corner radius, colour).
SHAPES = [
    ("rect", 10, 2, 12, 22, 6, BLACK),
    ("circle", 16, 26, 5.5, BLACK),
    ("rect", 12, 3.5, 8, 20, 4, WHITE),
    ("circle", 16, 26, 4.5, RED),
    ("rect", 14, 9, 4, 17, 2, RED),
    ("circle", 14.5, 25.5, 1, YELLOW),
] + [("rect", 23, mark, 3, 1, 0, NAVY) for mark in range(4, 21, 3)]


def hex_colour(index):
    return "#%02x%02x%02x" % PALETTE[index]


def svg():
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">']
    for shape in SHAPES:
        if shape[0] == "circle":
            _, cx, cy, r, colour = shape
            parts.append(f'  <circle cx="{cx}" cy="{cy}" r="{r}" fill="{hex_colour(colour)}"/>')
        else:
            _, x, y, w, h, radius, colour = shape
            parts.append(f'  <rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{radius}" '
                         f'fill="{hex_colour(colour)}"/>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def inside(shape, x, y):
    """Whether the point x, y of the 32 x 32 grid lies in the shape."""
    if shape[0] == "circle":
        _, cx, cy, r, _ = shape
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    _, left, top, w, h, radius, _ = shape
    if not (left <= x <= left + w and top <= y <= top + h):
        return False
    # Outside the corner squares the rectangle is full; inside them, the quarter circle counts.
    dx = max(left + radius - x, x - (left + w - radius), 0)
    dy = max(top + radius - y, y - (top + h - radius), 0)
    return dx * dx + dy * dy <= radius * radius


def rendered_png(size, samples=4):
    """The shapes as a size x size RGBA PNG: each pixel averages samples x samples points."""
    unit = 32 / size
    rows = bytearray()
    for py in range(size):
        rows.append(0)
        for px in range(size):
            red = green = blue = covered = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * unit
                    y = (py + (sy + 0.5) / samples) * unit
                    colour = None
                    for shape in SHAPES:
                        if inside(shape, x, y):
                            colour = shape[-1]
                    if colour is not None:
                        r, g, b = PALETTE[colour]
                        red, green, blue, covered = red + r, green + g, blue + b, covered + 1
            if covered:
                rows += bytes((red // covered, green // covered, blue // covered,
                               255 * covered // (samples * samples)))
            else:
                rows += bytes(4)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def main():
    here = pathlib.Path(__file__).resolve().parent
    (here / "pyrova-32.png").write_bytes(icon(32).png())
    (here / "pyrova-16.png").write_bytes(icon(16).png())
    (here / "logo.png").write_bytes(logo().png())
    (here / f"{APPLICATION_ID}.svg").write_text(svg())
    for size in DESKTOP_SIZES:
        (here / f"{APPLICATION_ID}-{size}.png").write_bytes(rendered_png(size))


if __name__ == "__main__":
    main()
