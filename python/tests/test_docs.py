"""The examples of docs/python.md run as they stand, in the source tree, one after the other
in one namespace (the cluster's recipe has a test of its own)."""

import contextlib
import io
import os

from docs_blocks import python_blocks
from support import SOURCE_DIR


def test_the_pages_examples_run(monkeypatch):
    monkeypatch.chdir(SOURCE_DIR)
    namespace = {}
    blocks = [code for code, cluster in python_blocks() if not cluster]
    assert len(blocks) >= 4
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        for code in blocks:
            exec(compile(code, "docs/python.md", "exec"), namespace)
    text = printed.getvalue()
    assert "measured" in text and "Příliš malá šířka!" in text and "Wrong image format" in text
    assert len(namespace["table"]) == len(namespace["paths"])
