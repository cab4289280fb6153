"""What the module's tests share: fibre pictures drawn here with numpy (not by the program's
own generator), written as BMP, 16-bit PNG and multi-page TIFF files by small writers of our own, and the
command line's CSV of the same files, read back by column name."""

import csv
import os
import struct
import subprocess
import zlib

import numpy as np

import merovac

CLI = os.environ.get("MEROVAC_CLI", "merovac-cli")
SOURCE_DIR = os.environ.get("MEROVAC_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
SAMPLES = os.path.join(SOURCE_DIR, "samples")


def fibre_green(width, height, angle_deg, fibre_px, seed, edge_px=1.5, noise=6.0, levels=(50, 190)):
    """A straight fibre through the centre with soft edges and Gaussian noise, as floats."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    t = np.radians(angle_deg)
    distance = -(x - width / 2) * np.sin(t) + (y - height / 2) * np.cos(t)
    inside = 0.5 * (np.tanh((fibre_px / 2 - np.abs(distance)) / edge_px) + 1)
    return levels[0] + (levels[1] - levels[0]) * inside + rng.normal(0, noise, (height, width))


def fibre_rgb(width, height, angle_deg, fibre_px, seed):
    green = fibre_green(width, height, angle_deg, fibre_px, seed)
    rgb = np.stack([green * 0.8 + 20, green, green * 0.6], axis=-1)
    return np.clip(np.rint(rgb), 0, 255).astype(np.uint8)


def write_bmp(path, rgb):
    """A 24-bit BMP, bottom row first, rows padded to four bytes."""
    height, width, _ = rgb.shape
    row_bytes = (width * 3 + 3) // 4 * 4
    rows = np.zeros((height, row_bytes), np.uint8)
    rows[:, : width * 3] = rgb[::-1, :, ::-1].reshape(height, width * 3)
    pixels = rows.tobytes()
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def write_png16(path, grey):
    """A 16-bit grey PNG."""
    height, width = grey.shape
    rows = b"".join(b"\0" + grey[y].astype(">u2").tobytes() for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 16, 0, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def write_tiff(path, pages):
    """An uncompressed grey TIFF of one page per array (uint8 or uint16), one strip each."""
    data = bytearray(b"II*\0\0\0\0\0")
    link = 4  # where the offset of the next page's directory goes
    for page in pages:
        height, width = page.shape
        pixels = page.astype("<u" + str(page.itemsize)).tobytes()
        strip = len(data)
        data += pixels + b"\0" * (len(pixels) % 2)
        entries = [(256, 4, width), (257, 4, height), (258, 3, page.itemsize * 8), (259, 3, 1),
                   (262, 3, 1), (273, 4, strip), (277, 3, 1), (278, 4, height), (279, 4, len(pixels))]
        struct.pack_into("<I", data, link, len(data))
        data += struct.pack("<H", len(entries))
        for tag, kind, value in entries:
            data += struct.pack("<HHI", tag, kind, 1) + struct.pack("<I" if kind == 4 else "<HH", value, *([0] if kind == 3 else []))
        link = len(data)
        data += b"\0\0\0\0"
    with open(path, "wb") as f:
        f.write(data)


def generated_folder(folder, count=10, seed=7, size=(400, 300)):
    """`count` fibre pictures of several angles and widths as BMP files; returns their paths
    and arrays."""
    rng = np.random.default_rng(seed)
    pictures = {}
    for i in range(count):
        rgb = fibre_rgb(size[0], size[1], float(rng.uniform(-12, 12)), float(rng.uniform(30, 120)),
                        seed * 1000 + i)
        path = os.path.join(folder, f"generated_{i:02d}.bmp")
        write_bmp(path, rgb)
        pictures[path] = rgb
    return pictures


def cli_table(inputs, *options):
    """The command line's CSV of `inputs` (raw text cells), as a dict per path."""
    run = subprocess.run([CLI, "--quiet", "--csv", "-", "--csv-raw", *options, "--", *inputs],
                         capture_output=True, text=True, encoding="utf-8")
    assert run.returncode in (0, 1), run.stderr
    return {row["path"]: row for row in csv.DictReader(run.stdout.splitlines())}


def cell_value(text, like):
    """The CSV's cell read as the module's value of the same column."""
    if text == "":
        return None
    if isinstance(like, int):
        return int(text)
    if isinstance(like, float):
        return float(text)
    return text


def assert_row_equals(measurement, row, skip=()):
    """Every column of the module's result equals the CSV's cell, floats to the bit."""
    assert list(row) == list(merovac.COLUMNS)
    for name, value in measurement.as_dict().items():
        if name in skip:
            continue
        expected = cell_value(row[name], value)
        assert type(value) is type(expected) and value == expected, (row["path"], name, value, row[name])
