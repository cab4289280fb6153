"""The module's figures are the command line's CSV, to the bit: on every sample, on a folder
drawn with numpy, for files and for the same pixels given as arrays; and a Measurement
pickles, lists its columns and tells its version."""

import os
import pickle
import subprocess

import numpy as np
import pytest

import merovac
from support import CLI, SAMPLES, assert_row_equals, cli_table, fibre_green, generated_folder, write_png16, write_tiff


@pytest.fixture(scope="module")
def samples():
    paths = sorted(os.path.join(SAMPLES, name) for name in os.listdir(SAMPLES)
                   if name.endswith((".bmp", ".png")))
    return paths, cli_table(paths)


@pytest.fixture(scope="module")
def generated(tmp_path_factory):
    folder = str(tmp_path_factory.mktemp("generated"))
    pictures = generated_folder(folder)
    grey16 = np.clip(np.rint(fibre_green(300, 240, 5.0, 60.0, seed=99) * 16), 0, 4095).astype(np.uint16)
    png = os.path.join(folder, "grey16.png")
    write_png16(png, grey16)
    pictures[png] = grey16
    # Two pages: the whole file is its first page, name.tif#2 the second.
    pages = [np.clip(np.rint(fibre_green(260, 200, angle, 50.0, seed=seed)), 0, 255).astype(np.uint8)
             for angle, seed in ((-3.0, 21), (8.0, 22))]
    tiff = os.path.join(folder, "pages.tif")
    write_tiff(tiff, pages)
    pictures[tiff + "#1"], pictures[tiff + "#2"] = pages
    return pictures, cli_table([folder])


def measure_or_failed(path):
    try:
        return merovac.measure(path)
    except merovac.PictureError as error:
        return error


def test_every_sample_equals_the_csv(samples):
    paths, table = samples
    assert len(paths) >= 9
    statuses = set()
    for path in paths:
        result = merovac.measure(path)
        assert_row_equals(result, table[path])
        statuses.add(result.status)
    assert statuses == {"measured", "refused"}


def test_measure_many_equals_the_csv_in_order(samples):
    paths, table = samples
    for jobs in (None, 1, 3):
        results = merovac.measure_many(paths, jobs=jobs)
        assert [r.path for r in results] == paths
        for result in results:
            assert_row_equals(result, table[result.path])


def test_parameters_reach_the_csv(samples):
    paths, _ = samples
    table = cli_table(paths, "--lpf1", "2.5", "--lpf2", "1.5", "--prah", "30", "--scale", "0.25", "--bin", "2")
    for result in merovac.measure_many(paths, lpf1=2.5, lpf2=1.5, prah=30, scale_um_per_px=0.25, bin=2):
        assert_row_equals(result, table[result.path])
    assert result.scale_source == "option" and result.bin == 2


def test_generated_folder_equals_the_csv_as_files_and_as_arrays(generated):
    pictures, table = generated
    assert len(table) == len(pictures)
    measured = 0
    for path, pixels in pictures.items():
        assert_row_equals(merovac.measure(path), table[path])
        from_array = merovac.measure(pixels)
        assert from_array.path == "<array>"
        # An array has no file and so no scale of its own: the rest is the file's row.
        assert_row_equals(from_array, table[path], skip=("path",))
        measured += from_array.status == "measured"
    assert measured >= len(pictures) - 2


def test_measure_many_takes_arrays_and_paths_in_order(generated):
    pictures, table = generated
    mixed = [item for path, pixels in pictures.items() for item in (path, pixels)]
    results = merovac.measure_many(mixed, jobs=3)
    assert results == [merovac.measure(picture) for picture in mixed]
    assert [r.path for r in results[::2]] == list(pictures) and {r.path for r in results[1::2]} == {"<array>"}


def test_a_damaged_file_raises_the_command_lines_message(tmp_path):
    damaged = tmp_path / "damaged.bmp"
    damaged.write_bytes(b"BM" + b"\0" * 40)
    text = tmp_path / "text.bmp"
    text.write_text("not a picture")
    missing = str(tmp_path / "missing.bmp")
    table = cli_table([str(damaged), str(text), missing])
    for path in (str(damaged), str(text), missing, damaged):
        with pytest.raises(merovac.PictureError) as raised:
            merovac.measure(path)
        row = table[os.fspath(path)]
        assert row["status"] == "failed" and str(raised.value) == row["message"]
    # measure_many gives the failed rows, as the CSV does, and goes on.
    for result in merovac.measure_many([str(damaged), missing]):
        assert_row_equals(result, table[result.path])


def test_measurement_pickles_and_converts(samples):
    paths, _ = samples
    results = merovac.measure_many(paths)
    again = pickle.loads(pickle.dumps(results))
    assert again == results and again[0].as_dict() == results[0].as_dict()
    frame = merovac.to_pandas(results)
    assert list(frame.columns) == list(merovac.COLUMNS) and len(frame) == len(paths)
    assert frame["width_px"].iloc[0] == results[0].width_px


def test_version_help_and_stub():
    version = subprocess.run([CLI, "--version"], capture_output=True, text=True).stdout.split()[1]
    assert merovac.__version__ == version
    assert "prah" in merovac.measure.__doc__ and "GIL" in merovac.measure_many.__doc__
    assert "Šířka [px]" in merovac.Measurement.width_px.__doc__
    stub = open(os.path.join(os.path.dirname(merovac.__file__), "__init__.pyi"), encoding="utf-8").read()
    for name in merovac.COLUMNS:
        assert f"    {name}: Optional[" in stub
