"""The Python examples of docs/python.md, as the tests run them."""

import os
import re

from support import SOURCE_DIR


def python_blocks():
    """The page's ```python blocks in order, each as (code, whether it starts a cluster)."""
    with open(os.path.join(SOURCE_DIR, "docs", "python.md"), encoding="utf-8") as page:
        blocks = re.findall(r"```python\n(.*?)```", page.read(), re.S)
    return [(block, "dask" in block) for block in blocks]
