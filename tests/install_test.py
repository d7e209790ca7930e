#!/usr/bin/env python3
"""An install into a fresh prefix works on its own: each installed program
runs, the sweep finds the programs beside it, and the README and docs are in
share/doc/raylume.

    install_test.py BUILD_DIR
"""
import os
import subprocess
import sys
import tempfile


def run(command, folder, env):
    result = subprocess.run(command, cwd=folder, env=env, capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, f"{command}: {result.returncode}\n{result.stdout}\n{result.stderr}"
    return result.stdout


def main():
    build = sys.argv[1]
    with tempfile.TemporaryDirectory() as prefix, tempfile.TemporaryDirectory() as folder:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
        bin_dir = os.path.join(prefix, "bin")
        installed = set(os.listdir(bin_dir))
        # raylume_trace is built where toml++ is found.
        assert installed - {"raylume_trace"} == {"raylume_psf", "raylume_reference", "raylume_sweep", "raylume_vadi"}, \
            installed
        doc = os.path.join(prefix, "share", "doc", "raylume")
        assert os.path.isfile(os.path.join(doc, "README.md"))
        assert os.path.isfile(os.path.join(doc, "docs", "performance.md"))
        # Nothing of the source tree or the build on PATH: only what was
        # installed, and the Python that runs this check.
        # (A sanitized build's module needs its runtime preloaded, as given.)
        env = {"PATH": "/usr/bin:/bin:" + os.path.dirname(sys.executable), "HOME": folder}
        env.update({name: os.environ[name] for name in ("LD_PRELOAD", "ASAN_OPTIONS") if name in os.environ})
        run([os.path.join(bin_dir, "raylume_reference"), "--photons", "100", "--output", "r.csv"], folder, env)
        run([os.path.join(bin_dir, "raylume_vadi"), "--telescope", "LST", "--photons", "100", "--output", "v.csv"],
            folder, env)
        assert "PSF of v.csv: 100 photons" in run([os.path.join(bin_dir, "raylume_psf"), "v.csv"], folder, env)
        if "raylume_trace" in installed:
            assert 'name = "LSTN-design"' in run([os.path.join(bin_dir, "raylume_trace"), "--print-design", "LST"],
                                                  folder, env)
        # The Python module, where it was built, imports from the installed
        # folder with the Python it was built for.
        modules = [os.path.join(root, name) for root, _, names in os.walk(os.path.join(prefix, "lib"))
                   for name in names if name.startswith("raylume.") and name.endswith(".so")]
        if modules:
            assert len(modules) == 1 and os.path.basename(os.path.dirname(modules[0])) == "dist-packages", modules
            python_env = dict(env, PYTHONPATH=os.path.dirname(modules[0]))
            assert run(["/usr/bin/python3", "-c", "import raylume; print(raylume.trace('LST', photons=10).counts)"],
                       folder, python_env).strip() == "{'detected': 10}"
        # The sweep is one file; it runs by its own first line (the python3
        # first on PATH) and with the system's Python, from any folder. It
        # traces with raylume_trace.
        sweep = os.path.join(bin_dir, "raylume_sweep")
        for command in ([sweep], ["/usr/bin/python3", sweep], [sys.executable, sweep]):
            if not os.access(command[0], os.X_OK) or "raylume_trace" not in installed:
                continue
            out = run(command + ["--telescope", "MST", "--angles", "0,1", "--photons", "200", "--prefix", "s"], folder,
                      env)
            assert "Off-axis sweep of MSTx-NectarCam" in out and "wrote s.csv" in out, out
    print("ok")


if __name__ == "__main__":
    main()
