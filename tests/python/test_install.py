"""`cmake --install` into a fresh prefix gives a usable library, header,
pkg-config file and Python package: the README's C host builds from the
pkg-config line and runs, and the installed package imports without the
build tree on PYTHONPATH."""

import os
import subprocess

import pytest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    build = os.environ.get("QUILLET_BUILD_DIR")
    if not build:
        pytest.fail("QUILLET_BUILD_DIR must name the build directory (make test-python sets it)", pytrace=False)
    target = tmp_path_factory.mktemp("prefix")
    subprocess.run(["cmake", "--install", build, "--prefix", str(target)], check=True, capture_output=True)
    return target


def test_c_host_builds_from_pkg_config_and_runs(prefix, tmp_path):
    env = dict(os.environ, PKG_CONFIG_PATH=str(prefix / "lib" / "pkgconfig"))
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "quillet"], env=env, check=True,
                           capture_output=True, text=True).stdout.split()
    assert f"-I{prefix}/include" in flags and f"-L{prefix}/lib" in flags
    host = tmp_path / "host"
    subprocess.run(["cc", os.path.join(REPO, "examples", "host.c"), *flags, "-o", str(host)], check=True)
    run = subprocess.run([str(host)], env=dict(os.environ, LD_LIBRARY_PATH=str(prefix / "lib")),
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stdout + run.stderr
    assert 'get_page_title: {"title":"Login"}' in run.stdout


def test_installed_python_package_imports(prefix):
    site = [p for p in prefix.glob("lib/python3.*/dist-packages")]
    assert len(site) == 1
    code = "import quillet, json; b = quillet.Browser(); b.init(); print(json.loads(b.open('https://example.com/login'))['title']); b.shutdown()"
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(site[0])
    run = subprocess.run(["/usr/bin/python3", "-c", code], env=env, capture_output=True, text=True,
                         timeout=60, cwd=str(prefix))
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "Login"
