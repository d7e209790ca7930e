#!/usr/bin/env python3
"""The Python module raylume against the programs: each tracer's array is
its program's path file bit for bit (read with the module and with Python's
own float parsing of the text), psf is raylume_psf --json to the last digit,
refusals name the argument (and carry the programs' messages), Ctrl-C ends
a trace within a chunk, and the threads change no bit.

    python_module_test.py BUILD_DIR SOURCE_DIR   (runs pytest; exit 77 when
    pytest, NumPy or the module are missing, which ctest counts as skipped;
    a module that is there but cannot be loaded fails)
"""
import json
import os
import signal
import subprocess
import sys
import threading
import time

BUILD = os.environ.get("RAYLUME_BUILD_DIR", "")
SOURCE = os.environ.get("RAYLUME_SOURCE_DIR", "")

if __name__ == "__main__":
    BUILD, SOURCE = sys.argv[1], sys.argv[2]
    os.environ["RAYLUME_BUILD_DIR"], os.environ["RAYLUME_SOURCE_DIR"] = BUILD, SOURCE
    sys.path.insert(0, os.path.join(BUILD, "python"))
    try:
        import numpy  # noqa: F401
        import pytest
        import raylume  # noqa: F401
    except ModuleNotFoundError as missing:
        print(f"skipped: {missing} (Debian: python3-pytest, python3-numpy, pybind11-dev, python3-dev)")
        sys.exit(77)
    # Any other ImportError (a module that is there but cannot be loaded) is
    # a failure, not a skip.
    sys.exit(pytest.main(["-q", "-p", "no:cacheprovider", __file__]))

import numpy as np  # noqa: E402
import pytest  # noqa: E402

sys.path.insert(0, os.path.join(BUILD, "python"))
import raylume  # noqa: E402

REAL_COLUMNS = [name for name in raylume.PATH_DTYPE.names if raylume.PATH_DTYPE[name] == np.float64]
WORD_CODES = {word: code for code, word in raylume.STATUS_WORDS.items()}


def program(name):
    return os.path.join(BUILD, name)


def run(command, folder, expect=0):
    result = subprocess.run(command, cwd=folder, capture_output=True, text=True, timeout=300)
    assert result.returncode == expect, f"{command}: {result.returncode}\n{result.stdout}\n{result.stderr}"
    return result


def parsed_text(path):
    """The path file read by Python alone: float() on every real."""
    with open(path) as file:
        header = file.readline().rstrip("\n").split(",")
        rows = [line.rstrip("\n").split(",") for line in file]
    assert tuple(header) == raylume.PATH_DTYPE.names
    array = np.zeros(len(rows), dtype=raylume.PATH_DTYPE)
    for column, name in enumerate(header):
        values = [row[column] for row in rows]
        if name == "status":
            array[name] = [WORD_CODES[value] for value in values]
        elif name in REAL_COLUMNS:
            array[name] = [float(value) for value in values]
        else:
            array[name] = [int(value) for value in values]
    return array


def assert_same_bits(actual, expected):
    assert actual.dtype == expected.dtype and actual.shape == expected.shape
    for name in actual.dtype.names:
        a, e = actual[name], expected[name]
        if name in REAL_COLUMNS:
            a, e = a.view(np.uint64), e.view(np.uint64)
        mismatch = np.flatnonzero(a != e)
        assert mismatch.size == 0, f"{name} differs first at row {mismatch[:1]}"


def design(name):
    return os.path.join(SOURCE, "docs", "designs", name)


# Each tracer's program and the module's call with the same options.
TRACER_CASES = {
    "trace_design_with_obscurations": (
        ["raylume_trace", design("lst_camera_body.toml"), "--photons", "3000", "--field-x-deg", "0.5", "--threads",
         "2", "--quiet"],
        lambda: raylume.trace(design("lst_camera_body.toml"), photons=3000, field_x_deg=0.5)),
    "trace_two_mirrors_cherenkov_moved_focus": (
        ["raylume_trace", design("sst_secondary_shadow.toml"), "--photons", "2500", "--field-y-deg", "-1.25",
         "--cherenkov-nm", "300,550", "--focal-plane-z-m", "0.505", "--quiet"],
        lambda: raylume.trace(design("sst_secondary_shadow.toml"), photons=2500, field_y_deg=-1.25,
                              cherenkov_nm=(300, 550), focal_plane_z_m=0.505, threads=3)),
    "trace_built_in_printed": (
        ["raylume_trace", "printed.toml", "--photons", "2000", "--wavelength-nm", "350", "--quiet"],
        lambda: raylume.trace("SCT", photons=2000, wavelength_nm=350)),
    "vadi": (
        ["raylume_vadi", "--telescope", "SCT", "--photons", "2000", "--field-x-deg", "1.5", "--field-y-deg",
         "0.25", "--wavelength-nm", "420"],
        lambda: raylume.trace_prescription("SCT", photons=2000, field_x_deg=1.5, field_y_deg=0.25,
                                           wavelength_nm=420)),
    "reference_star": (
        ["raylume_reference", "--photons", "2000", "--field-x-deg", "0.8", "--distance-m", "30"],
        lambda: raylume.trace_reference(photons=2000, field_x_deg=0.8, distance_m=30)),
    "reference_illuminator": (
        ["raylume_reference", "--photons", "1500", "--source", "illuminator", "--no-structure"],
        lambda: raylume.trace_reference(photons=1500, source="illuminator", no_structure=True, threads=2)),
    "reference_laser": (
        ["raylume_reference", "--photons", "1500", "--source", "laser", "--divergence-deg", "0.3"],
        lambda: raylume.trace_reference(photons=1500, source="laser", divergence_deg=0.3)),
}


@pytest.mark.parametrize("case", TRACER_CASES)
def test_array_is_the_program_path_file_bit_for_bit(case, tmp_path):
    command, call = TRACER_CASES[case]
    (tmp_path / "printed.toml").write_text(raylume.print_design("SCT"))
    command = [program(command[0])] + command[1:] + ["--output", "p.csv"]
    if command[0].endswith("raylume_trace"):
        command += ["--json", "summary.json"]
    run(command, tmp_path)
    traced = call()
    assert_same_bits(traced.paths, raylume.read_paths(tmp_path / "p.csv"))
    assert_same_bits(traced.paths, parsed_text(tmp_path / "p.csv"))
    words = [raylume.STATUS_WORDS[code] for code in traced.paths["status"]]
    assert traced.counts == {word: words.count(word) for word in raylume.STATUS_WORDS.values() if word in words}
    if command[0].endswith("raylume_trace"):
        expected = json.loads((tmp_path / "summary.json").read_text())
        for key in ("design_file", "paths_file"):
            del expected[key], traced.summary[key]
        assert traced.summary == expected
        assert traced.counts == expected["status_counts"]


def test_threads_change_no_bit():
    one = raylume.trace("SST", photons=5000, field_x_deg=2, threads=1).paths
    for threads in (2, 7, 64):
        assert_same_bits(raylume.trace("SST", photons=5000, field_x_deg=2, threads=threads).paths, one)
    reference = raylume.trace_reference(photons=3000, source="laser", divergence_deg=1, threads=1).paths
    assert_same_bits(raylume.trace_reference(photons=3000, source="laser", divergence_deg=1, threads=5).paths,
                     reference)


@pytest.mark.parametrize("options", [["--fraction", "0.7", "--focal-length-m", "16"], []], ids=["given", "defaults"])
def test_psf_is_raylume_psf_json_to_the_last_digit(options, tmp_path):
    run([program("raylume_trace"), design("lst_camera_body.toml"), "--photons", "4000", "--field-x-deg", "1",
         "--output", "p.csv", "--quiet"], tmp_path)
    run([program("raylume_psf"), "p.csv", "--json", "psf.json"] + options, tmp_path)
    expected = json.loads((tmp_path / "psf.json").read_text())
    keywords = {"fraction": float(options[1]), "focal_length_m": float(options[3])} if options else {}
    measured = raylume.psf(str(tmp_path / "p.csv"), **keywords)
    got = measured.as_dict()
    assert got.pop("paths_file") == str(tmp_path / "p.csv")
    expected.pop("paths_file")
    assert got == expected
    from_array = raylume.psf(raylume.read_paths(tmp_path / "p.csv"), **keywords).as_dict()
    from_array.pop("paths_file")
    assert from_array == expected
    assert measured.rms_radius_m == expected["spot"]["rms_radius_m"]
    assert measured.containment_radius_m == expected["spot"]["containment_radius_m"]
    assert measured.arrival_window_ns == expected["arrival"]["window_ns"]
    run([program("raylume_psf"), "p.csv", "--curve", "curve.csv"] + options, tmp_path)
    curve = np.array([[float(v) for v in line.split(",")]
                      for line in (tmp_path / "curve.csv").read_text().splitlines()[1:]])
    assert np.array_equal(measured.curve.view(np.uint64), curve.view(np.uint64))


# An array is held to a path file's rules: a row it could not hold, or a
# share of light that is none, is refused naming the row, never measured.
BAD_ROWS = {
    "point count 0": ("point_count", 0, "paths[3]: point_count must be 1 to 4, not 0"),
    "point count 200": ("point_count", 200, "paths[3]: point_count must be 1 to 4, not 200"),
    "status no word names": ("status", 17, "paths[3]: unknown status code 17"),
    "nan coordinate": ("z1_m", float("nan"), "paths[3]: non-finite z1_m"),
    "infinite weight": ("source_weight", float("inf"), "paths[3]: non-finite source_weight"),
    "negative weight": ("source_weight", -1.0, "paths[3]: source_weight -1 is negative"),
    "throughput above 1": ("throughput", 1.5, "paths[3]: throughput 1.5 is not between 0 and 1"),
}


@pytest.mark.parametrize("case", BAD_ROWS)
def test_psf_of_an_array_refuses_rows_a_path_file_could_not_hold(case):
    paths = raylume.trace("LST", photons=10).paths
    column, value, message = BAD_ROWS[case]
    paths[column][3] = value
    with pytest.raises(ValueError) as refused:
        raylume.psf(paths)
    assert str(refused.value) == message


# Refusals: (call, exception, the message's start). Each names its argument.
BAD_ARGUMENTS = {
    "unknown design": (lambda: raylume.trace("LTS"), ValueError, "design: LTS is no built-in design"),
    "design of no type": (lambda: raylume.trace(3), TypeError, "design: must be"),
    "unreadable file": (lambda: raylume.trace("no/such.toml"), OSError, "Cannot read no/such.toml"),
    "negative photons": (lambda: raylume.trace("LST", photons=-5), ValueError, "photons: must be a whole number"),
    "photons beyond 2^64": (lambda: raylume.trace("LST", photons=2**64), ValueError, "photons: must be a whole"),
    "real photons": (lambda: raylume.trace("LST", photons=10.0), TypeError, "photons: must be an int"),
    "photons no array holds": (lambda: raylume.trace("LST", photons=2**64 - 1), MemoryError, "photons:"),
    "photons memory lacks": (lambda: raylume.trace("LST", photons=2**55), MemoryError, ""),
    "infinite angle": (lambda: raylume.trace("LST", field_x_deg=float("inf")), ValueError,
                       "field_x_deg: must be a finite number"),
    "nan angle": (lambda: raylume.trace_prescription("MST", field_y_deg=float("nan")), ValueError,
                  "field_y_deg: must be a finite number"),
    "text angle": (lambda: raylume.trace("LST", field_y_deg="1"), TypeError, "field_y_deg: must be a real number"),
    "boolean angle": (lambda: raylume.trace("LST", field_y_deg=True), TypeError, "field_y_deg: must be a real"),
    "no threads": (lambda: raylume.trace("LST", threads=0), ValueError, "threads: must be a whole number from 1"),
    "too many threads": (lambda: raylume.trace_reference(threads=1025), ValueError, "threads: must be"),
    "zero wavelength": (lambda: raylume.trace("LST", wavelength_nm=0), ValueError, "wavelength_nm: must be"),
    "two wavelength sources": (lambda: raylume.trace("LST", wavelength_nm=500, cherenkov_nm=(300, 600)),
                               ValueError, "wavelength_nm, spectrum and cherenkov_nm: give one"),
    "reversed cherenkov": (lambda: raylume.trace("LST", cherenkov_nm=(600, 300)), ValueError, "cherenkov_nm: must"),
    "one cherenkov limit": (lambda: raylume.trace("LST", cherenkov_nm=300), TypeError, "cherenkov_nm: must be two"),
    "missing spectrum": (lambda: raylume.trace("LST", spectrum="no_such.csv"), OSError, "Cannot read no_such.csv"),
    "focal plane too far": (lambda: raylume.trace("LST", focal_plane_z_m=2000), ValueError, "focal_plane_z_m: must"),
    "unknown source": (lambda: raylume.trace_reference(source="sun"), ValueError, "source: refused value sun"),
    "negative distance": (lambda: raylume.trace_reference(distance_m=-1), ValueError, "distance_m: refused"),
    "structure not a bool": (lambda: raylume.trace_reference(no_structure=1), TypeError, "no_structure: must be"),
    "unknown telescope": (lambda: raylume.trace_prescription("HESS"), ValueError, "telescope must be one of"),
    "unknown keyword": (lambda: raylume.trace("LST", photon=5), TypeError, ""),
    "fraction above 1": (lambda: raylume.psf("p.csv", fraction=1.5), ValueError, "fraction: must be"),
    "zero focal length": (lambda: raylume.psf("p.csv", focal_length_m=0), ValueError, "focal_length_m: must"),
    "foreign array": (lambda: raylume.psf(np.zeros(3)), TypeError, "paths: must be an array of raylume's paths"),
    "unreadable path file": (lambda: raylume.read_paths("no_such.csv"), OSError, "Cannot read no_such.csv"),
    "print unknown design": (lambda: raylume.print_design("HESS"), ValueError, "print_design must be one of"),
}


@pytest.mark.parametrize("case", BAD_ARGUMENTS)
def test_bad_arguments_raise_naming_the_argument(case):
    call, error, start = BAD_ARGUMENTS[case]
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value).startswith(start), str(raised.value)


# Files the programs refuse: the module raises their message, word for word.
BROKEN_DESIGN = 'name = "broken"\n[primary]\nouter_radius_m = -3\n'
BROKEN_PATHS = "photon_id,wavelength_nm\n1,400\n"


@pytest.mark.parametrize("case", ["design file", "design text", "path file", "path row"])
def test_refused_files_raise_the_programs_message(case, tmp_path):
    header = ",".join(raylume.PATH_DTYPE.names)
    if case.startswith("design"):
        (tmp_path / "d.toml").write_text(BROKEN_DESIGN)
        message = run([program("raylume_trace"), "d.toml", "--output", "p.csv"], tmp_path, expect=2).stderr
        source = str(tmp_path / "d.toml") if case == "design file" else BROKEN_DESIGN
        with pytest.raises(raylume.DesignError) as raised:
            raylume.load_design(source)
        shown = str(tmp_path / "d.toml") if case == "design file" else "<design text>"
        assert str(raised.value) == message.rstrip("\n").replace("d.toml", shown, 1)
        assert isinstance(raised.value, ValueError)
        return
    text = BROKEN_PATHS if case == "path file" else header + "\n" + "0,400,0,1,1,detected,9" + ",0" * 13 + "\n"
    (tmp_path / "p.csv").write_text(text)
    message = run([program("raylume_psf"), "p.csv"], tmp_path, expect=1).stderr
    for call in (raylume.read_paths, raylume.psf):
        with pytest.raises(ValueError) as raised:
            call(str(tmp_path / "p.csv"))
        assert str(raised.value) == message.rstrip("\n").replace("p.csv", str(tmp_path / "p.csv"), 1)


def test_a_bad_path_file_is_a_value_error_whatever_its_name(tmp_path, monkeypatch):
    # A name that begins as the message of a file that cannot be read.
    monkeypatch.chdir(tmp_path)
    (tmp_path / "Cannot read.csv").write_text(BROKEN_PATHS)
    for call in (raylume.read_paths, raylume.psf):
        with pytest.raises(ValueError, match="^Cannot read.csv:1: not a path file"):
            call("Cannot read.csv")


@pytest.fixture(scope="module")
def long_path_file(tmp_path_factory):
    folder = tmp_path_factory.mktemp("long")
    run([program("raylume_vadi"), "--telescope", "SCT", "--photons", "300000", "--output", "p.csv"], folder)
    return str(folder / "p.csv")


# Each call that may run long, by its name and how to call it.
LONG_CALLS = {
    "trace": lambda paths: raylume.trace("SCT", photons=1_000_000, threads=2),
    "read_paths": lambda paths: raylume.read_paths(paths),
    "psf": lambda paths: raylume.psf(paths),
}


@pytest.mark.parametrize("name", LONG_CALLS)
def test_ctrl_c_raises_keyboard_interrupt_within_the_call(name, long_path_file):
    # SIGINT to this process, repeated from a thread from the moment the
    # call is entered until it is left: the call itself must end in
    # KeyboardInterrupt (the profiler sees it leave by an exception, not
    # return and be interrupted afterwards).
    entered, left = threading.Event(), threading.Event()
    endings = []

    def watch(frame, event, function):
        if getattr(function, "__name__", None) == name and event.startswith("c_"):
            if event == "c_call":
                entered.set()
            else:
                endings.append(event)
                left.set()

    def interrupt():
        entered.wait()
        while not left.is_set():
            os.kill(os.getpid(), signal.SIGINT)
            left.wait(0.01)

    # Ctrl-C as Python's own handler takes it, but once: a signal sent
    # while the first exception is on its way finds the test already over.
    interrupted = []

    def keyboard_interrupt(number, frame):
        if not interrupted:
            interrupted.append(number)
            raise KeyboardInterrupt

    previous = signal.signal(signal.SIGINT, keyboard_interrupt)
    sender = threading.Thread(target=interrupt)
    sender.start()
    sys.setprofile(watch)
    try:
        with pytest.raises(KeyboardInterrupt):
            LONG_CALLS[name](long_path_file)
    finally:
        sys.setprofile(None)
        left.set()
        entered.set()
        sender.join()
        time.sleep(0.05)  # the signals still pending run the handler above
        signal.signal(signal.SIGINT, previous)
    assert endings == ["c_exception"]
    # The module goes on afterwards as before.
    assert raylume.trace("LST", photons=10).paths.size == 10


def test_the_array_is_a_dataframe_with_real_columns_float64():
    pandas = pytest.importorskip("pandas")
    traced = raylume.trace("MST", photons=1000, field_x_deg=3)
    frame = pandas.DataFrame(traced.paths)
    assert list(frame.columns) == list(raylume.PATH_DTYPE.names)
    assert all(frame[name].dtype == np.float64 for name in REAL_COLUMNS)
    assert frame["status"].map(raylume.STATUS_WORDS).value_counts().to_dict() == traced.counts
    design_object = raylume.load_design("MST")
    assert_same_bits(raylume.trace(design_object, photons=1000, field_x_deg=3).paths, traced.paths)
    assert_same_bits(raylume.trace(design_object.text(), photons=1000, field_x_deg=3).paths, traced.paths)
