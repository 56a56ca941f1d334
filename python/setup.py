"""Builds the macwp package: the native part through the project's CMake
build, with the filter library placed beside it.

    python3 -m venv --system-site-packages ENV
    ENV/bin/pip install --no-index --no-build-isolation ./python
"""
import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent.parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.run(
            ["cmake", "-S", str(ROOT), "-B", str(build), *generator,
             "-DCMAKE_BUILD_TYPE=Release", "-DMACWP_BUILD_PYTHON=ON", "-DMACWP_BUILD_TESTS=OFF",
             "-DMACWP_WERROR=OFF", f"-DPython3_EXECUTABLE={sys.executable}"],
            check=True)
        jobs = str(os.cpu_count() or 2)
        subprocess.run(["cmake", "--build", str(build), "--target", "_macwp", "macwp", "-j", jobs], check=True)
        target = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        target.mkdir(parents=True, exist_ok=True)
        for built in (build / "python").glob("_macwp*"):
            shutil.copy2(built, target / built.name)
        shutil.copy2(build / "lib" / "libmacwp.so", target / "libmacwp.so")


setup(
    name="macwp",
    version="1.0.0",
    description="Mac WordPerfect 1.0 documents to text, HTML and more",
    license="MIT",
    packages=["macwp"],
    package_data={"macwp": ["py.typed", "*.pyi"]},
    ext_modules=[Extension("macwp._macwp", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    zip_safe=False,
)
