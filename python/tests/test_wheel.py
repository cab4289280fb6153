"""The wheel made from the built module installs with pip (no build isolation, no index)
and measures from where it is installed, its type stub beside it."""

import glob
import os
import subprocess
import sys
import zipfile

import merovac
from support import SAMPLES

BUILT = os.path.dirname(os.path.dirname(merovac.__file__))


def test_the_wheel_installs_and_measures(tmp_path):
    pip = [sys.executable, "-m", "pip", "--disable-pip-version-check", "--no-cache-dir"]
    subprocess.run(pip + ["wheel", "--no-build-isolation", "--no-deps", "-q", "-w", str(tmp_path), BUILT],
                   check=True, capture_output=True)
    (wheel,) = glob.glob(str(tmp_path / f"merovac-{merovac.__version__}-*.whl"))
    names = zipfile.ZipFile(wheel).namelist()
    assert {"merovac/__init__.py", "merovac/__init__.pyi", "merovac/py.typed"} <= set(names)
    assert any(name.startswith("merovac/_core") and name.endswith(".so") for name in names)
    site = tmp_path / "site"
    subprocess.run(pip + ["install", "--no-deps", "--no-index", "-q", "--target", str(site), wheel],
                   check=True, capture_output=True)
    environment = dict(os.environ, PYTHONPATH=str(site))
    run = subprocess.run([sys.executable, "-c", "import merovac, sys; m = merovac.measure(sys.argv[1]); "
                          "print(merovac.__file__, m.status, m.width_px)",
                          os.path.join(SAMPLES, "fibre_3deg_w80.bmp")],
                         env=environment, cwd=tmp_path, capture_output=True, text=True, check=True)
    where, status, width = run.stdout.split()
    assert where.startswith(str(site)) and status == "measured"
    assert float(width) == merovac.measure(os.path.join(SAMPLES, "fibre_3deg_w80.bmp")).width_px
