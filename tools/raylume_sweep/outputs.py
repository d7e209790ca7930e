"""The sweep's outputs: checked before anything runs, and written all or
none."""

import os
import secrets

from .errors import Failure

EXTENSIONS = (".csv", ".md", ".svg", "_spots.svg")
# A through-focus series: its table and its plot.
FOCUS_EXTENSIONS = (".csv", ".md", ".svg")


def output_names(prefix, through_focus=False):
    return [prefix + extension for extension in (FOCUS_EXTENSIONS if through_focus else EXTENSIONS)]


def check_outputs(prefix, names, keep):
    """Refuses outputs that cannot be written before any run: a missing
    folder, an output that is a folder, a PREFIX_paths that exists for
    --keep. Returns the folder the outputs go in."""
    folder = os.path.dirname(prefix) or "."
    if not os.path.isdir(folder):
        raise Failure(f"cannot write {prefix}.csv: no folder {folder}")
    for name in names:
        if os.path.isdir(name):
            raise Failure(f"cannot write {name}: it is a folder")
    if keep and os.path.lexists(prefix + "_paths"):
        raise Failure(f"{prefix}_paths already exists: move it away or choose another --prefix for --keep")
    return folder


def create_new(path):
    """A new file, created with the mode the umask gives, as any program's
    output is (they must be readable on the folder a cluster shares)."""
    return os.fdopen(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666), "w", encoding="utf-8")


def write_all(texts):
    """Writes every output under a temporary name beside it, then renames
    them all: a failure to write one (a full disk) leaves the previous outputs
    as they were, none of the new ones, and is said naming the output that
    failed. (Renaming within a folder needs no room.)"""
    written = []
    try:
        for path, text in texts.items():
            temporary = os.path.join(os.path.dirname(path), f".{os.path.basename(path)}.{secrets.token_hex(4)}.part")
            try:
                with create_new(temporary) as out:
                    written.append(temporary)
                    out.write(text)
            except OSError as error:
                raise Failure(f"cannot write {path}: {error.strerror or error}") from None
        for temporary, path in zip(written, texts):
            try:
                os.replace(temporary, path)
            except OSError as error:
                raise Failure(f"cannot write {path}: {error.strerror or error}") from None
    finally:
        for temporary in written:
            if os.path.lexists(temporary):
                os.unlink(temporary)


def keep_path_files(folder, prefix):
    """Moves the traced path files into PREFIX_paths/, which the sweep makes."""
    kept = prefix + "_paths"
    for name in sorted(os.listdir(folder)):
        if name.endswith(".csv"):
            os.makedirs(kept, exist_ok=True)
            os.replace(os.path.join(folder, name), os.path.join(kept, name))
