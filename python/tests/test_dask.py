"""The cluster recipe of docs/python.md, run as it stands on a LocalCluster of two worker
processes over 40 pictures drawn here, gives the command line's CSV of the same files."""

import os

import pytest

from docs_blocks import python_blocks
from support import assert_row_equals, cli_table, generated_folder

pytest.importorskip("distributed")
# Debian's Dask starts its event loop in a way its tornado deprecates; nothing of ours.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")


def test_the_recipe_on_a_local_cluster_equals_the_csv(tmp_path, monkeypatch):
    folder = tmp_path / "pictures"
    folder.mkdir()
    generated_folder(str(folder), count=40, seed=11, size=(240, 160))
    monkeypatch.chdir(tmp_path)
    (recipe,) = [code for code, cluster in python_blocks() if cluster]
    namespace = {"folder": str(folder)}
    exec(compile(recipe, "docs/python.md", "exec"), namespace)
    table = namespace["table"]
    rows = cli_table([str(folder)])
    assert len(table) == 40 and len(rows) == 40
    measurements = namespace["measurements"]
    assert {m.status for m in measurements} >= {"measured"}
    for measurement in measurements:
        assert_row_equals(measurement, rows[measurement.path])
    assert list(table["path"]) == sorted(rows)
