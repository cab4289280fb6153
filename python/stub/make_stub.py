"""Writes the type stub of the package merovac: its functions, and one attribute of
Measurement per column of the results table, as the built module lists them."""

import sys

from merovac import _core

HEAD = '''# Generated from the results table's columns when the module is built.
import os
from typing import Any, Dict, Iterable, List, Mapping, Optional, Sequence, Tuple, Union

__version__: str
COLUMNS: Tuple[str, ...]

class PictureError(Exception): ...

class Measurement:
    def __init__(self, values: Union[Mapping[str, Any], Sequence[Any]]) -> None: ...
    def as_dict(self) -> Dict[str, Any]: ...
'''

TAIL = '''
def measure(picture: Any, *, lpf1: float = 1.0, lpf2: float = 1.0, prah: int = 42,
            scale_um_per_px: Optional[float] = None, bin: int = 1, bits: Optional[int] = None,
            fibres: str = "centre") -> Measurement: ...
def measure_many(pictures: Iterable[Any], *, jobs: Optional[int] = None, lpf1: float = 1.0,
                 lpf2: float = 1.0, prah: int = 42, scale_um_per_px: Optional[float] = None,
                 bin: int = 1, bits: Optional[int] = None,
                 fibres: str = "centre") -> List[Measurement]: ...
def to_pandas(measurements: Iterable[Measurement]) -> Any: ...
'''

attributes = "".join(f"    {name}: Optional[{kind}]  # {caption}{f' [{unit}]' if unit else ''}\n"
                     for name, caption, unit, _, kind in _core.columns())
with open(sys.argv[1], "w", encoding="utf-8") as stub:
    stub.write(HEAD + attributes + TAIL)
