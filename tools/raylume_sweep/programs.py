"""Finding the programs a sweep runs."""

import os
import shutil
import zipfile

from .errors import Failure, usage_error


def sweep_home():
    """Where this package was imported from: the folder that holds it (tools/
    in the source tree) or the installed zipapp, the file raylume_sweep."""
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def program_folders():
    """Where the programs are looked for before PATH: beside the installed
    sweep (where an install puts them); from the source tree, its build/."""
    home = sweep_home()
    if zipfile.is_zipfile(home):
        return [os.path.dirname(os.path.realpath(home))]
    return [os.path.join(os.path.dirname(os.path.realpath(home)), "build")]


def is_program(path):
    return os.access(path, os.X_OK) and not os.path.isdir(path)


def find_program(bin_dir, name):
    """The program in --bin; else beside the sweep or in the source tree's
    build/, then on PATH. Always an absolute path: the Slurm tasks run it
    from another folder."""
    if bin_dir is not None:
        candidate = os.path.join(bin_dir, name)
        if not is_program(candidate):
            raise usage_error(f"--bin {bin_dir}: no program {name} there")
        return os.path.realpath(candidate)
    for folder in program_folders():
        candidate = os.path.join(folder, name)
        if is_program(candidate):
            return os.path.realpath(candidate)
    found = shutil.which(name)
    if not found:
        # raylume_trace is the one program a missing package can leave out.
        why = (" (it is built where toml++ is installed: Debian's libtomlplusplus-dev, which tools/install-deps "
               "installs)" if name == "raylume_trace" else "")
        raise Failure(f"cannot find {name}{why}: build the project or give --bin")
    return os.path.realpath(found)


SLURM_CLIENTS = ("sbatch", "squeue", "scancel")


def slurm_clients():
    """The Slurm clients a sweep on a cluster needs, by absolute path: all of
    them are found before anything is submitted or made."""
    found = {name: shutil.which(name) for name in SLURM_CLIENTS}
    missing = [name for name, path in found.items() if not path]
    if missing:
        raise Failure(f"--slurm needs {' and '.join(missing)}, not found on PATH")
    return {name: os.path.abspath(path) for name, path in found.items()}
