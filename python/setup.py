"""Builds the bxpicbuf library with CMake while the package is built and puts
it into the package, so that ``pip install ./python`` (or a wheel) gives a
package that imports without ``BXPICBUF_LIBRARY``.

The metadata is in pyproject.toml; this file only adds the build steps:

- build_py configures and builds the library in a folder of setuptools' own
  build tree (build/temp.*/bxpicbuf-cmake beside this file, kept between
  builds, so that building again only rebuilds what changed) and copies it
  into the package, with the package's band runner (native/ beside this
  file, a CMake target of the repository's build) where it is built. The
  sources are the repository's (the folder above this one) or, in an
  sdist, the copy it carries in native/. A library already placed in
  bxpicbuf/ by hand is packaged as it is and nothing is built.
- sdist adds that copy of the library's sources (CMakeLists.txt, cmake/,
  include/, src/) and of the runner's (python/native/ there), so that a
  wheel builds from the sdist alone, offline.
- the wheel is tagged for the platform (py3-none-<platform>): the library
  is native code, while the package calls it through ctypes and works with
  any Python 3.
"""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py as _build_py
from setuptools.command.sdist import sdist as _sdist
from setuptools.errors import SetupError

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = "bxpicbuf"
# What the library's CMake build reads, relative to the repository's top folder.
NATIVE_PARTS = ("CMakeLists.txt", "cmake", "include", "src")
# Where an sdist keeps its copy of them.
NATIVE = "native"
# The band runner's sources, relative to the top folder too (the top
# CMakeLists.txt builds them where they are).
RUNNER_SOURCES = os.path.join("python", "native")
# The file the build makes and the package loads (bxpicbuf/_lib.py looks for these names).
LIBRARY = re.compile(r"libbxpicbuf\.so\.\d+|libbxpicbuf\.\d+\.dylib|bxpicbuf\.dll")
# The band runner's file (bxpicbuf/_lib.py's _BANDS_NAMES): not built for Windows.
RUNNER = re.compile(r"libbxpicbuf_bands\.so|libbxpicbuf_bands\.dylib")
CMAKE_OPTIONS = (
    "-DCMAKE_BUILD_TYPE=Release",
    "-DBXPICBUF_SHARED=ON",
    "-DBXPICBUF_TESTS=OFF",
    "-DBXPICBUF_TOOLS=OFF",
    "-DBXPICBUF_INSTALL=OFF",
)


def _source_dir():
    """The folder whose CMakeLists.txt builds the library: an sdist's copy, else the repository's top."""
    for folder in (os.path.join(HERE, NATIVE), os.path.dirname(HERE)):
        if all(os.path.exists(os.path.join(folder, p)) for p in NATIVE_PARTS) and os.path.isfile(
            os.path.join(folder, "include", "bxpicbuf.h")
        ):
            return folder
    return None


def _libraries_in(folder, pattern=LIBRARY):
    if not os.path.isdir(folder):
        return []
    return sorted(os.path.join(folder, n) for n in os.listdir(folder) if pattern.fullmatch(n))


def _configured_source(build_dir):
    """The source folder a CMake build folder was configured for, or None."""
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("CMAKE_HOME_DIRECTORY:INTERNAL="):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return None


def build_library(source, build_dir):
    """Configures and builds the shared library, and the band runner where
    its sources are; returns the paths of the built files (the runner's
    None when it was not built)."""
    cmake = shutil.which("cmake")
    if cmake is None:
        raise SetupError("building the bxpicbuf library needs cmake (Debian: apt-get install cmake g++)")
    configured = _configured_source(build_dir)
    if configured is not None and os.path.realpath(configured) != os.path.realpath(source):
        # A folder CMake configured for other sources cannot be reused.
        shutil.rmtree(build_dir)
    subprocess.check_call([cmake, "-S", source, "-B", build_dir, *CMAKE_OPTIONS])
    runner = sys.platform != "win32" and os.path.isfile(os.path.join(source, RUNNER_SOURCES, "CMakeLists.txt"))
    targets = ["bxpicbuf", "bxpicbuf_bands"] if runner else ["bxpicbuf"]
    command = [cmake, "--build", build_dir, "--target", *targets, "--config", "Release"]
    if "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
        command += ["--parallel", str(os.cpu_count() or 1)]
    subprocess.check_call(command)
    built = _libraries_in(build_dir) + _libraries_in(os.path.join(build_dir, "bin"))
    if not built:
        raise SetupError("the CMake build in %s made no bxpicbuf library" % build_dir)
    runners = _libraries_in(build_dir, RUNNER) if runner else []
    if runner and not runners:
        raise SetupError("the CMake build in %s made no band runner" % build_dir)
    return built[0], runners[0] if runners else None


class build_py(_build_py):
    """The package's files, then the library beside them."""

    def run(self):
        target = os.path.join(self.build_lib, PACKAGE)
        # No file left from an earlier build gets into the package.
        shutil.rmtree(target, ignore_errors=True)
        super().run()
        if _libraries_in(os.path.join(HERE, PACKAGE)):
            return  # placed by hand: package_data has copied it
        source = _source_dir()
        if source is None:
            raise SetupError(
                "no bxpicbuf sources to build the library from: expected %s in the folder above %s (the "
                "repository) or in %s/ (an sdist); or place a built library in %s/"
                % (", ".join(NATIVE_PARTS), HERE, NATIVE, PACKAGE)
            )
        build_temp = os.path.abspath(self.get_finalized_command("build").build_temp)
        os.makedirs(target, exist_ok=True)
        self._native = []
        for built in build_library(source, os.path.join(build_temp, "bxpicbuf-cmake")):
            if built is not None:
                copy = os.path.join(target, os.path.basename(built))
                shutil.copyfile(built, copy)  # the file itself where the name is a symbolic link
                shutil.copymode(built, copy)
                self._native.append(copy)

    def get_outputs(self, include_bytecode=1):
        return super().get_outputs(include_bytecode) + getattr(self, "_native", [])


class sdist(_sdist):
    """The package and a copy of the library's sources in native/."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        source = _source_dir()
        if source is None:
            raise SetupError("no bxpicbuf sources to put into the sdist (%s)" % ", ".join(NATIVE_PARTS))
        parts = NATIVE_PARTS + ((RUNNER_SOURCES,) if os.path.isdir(os.path.join(source, RUNNER_SOURCES)) else ())
        for part in parts:
            origin, copy = os.path.join(source, part), os.path.join(base_dir, NATIVE, part)
            if os.path.isdir(origin):
                shutil.copytree(origin, copy, ignore=shutil.ignore_patterns("__pycache__", "*.pyc"))
            else:
                os.makedirs(os.path.dirname(copy), exist_ok=True)
                shutil.copyfile(origin, copy)


class BinaryDistribution(Distribution):
    """A distribution with native code (the library), installed as such:
    into the platform's site-packages, in a wheel tagged for the platform."""

    def has_ext_modules(self):
        return True


commands = {"build_py": build_py, "sdist": sdist}
try:
    from wheel.bdist_wheel import bdist_wheel as _bdist_wheel
except ImportError:  # without the wheel package setuptools makes no wheel anyway
    pass
else:

    class bdist_wheel(_bdist_wheel):
        """Tagged py3-none-<platform>: the package calls the library through
        ctypes, with no compiled extension, so any Python 3 takes it."""

        def get_tag(self):
            return ("py3", "none", super().get_tag()[2])

    commands["bdist_wheel"] = bdist_wheel

# egg_info's folder in setuptools' build tree rather than beside this file,
# so that building in the repository leaves nothing outside build/ (setup.py
# runs in its own folder; egg_info wants the folder to exist).
os.makedirs("build", exist_ok=True)
setup(distclass=BinaryDistribution, cmdclass=commands, options={"egg_info": {"egg_base": "build"}})
