"""The package as pip and build make it from the repository: the library
built with CMake and put inside, so that a fresh environment imports it
without BXPICBUF_LIBRARY; no index and no build isolation, so nothing is
downloaded. Each test builds the library once (well within the timeouts)."""

import os
import re
import shutil
import subprocess
import sys
import tarfile
import zipfile

import numpy as np
import pytest

import bxpicbuf

PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REPOSITORY = os.path.dirname(PYTHON_DIR)
# What setup.py builds the library from (its NATIVE_PARTS).
NATIVE_PARTS = ("CMakeLists.txt", "cmake", "include", "src")
LIBRARY = re.compile(r"bxpicbuf/(libbxpicbuf\.so\.\d+|libbxpicbuf\.\d+\.dylib|bxpicbuf\.dll)")
# The band runner, built beside the library where the system has fork (not on Windows).
RUNNER = "bxpicbuf/libbxpicbuf_bands." + ("dylib" if sys.platform == "darwin" else "so")
HAS_RUNNER = sys.platform != "win32"
BUILD_TIMEOUT = 900  # seconds for a build of the library and the package; a few CPU-minutes at most
STEP_TIMEOUT = 300

needs_cmake = pytest.mark.skipif(shutil.which("cmake") is None, reason="building the library needs cmake")


def _clone_layout(tmp_path):
    """The package folder copied into tmp_path beside links to the library's
    sources: what a clone holds for the build, with nothing the build writes
    landing in the repository. No build folder and no hand-placed library are
    copied, so the build starts from nothing."""
    top = tmp_path / "repository"
    top.mkdir()
    for part in NATIVE_PARTS:
        origin = os.path.join(REPOSITORY, part)
        (top / part).symlink_to(origin, target_is_directory=os.path.isdir(origin))
    ignore = shutil.ignore_patterns("build", "dist", "*.egg-info", "__pycache__", "libbxpicbuf*", "*.dll")
    shutil.copytree(PYTHON_DIR, top / "python", ignore=ignore)
    return top / "python"


def _environment():
    """This process's environment without what would point at another library or package."""
    return {k: v for k, v in os.environ.items() if k not in ("BXPICBUF_LIBRARY", "PYTHONPATH", "PYTHONHOME")}


def _run(command, timeout, **kwargs):
    result = subprocess.run(command, env=_environment(), capture_output=True, text=True, timeout=timeout, **kwargs)
    assert result.returncode == 0, "%s\n%s\n%s" % (command, result.stdout[-4000:], result.stderr[-4000:])
    return result


PROBE = np.arange(7 * 9, dtype=np.uint8).reshape(7, 9)
CALL = "bxpicbuf.transform(np.arange(63, dtype=np.uint8).reshape(7, 9), angle=30.0, interp='bicubic')"  # PROBE's


@needs_cmake
def test_pip_install_builds_the_library_into_the_package(tmp_path):
    source = _clone_layout(tmp_path)
    before = set(os.listdir(source))
    venv = tmp_path / "venv"
    _run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], STEP_TIMEOUT)
    python = str(venv / ("Scripts" if sys.platform == "win32" else "bin") / "python")
    _run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--disable-pip-version-check",
          str(source)], BUILD_TIMEOUT)
    # The build wrote into setuptools' build folder only (egg-info included).
    assert set(os.listdir(source)) - before == {"build"}

    code = ("import numpy as np, bxpicbuf; print(bxpicbuf.library_path); print(bxpicbuf.bands_library_path); "
            "print(%s.tobytes().hex())" % CALL)
    result = _run([python, "-c", code], STEP_TIMEOUT, cwd=str(tmp_path))
    path, runner, pixels = result.stdout.split()
    package = os.path.dirname(path)
    assert package.startswith(str(venv)) and os.path.basename(package) == "bxpicbuf"
    assert LIBRARY.fullmatch("bxpicbuf/" + os.path.basename(path))
    # The band runner beside it, loaded.
    assert runner == (os.path.join(package, os.path.basename(RUNNER)) if HAS_RUNNER else "None")
    assert os.path.isfile(os.path.join(package, "py.typed"))
    # The same bytes as the library these tests run against.
    assert pixels == bxpicbuf.transform(PROBE, angle=30.0, interp="bicubic").tobytes().hex()
    # BXPICBUF_LIBRARY still comes first, and the runner beside it with it.
    code = "import bxpicbuf; print(bxpicbuf.library_path, bxpicbuf.bands_library_path)"
    chosen = subprocess.run([python, "-c", code], cwd=str(tmp_path),
                            env=dict(_environment(), BXPICBUF_LIBRARY=bxpicbuf.library_path), capture_output=True,
                            text=True, timeout=STEP_TIMEOUT)
    assert chosen.returncode == 0 and chosen.stdout.split() == [bxpicbuf.library_path, str(bxpicbuf.bands_library_path)]


@needs_cmake
def test_sdist_and_its_wheel_hold_what_they_need(tmp_path):
    pytest.importorskip("build", reason="needs the build module (Debian: python3-build)")
    source = _clone_layout(tmp_path)
    dist = tmp_path / "dist"
    # The sdist first, then the wheel built from the unpacked sdist alone.
    _run([sys.executable, "-m", "build", "--no-isolation", "--outdir", str(dist), str(source)], BUILD_TIMEOUT)
    wheels = [n for n in os.listdir(dist) if n.endswith(".whl")]
    sdists = [n for n in os.listdir(dist) if n.endswith(".tar.gz")]
    assert len(wheels) == 1 and len(sdists) == 1
    assert re.fullmatch(r"bxpicbuf-[^-]+-py3-none-[^-]+\.whl", wheels[0]) and "-none-any" not in wheels[0]

    with zipfile.ZipFile(dist / wheels[0]) as wheel:
        names = wheel.namelist()
        libraries = [n for n in names if LIBRARY.fullmatch(n)]
        assert len(libraries) == 1, names
        library = wheel.read(libraries[0])
        assert library[:4] == b"\x7fELF" if sys.platform.startswith("linux") else library
        assert (RUNNER in names) == HAS_RUNNER, names
        assert "bxpicbuf/py.typed" in names and "bxpicbuf/__init__.py" in names

    with tarfile.open(dist / sdists[0]) as sdist:
        names = {n.split("/", 1)[1] for n in sdist.getnames() if "/" in n}
    assert {"setup.py", "pyproject.toml", "bxpicbuf/py.typed", "native/CMakeLists.txt",
            "native/include/bxpicbuf.h", "native/include/BxPicBufAPI.h", "native/python/native/CMakeLists.txt",
            "native/python/native/bands.cpp"} <= names
    assert any(n.startswith("native/src/") and n.endswith(".cpp") for n in names)
    assert any(n.startswith("native/cmake/") for n in names)
