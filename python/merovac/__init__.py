"""Merovac: the width of a fibre in a picture, measured exactly as merovac-cli measures it.

    >>> import merovac
    >>> m = merovac.measure("fibre.bmp")
    >>> m.status, m.width_px, m.quality
    ('measured', 119.93..., 'ok')

`measure` takes a picture file (every format the command line reads, `name.tif#2` for a
page) or a numpy array; `measure_many` measures many files on the command line's jobs;
`to_pandas` makes a DataFrame of the results. Each result is a `Measurement` whose
attributes are the columns of the command line's CSV, by the same names and with the same
figures to the bit.
"""

import concurrent.futures
import os
from typing import Any, Dict, Iterable, List, Mapping, Optional, Sequence, Union

from . import _core
from ._core import PictureError, __version__

__all__ = ["COLUMNS", "Measurement", "PictureError", "measure", "measure_many", "to_pandas",
           "__version__"]

_COLUMNS = _core.columns()
#: The names of the results table's columns, in the CSV's order.
COLUMNS = tuple(column[0] for column in _COLUMNS)


class Measurement:
    """One picture's row of the results table, as the command line's CSV writes it.

    Each column of the CSV is an attribute of the same name (`path`, `status`, `message`,
    `width_px`, `quality`, `width_uncertainty_px`, `advice`, ...; the list is `COLUMNS`):
    a str (a path or message as it is, as --csv-raw writes it), an int (counts and
    settings), a float (the CSV's figure read back, to the bit) or None where the CSV's cell
    is empty. `status` is "measured", "refused" (the chain refused
    the picture, `message` says why) or "failed". A Measurement pickles.
    """

    __slots__ = ("_values",)

    def __init__(self, values: Union[Mapping[str, Any], Sequence[Any]]):
        if isinstance(values, Mapping):
            values = [values.get(name) for name in COLUMNS]
        if len(values) != len(COLUMNS):
            raise ValueError(f"a Measurement has {len(COLUMNS)} values, not {len(values)}")
        self._values = tuple(values)

    def as_dict(self) -> Dict[str, Any]:
        """The columns as a dict, in the CSV's order."""
        return dict(zip(COLUMNS, self._values))

    def __reduce__(self):
        return (Measurement, (self.as_dict(),))

    def __eq__(self, other):
        if not isinstance(other, Measurement):
            return NotImplemented
        return self._values == other._values

    def __hash__(self):
        return hash(self._values)

    def __repr__(self):
        shown = ", ".join(f"{name}={getattr(self, name)!r}"
                          for name in ("path", "status", "width_px", "quality"))
        return f"Measurement({shown})"


def _column_property(index: int, caption: str, unit: str, meaning: str) -> property:
    heading = f"{caption} [{unit}]" if unit else caption
    return property(lambda self: self._values[index], doc=f"{heading}: {meaning}")


for _index, (_name, _caption, _unit, _meaning, _type) in enumerate(_COLUMNS):
    setattr(Measurement, _name, _column_property(_index, _caption, _unit, _meaning))


def _checked_fibres(fibres: str) -> None:
    if fibres != "centre":
        raise ValueError(f"fibres={fibres!r}: this version measures the fibre through the "
                         "picture's centre only (fibres='centre')")


def _path_text(picture: Union[str, "os.PathLike[str]", bytes]) -> str:
    path = os.fsdecode(os.fspath(picture))
    if "\0" in path:
        raise ValueError("the path holds a null byte")
    return path


def _is_path(picture: Any) -> bool:
    return isinstance(picture, (str, bytes, os.PathLike))


def measure(picture: Any, *, lpf1: float = 1.0, lpf2: float = 1.0, prah: int = 42,
            scale_um_per_px: Optional[float] = None, bin: int = 1, bits: Optional[int] = None,
            fibres: str = "centre") -> Measurement:
    """Measures the fibre in one picture, as merovac-cli does.

    picture: a path (str or os.PathLike) to a BMP, TIFF, PNG or JPEG file, `name.tif#2` for
      a TIFF's second page; or a numpy array, H x W grey or H x W x 3 or 4 red, green, blue
      (a fourth channel is ignored), uint8 or uint16. Views (slices, transposes) are read as
      they lie, copied once into the picture.
    lpf1, lpf2: the two low-pass filters' parameters, 0.01..999 (--lpf1, --lpf2).
    prah: the threshold, 0..255 (--prah).
    scale_um_per_px: the size of a pixel in micrometres, above 0 and at most 1000000
      (--scale); without it a file's own scale, if it states one.
    bin: 1, or 2, 3 or 4 to average each bin x bin block first (--bin).
    bits: for a uint16 array, the bits of its samples (8..16): v becomes the nearest integer to
      v * 255 / (2^bits - 1). Without it, the bits its largest sample needs, as for a file.
    fibres: "centre", the fibre through the picture's centre.

    Returns the picture's Measurement. A picture the chain refuses (too small, too large, no
    edges) gives status "refused" and the reason in `message`, as the CSV's row does.
    Raises PictureError with the command line's message for a file that cannot be read or
    is damaged; TypeError or ValueError for an array that is no picture or a parameter out of
    its range.
    """
    _checked_fibres(fibres)
    if _is_path(picture):
        if bits is not None:
            raise ValueError("bits is for a uint16 array; a file's samples carry their own depth")
        row = _core.measure_path(_path_text(picture), lpf1, lpf2, prah, scale_um_per_px, bin)
    else:
        row = _core.measure_array(picture, lpf1, lpf2, prah, scale_um_per_px, bin, bits)
    result = Measurement(row)
    if result.status == "failed":
        raise PictureError(result.message)
    return result


def measure_many(pictures: Iterable[Any], *, jobs: Optional[int] = None, lpf1: float = 1.0,
                 lpf2: float = 1.0, prah: int = 42, scale_um_per_px: Optional[float] = None,
                 bin: int = 1, bits: Optional[int] = None, fibres: str = "centre") -> List[Measurement]:
    """Measures many pictures on the processors, as merovac-cli --jobs does.

    pictures: paths and numpy arrays, as `measure` takes them. The files are measured by the
      command line's own jobs, the arrays on as many threads.
    jobs: how many pictures are measured at once, 1..256; None: the command line's default,
      one per processor as far as the available memory holds.
    The other parameters are those of `measure` (`bits` applies to the arrays). The GIL is
    released while measuring.

    Returns the Measurements in the pictures' order. Unlike `measure`, a file that cannot be
    read is not raised but gives its row with status "failed" and the message, as the CSV
    does, so that one damaged file does not lose the others.
    """
    _checked_fibres(fibres)
    pictures = list(pictures)
    files = [i for i, picture in enumerate(pictures) if _is_path(picture)]
    arrays = [i for i, picture in enumerate(pictures) if not _is_path(picture)]
    results: List[Optional[Measurement]] = [None] * len(pictures)
    rows = _core.measure_paths([_path_text(pictures[i]) for i in files], lpf1, lpf2, prah,
                               scale_um_per_px, bin, jobs)
    for i, row in zip(files, rows):
        results[i] = Measurement(row)
    if arrays:
        def measure_array(i):
            return Measurement(_core.measure_array(pictures[i], lpf1, lpf2, prah, scale_um_per_px,
                                                   bin, bits))

        threads = min(jobs or _core.default_jobs(bin), len(arrays))
        with concurrent.futures.ThreadPoolExecutor(max_workers=threads) as pool:
            for i, result in zip(arrays, pool.map(measure_array, arrays)):
                results[i] = result
    return results


def to_pandas(measurements: Iterable[Measurement]):
    """A pandas DataFrame of the measurements, one row each, the CSV's columns in its order.

    Needs pandas, which merovac itself does not.
    """
    try:
        import pandas
    except ImportError as error:
        raise ImportError("to_pandas needs pandas (apt-get install python3-pandas)") from error
    return pandas.DataFrame.from_records([m.as_dict() for m in measurements], columns=list(COLUMNS))
