#!/usr/bin/env python3
"""Renders the application icon's SVG at SIZE x SIZE and writes its RGBA
pixels, row by row, as a C++ source defining
`std::span<const uint8_t> vellora::config::window_icon_rgba()`:

  window_icon.py SOURCE.svg SIZE OUTPUT.cpp
"""
import struct
import subprocess
import sys
import zlib


def png_rgba(data):
    """The pixels of an 8-bit RGBA, non-interlaced PNG (what rsvg-convert writes)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        raise ValueError("not 8-bit RGBA without interlacing")
    raw, stride, rows, previous = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            left = row[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(row))
        previous = row
    return width, height, b"".join(rows)


def main():
    source, size, output = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    png = subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size),
                          "--format", "png", source], check=True, capture_output=True).stdout
    width, height, pixels = png_rgba(png)
    if (width, height) != (size, size):
        raise ValueError(f"rendered {width} x {height}")
    lines = [", ".join(str(b) for b in pixels[i:i + 16]) for i in range(0, len(pixels), 16)]
    with open(output + ".tmp", "w") as f:
        f.write("// Generated from the application icon's SVG by window_icon.py.\n"
                "#include <array>\n#include <cstdint>\n#include <span>\n\n"
                "namespace vellora::config {\n\n"
                f"static constexpr std::array<uint8_t, {len(pixels)}> kWindowIcon = {{\n    "
                + ",\n    ".join(lines) + "};\n\n"
                "std::span<const uint8_t> window_icon_rgba() {\n  return kWindowIcon;\n}\n\n"
                "}  // namespace vellora::config\n")
    import os
    os.replace(output + ".tmp", output)


if __name__ == "__main__":
    main()
