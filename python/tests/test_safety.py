"""What the module does with what is not a picture or not a setting: a clear TypeError or
ValueError, never a crash; views of every layout measured as the same pixels copied; sizes the
chain refuses give the command line's refused row."""

import os
import threading

import numpy as np
import pytest

import merovac
from support import assert_row_equals, cli_table, fibre_rgb, write_bmp

PICTURE = fibre_rgb(300, 200, 4.0, 60.0, seed=3)


@pytest.mark.parametrize("picture, error, words", [
    (PICTURE.astype(np.float64), TypeError, "dtype is float64"),
    (PICTURE.astype(np.float32), TypeError, "uint8 or uint16"),
    (PICTURE.astype(np.int16), TypeError, "int16"),
    (PICTURE.astype(np.int64), TypeError, "int64"),
    (PICTURE.astype(bool), TypeError, "bool"),
    (PICTURE.astype(">u2"), TypeError, "byte order"),
    (PICTURE.astype(object), TypeError, "object"),
    (PICTURE.tolist(), TypeError, "not list"),
    (None, TypeError, "not NoneType"),
    (3, TypeError, "not int"),
    (np.uint8(7), TypeError, "not uint8"),
    (np.array(7, np.uint8), ValueError, "0 dimensions"),
    (PICTURE[:, :, 0].ravel(), ValueError, "1 dimensions"),
    (PICTURE[None], ValueError, "4 dimensions"),
    (PICTURE[:, :, :2], ValueError, "last dimension is 2"),
    (PICTURE[:, :, :1], ValueError, "last dimension is 1"),
    (np.zeros((200, 300, 5), np.uint8), ValueError, "last dimension is 5"),
])
def test_what_is_no_picture_is_refused_clearly(picture, error, words):
    with pytest.raises(error, match=words):
        merovac.measure(picture)


@pytest.mark.parametrize("parameters, words", [
    ({"lpf1": 0.0}, "lpf1 0.0 is out of range 0.01..999"),
    ({"lpf2": 1000.0}, "lpf2 1000.0 is out of range"),
    ({"lpf1": float("nan")}, "lpf1 nan"),
    ({"prah": -1}, "prah -1 is out of range 0..255"),
    ({"prah": 256}, "prah 256"),
    ({"scale_um_per_px": 0.0}, "not above 0"),
    ({"scale_um_per_px": float("inf")}, "scale_um_per_px inf"),
    ({"bin": 5}, "bin 5 is not 1, 2, 3 or 4"),
    ({"bin": 0}, "bin 0"),
    ({"bits": 7}, "bits 7 is out of range 8..16"),
    ({"bits": 17}, "bits 17"),
    ({"bits": 12}, "for a uint16 array"),
    ({"fibres": "all"}, "fibres='all'"),
])
def test_parameters_out_of_range_are_value_errors(parameters, words):
    with pytest.raises(ValueError, match=words):
        merovac.measure(PICTURE, **parameters)


def test_many_and_paths_check_their_own_parameters(tmp_path):
    for jobs in (0, 257):
        with pytest.raises(ValueError, match=f"jobs {jobs} is out of range 1..256"):
            merovac.measure_many([], jobs=jobs)
    with pytest.raises(TypeError, match="not list"):
        merovac.measure_many([PICTURE, PICTURE.tolist()])
    with pytest.raises(ValueError, match="bits is for a uint16 array"):
        merovac.measure(str(tmp_path / "a.bmp"), bits=12)
    with pytest.raises(ValueError, match="null byte"):
        merovac.measure("a\0b.bmp")
    assert merovac.measure_many([]) == []


def test_sixteen_bits_follow_bits_or_the_largest_sample():
    twelve = PICTURE.astype(np.uint16) * 16  # the largest sample needs 12 bits
    assert merovac.measure(twelve) == merovac.measure(twelve, bits=12)
    assert merovac.measure(twelve) != merovac.measure(twelve, bits=16)
    # g * 257 over 16 bits is g again.
    as_bytes = merovac.measure(PICTURE)
    for bits in (None, 16):
        assert merovac.measure(PICTURE.astype(np.uint16) * 257, bits=bits) == as_bytes
    with pytest.raises(ValueError, match="a sample is 3424, above the 1023 of bits=10"):
        merovac.measure(twelve, bits=10)


def views():
    rgba = np.concatenate([PICTURE, np.full(PICTURE.shape[:2] + (1,), 9, np.uint8)], axis=-1)
    wide = np.repeat(PICTURE, 2, axis=1)
    return {
        "every second column": wide[:, ::2],
        "flipped": PICTURE[::-1, ::-1],
        "transposed twice": np.ascontiguousarray(PICTURE.transpose(1, 0, 2)).transpose(1, 0, 2),
        "fortran order": np.asfortranarray(PICTURE),
        "channels reversed twice": PICTURE[:, :, ::-1].copy()[:, :, ::-1],
        "a fourth channel": rgba,
        "grey from a channel": PICTURE[:, :, 1],
        "a read-only crop": np.lib.stride_tricks.as_strided(PICTURE, writeable=False),
    }


@pytest.mark.parametrize("name", list(views()))
def test_views_measure_as_their_pixels_copied(name):
    view = views()[name]
    expected = merovac.measure(np.ascontiguousarray(view[:, :, :3] if view.ndim == 3 else view))
    assert merovac.measure(view) == expected
    assert expected.status == "measured"


def test_refused_sizes_give_the_command_lines_refused_row(tmp_path):
    sizes = [(99, 200), (200, 99), (0, 200), (200, 0), (1601, 200), (200, 1601)]
    paths = []
    for height, width in sizes:
        path = str(tmp_path / f"size_{width}x{height}.bmp")
        if height and width:
            write_bmp(path, np.zeros((height, width, 3), np.uint8))
            paths.append(path)
    table = cli_table(paths)
    for (height, width) in sizes:
        result = merovac.measure(np.zeros((height, width), np.uint8))
        assert result.status == "refused"
        path = str(tmp_path / f"size_{width}x{height}.bmp")
        if path in table:
            assert_row_equals(result, table[path], skip=("path",))
    # Far beyond the chain's limits: refused from the size alone, no pixel read.
    huge = np.broadcast_to(np.uint8(0), (200, 10**9))
    assert "Příliš velká šířka!" in merovac.measure(huge).message
    assert merovac.measure(np.zeros((3300, 2400), np.uint8), bin=2).status == "refused"


def test_threads_measure_alike_at_once():
    expected = merovac.measure(PICTURE)
    results = []
    threads = [threading.Thread(target=lambda: results.append(merovac.measure(PICTURE))) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [expected] * 4


def test_regression_a_file_named_like_an_array_is_read_after_an_array(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    write_bmp("<array>", PICTURE[::-1])
    from_array = merovac.measure(PICTURE)
    from_file = merovac.measure("<array>")
    assert from_file != from_array and from_file.status == "measured"
    assert from_file == merovac.measure_many(["<array>"])[0]
