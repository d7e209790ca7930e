// The Python module raylume: the tracers, the path-file reader and the
// measures of raylume_psf, handing NumPy arrays to Python. It computes
// nothing itself: every option is read by the programs' own rules, every
// photon is made and traced by the programs' functions, every measure is
// raylume_psf's.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/psf.h"
#include "analysis/psf_json.h"
#include "analysis/psf_options.h"
#include "analysis/psf_run.h"
#include "model/json.h"
#include "model/path_file.h"
#include "model/path_format.h"
#include "model/path_run.h"
#include "model/real_format.h"
#include "prescription/prescription_batch.h"
#include "prescription/telescopes.h"
#include "prescription/vadi_options.h"
#include "prescription/vadi_run.h"
#include "reference/reference_options.h"
#include "reference/reference_run.h"
#include "reference/reference_trace.h"
#include "trace/design_file.h"
#include "trace/trace_run.h"

namespace py = pybind11;

namespace raylume {
namespace {

// One row of a path file as the arrays hold it: the columns of
// kPathColumns, the reals as the doubles the file's text reads back as, the
// status as its code (kUnknownStatus, 255, for "unknown").
struct PathRecord {
  // Fields and their order must match path_dtype, which describes them to NumPy by offsetof; the
  // arrays hold these structs in place, so any change here changes PATH_DTYPE.
  std::uint64_t photon_id;
  double wavelength_nm;
  double emission_time_ns;
  double source_weight;
  double throughput;
  std::uint8_t status;
  // How many of the four points in points_m the path uses.
  std::uint8_t point_count;
  double path_length_m;
  double points_m[12];  // x0, y0, z0, ..., x3, y3, z3
};

// All four points are copied whatever point_count says. The three values a PhotonPath does not
// hold come in as arguments.
PathRecord path_record(const PhotonPath& path, double emission_time_ns, double source_weight, double throughput) {
  PathRecord record{};
  record.photon_id = path.photon_id;
  record.wavelength_nm = path.wavelength_nm;
  record.emission_time_ns = emission_time_ns;
  record.source_weight = source_weight;
  record.throughput = throughput;
  record.status = static_cast<std::uint8_t>(path.status);
  record.point_count = path.point_count;
  record.path_length_m = path.path_length_m;
  for (std::size_t k = 0; k < 4; ++k) {
    record.points_m[3 * k] = path.points[k].x;
    record.points_m[3 * k + 1] = path.points[k].y;
    record.points_m[3 * k + 2] = path.points[k].z;
  }
  return record;
}

// The inverse of path_record. The status byte is cast as it stands, so 255 becomes kUnknownStatus.
PathRow path_row(const PathRecord& record) {
  PathRow row;
  row.path.photon_id = record.photon_id;
  row.path.wavelength_nm = record.wavelength_nm;
  row.path.status = static_cast<PathStatus>(record.status);
  row.path.point_count = record.point_count;
  row.path.path_length_m = record.path_length_m;
  for (std::size_t k = 0; k < 4; ++k) {
    row.path.points[k] = {record.points_m[3 * k], record.points_m[3 * k + 1], record.points_m[3 * k + 2]};
  }
  row.emission_time_ns = record.emission_time_ns;
  row.source_weight = record.source_weight;
  row.throughput = record.throughput;
  return row;
}

// Names come from kPathColumns. The first eight columns map to the leading fields, each with its
// own format, and each later column k maps to points_m[k - 8]. kPathColumns must therefore list
// those eight leading columns in this order and then the twelve coordinates. "<" fixes
// little-endian order, and single bytes need none. The item size is sizeof(PathRecord), padding
// included.
py::dtype path_dtype() {
  py::list names;
  py::list formats;
  py::list offsets;
  const std::size_t leading[] = {offsetof(PathRecord, photon_id),        offsetof(PathRecord, wavelength_nm),
                                 offsetof(PathRecord, emission_time_ns), offsetof(PathRecord, source_weight),
                                 offsetof(PathRecord, throughput),       offsetof(PathRecord, status),
                                 offsetof(PathRecord, point_count),      offsetof(PathRecord, path_length_m)};
  const char* leading_formats[] = {"<u8", "<f8", "<f8", "<f8", "<f8", "u1", "u1", "<f8"};
  for (std::size_t column = 0; column < kPathColumns.size(); ++column) {
    names.append(py::str(std::string(kPathColumns[column])));
    if (column < 8) {
      formats.append(leading_formats[column]);
      offsets.append(leading[column]);
    } else {
      formats.append("<f8");
      // Column 9 is y0, at the offset of points_m plus 8 bytes.
      offsets.append(offsetof(PathRecord, points_m) + sizeof(double) * (column - 8));
    }
  }
  return py::dtype(names, formats, offsets, sizeof(PathRecord));
}

// ---- Python's exceptions ----------------------------------------------------

[[noreturn]] void raise(PyObject* type, const std::string& message) {
  // The error is set on Python's side, then thrown as error_already_set, which pybind11 turns back
  // into that exception when the call returns to Python.
  PyErr_SetString(type, message.c_str());
  throw py::error_already_set();
}

// The programs name an option "--focal-plane-z-m"; Python names the keyword
// focal_plane_z_m. Messages say the keyword.
std::string keyword_message(std::string_view message) {
  // An option is "--" followed by a lowercase letter, either at the start or after a space or
  // comma. Its dashes are dropped and its hyphens become underscores, so "--focal-plane-z-m must
  // be positive" reads "focal_plane_z_m must be positive", while "a--b" is left alone.
  std::string text;
  for (std::size_t i = 0; i < message.size(); ++i) {
    const bool option = message.compare(i, 2, "--") == 0 && i + 2 < message.size() && message[i + 2] >= 'a' &&
                        message[i + 2] <= 'z' && (i == 0 || message[i - 1] == ' ' || message[i - 1] == ',');
    if (!option) {
      text += message[i];
      continue;
    }
    i += 2;
    for (; i < message.size() && ((message[i] >= 'a' && message[i] <= 'z') || message[i] == '-'); ++i) {
      text += message[i] == '-' ? '_' : message[i];
    }
    // Step back so that the outer loop's ++i lands on the first character after the name.
    --i;
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string type_name(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

// ---- Keywords as the programs' arguments -----------------------------------
// Each keyword becomes the option the program reads, its value printed so
// that it reads back as the same value; the program's table then accepts or
// refuses it, with the program's message.

struct Arguments {
  // The views from views() point into these strings, so they must not outlive the Arguments.
  std::vector<std::string> words;
  std::vector<std::string_view> views() const { return {words.begin(), words.end()}; }
  // field_x_deg becomes --field-x-deg, followed by its value as a separate word.
  void add(std::string_view keyword, std::string value) {
    std::string option = "--" + std::string(keyword);
    std::replace(option.begin(), option.end(), '_', '-');
    words.push_back(std::move(option));
    words.push_back(std::move(value));
  }
};

// Python's bool is a kind of int, so callers check this first to refuse True as a count.
bool is_bool(py::handle value) { return PyBool_Check(value.ptr()); }

std::string count_text(std::string_view keyword, py::handle value) {
  if (is_bool(value) || !PyIndex_Check(value.ptr())) {
    raise(PyExc_TypeError, std::string(keyword) + ": must be an int, not " + type_name(value));
  }
  // PyNumber_Index returns a new reference, which is stolen. The integer is printed in decimal,
  // and a negative or oversized one is left for the program's rule to refuse.
  return py::str(py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr())));
}

double real_value(std::string_view keyword, py::handle value) {
  // Floats, ints, index types and anything with __float__ are numbers here; str and bytes are
  // refused even if they define __float__.
  const bool number = PyFloat_Check(value.ptr()) || PyLong_Check(value.ptr()) || PyIndex_Check(value.ptr()) ||
                      py::hasattr(value, "__float__");
  if (is_bool(value) || !number || PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr())) {
    raise(PyExc_TypeError, std::string(keyword) + ": must be a real number, not " + type_name(value));
  }
  const double real = PyFloat_AsDouble(value.ptr());
  // -1.0 with an error set means the conversion failed, for instance an int too large for a
  // double; this is reported as ValueError.
  if (real == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    raise(PyExc_ValueError, std::string(keyword) + ": must be a finite number");
  }
  return real;
}

// The value as an option's text, read back as the same double ("inf" and
// "nan" for those, which every rule refuses).
std::string real_text(std::string_view keyword, py::handle value) {
  return shortest_real_text(real_value(keyword, value));
}

std::string word_text(std::string_view keyword, py::handle value) {
  // Only str is accepted, not bytes or other objects.
  if (!PyUnicode_Check(value.ptr())) raise(PyExc_TypeError, std::string(keyword) + ": must be a str, not " + type_name(value));
  return value.cast<std::string>();
}

std::string path_text(std::string_view keyword, py::handle value) {
  // Accepts str or any os.PathLike; an __fspath__ that returns bytes is refused after os.fspath.
  if (!PyUnicode_Check(value.ptr()) && !py::hasattr(value, "__fspath__")) {
    raise(PyExc_TypeError, std::string(keyword) + ": must be a path (str or os.PathLike), not " + type_name(value));
  }
  py::object path = py::module_::import("os").attr("fspath")(value);
  if (!PyUnicode_Check(path.ptr())) raise(PyExc_TypeError, std::string(keyword) + ": must be a str path, not bytes");
  return path.cast<std::string>();
}

void add_count(Arguments& args, std::string_view keyword, py::handle value) {
  // None leaves the option out, so the program's own default applies.
  if (!value.is_none()) args.add(keyword, count_text(keyword, value));
}

void add_real(Arguments& args, std::string_view keyword, py::handle value) {
  if (!value.is_none()) args.add(keyword, real_text(keyword, value));
}

template <class Options>
Options options_or_raise(CommandLine<Options> command) {
  if (auto* options = std::get_if<Options>(&command)) return std::move(*options);
  if (const auto* usage = std::get_if<UsageError>(&command)) raise(PyExc_ValueError, keyword_message(usage->reason));
  raise(PyExc_ValueError, keyword_message(std::get<BadValue>(command).message));
}

// The threads a run uses, by raylume_trace's rule for --threads.
std::uint64_t thread_count(py::handle value) {
  // None means every usable CPU, without going through --threads' rule.
  if (value.is_none()) return usable_cpus();
  // A placeholder design word satisfies names_one_design, so only the --threads rule decides.
  // threads is then set because the option was given.
  Arguments args{{"design"}};
  add_count(args, "threads", value);
  const auto views = args.views();
  return *options_or_raise(read_trace_command_line(views)).threads;
}

// ---- Filling an array, chunk by chunk, on several threads ------------------

// An array of `count` path records, refused with MemoryError when it cannot
// be had (never an abort).
py::array path_array(std::uint64_t count) {
  // The array's byte size must fit in ptrdiff_t; a larger count raises MemoryError before NumPy is
  // asked.
  if (count > static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(PathRecord)) {
    raise(PyExc_MemoryError, "photons: an array of " + std::to_string(count) + " paths cannot be had");
  }
  // One dimension of count records, each a stride of sizeof(PathRecord), matching the dtype's item
  // size.
  return py::array(path_dtype(), std::vector<py::ssize_t>{static_cast<py::ssize_t>(count)},
                   std::vector<py::ssize_t>{static_cast<py::ssize_t>(sizeof(PathRecord))});
}

// Adds each status's count and the unknown count.
StatusCounts& operator+=(StatusCounts& total, const StatusCounts& more) {
  for (std::size_t code = 0; code < kStatusCount; ++code) total.by_status[code] += more.by_status[code];
  total.unknown += more.unknown;
  return total;
}

// Fills rows [0, count) in chunks of kChunkRows, each chunk into its own
// slice (no order to keep, so no workspace beyond the array), and each chunk
// kBatchLanes rows at a time: fill(first, n, rows + first) fills rows first
// to first + n - 1, n at most kBatchLanes, so that a tracer may trace them
// side by side.
// The GIL is released meanwhile; the calling thread takes chunks too and,
// between its chunks, holds the GIL just long enough to run Python's signal
// handlers, so that Ctrl-C raises KeyboardInterrupt within a chunk.
template <class Fill>
StatusCounts fill_paths(PathRecord* rows, std::uint64_t count, std::uint64_t threads, const Fill& fill) {
  const std::uint64_t chunks = chunk_count(count);
  // At least one thread, and never more than there are chunks: with 3 chunks and a larger
  // kMostChunkThreads, 16 requested threads become 3. With no chunks, the single thread finds
  // nothing to do.
  threads = std::max<std::uint64_t>(1, std::min({threads, chunks, kMostChunkThreads}));
  std::atomic<std::uint64_t> next{0};
  std::atomic<bool> stop{false};
  std::vector<StatusCounts> counts(threads);
  const auto work = [&](std::size_t worker, bool calling_thread) {
    while (!stop.load(std::memory_order_relaxed)) {
      // Each chunk is handed out exactly once, in increasing order. Chunks may finish in any
      // order, since each writes only its own rows.
      const std::uint64_t chunk = next.fetch_add(1);
      if (chunk >= chunks) return;
      const std::uint64_t begin = chunk * kChunkRows;
      // The last chunk may be short: with 4099 photons, chunk 1 covers rows 4096 to 4098.
      const std::uint64_t end = begin + std::min<std::uint64_t>(kChunkRows, count - begin);
      for (std::uint64_t first = begin; first < end; first += kBatchLanes) {
        // In that short chunk the last group has n = 3, so only three lanes are traced.
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBatchLanes, end - first));
        fill(first, n, rows + first);
        // Counts are read back from the stored status byte, into this worker's own StatusCounts,
        // so no locking is needed.
        for (std::size_t l = 0; l < n; ++l) count_status(counts[worker], static_cast<PathStatus>(rows[first + l].status));
      }
      if (calling_thread) {
        // Only the calling thread takes the GIL, and only between chunks.
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) stop = true;  // the exception stays set for this thread
      }
    }
  };
  bool interrupted = false;
  {
    // The GIL stays released until every worker has joined, so no worker ever needs it.
    py::gil_scoped_release released;
    std::vector<std::thread> workers;
    workers.reserve(threads);  // no allocation between starting threads and joining them
    for (std::size_t worker = 1; worker < threads; ++worker) {
      try {
        workers.emplace_back(work, worker, false);
      } catch (const std::system_error&) {
        break;  // the system starts no more: the threads started do the work
      }
    }
    // The calling thread is worker 0 and keeps taking chunks alongside the others.
    work(0, true);
    for (std::thread& worker : workers) worker.join();
    // Read after the join, so a stop set by the calling thread is seen once every worker is done.
    interrupted = stop.load();
  }
  // Re-raises the exception the signal handler left set; the partly filled array is dropped.
  if (interrupted) throw py::error_already_set();
  StatusCounts total;
  for (const StatusCounts& part : counts) total += part;
  return total;
}

py::object json_value(const std::string& text) { return py::module_::import("json").attr("loads")(text); }

// The raylume.Traced namedtuple, with counts parsed from the JSON of the status counts.
py::object traced(py::array paths, const StatusCounts& counts, py::object summary) {
  py::object result_type = py::module_::import("raylume").attr("Traced");
  return result_type(paths, json_value(json_status_counts(counts)), summary);
}

// ---- Designs ------------------------------------------------------------------

bool is_file(const std::string& path) {
  std::error_code error;
  // Filesystem errors count as "not a file". A FIFO also counts, so a named pipe can name a
  // design.
  return std::filesystem::is_regular_file(path, error) || std::filesystem::is_fifo(path, error);
}

// A design from what `design` names: a Design already loaded, a built-in
// name, a design text (it has a line feed) or a design file's path.
// `shown` is what the run's summary calls it.
Design resolve_design(py::handle design, std::string& shown) {
  // A loaded Design is copied and shown by its own name.
  if (py::isinstance<Design>(design)) {
    const Design& loaded = design.cast<const Design&>();
    shown = loaded.name;
    return loaded;
  }
  if (!PyUnicode_Check(design.ptr()) && !py::hasattr(design, "__fspath__")) {
    raise(PyExc_TypeError, "design: must be a built-in name, a design file's path or a design text, not " +
                               type_name(design));
  }
  // A non-str path skips both the built-in lookup and the text check and is always read as a file.
  const bool path_like = !PyUnicode_Check(design.ptr());
  const std::string text = path_text("design", design);
  if (!path_like) {
    // A str that matches an accepted name wins over a file of the same name.
    if (const auto prescription = find_prescription(text)) {
      shown = text;
      return design_of(*prescription);
    }
  }
  std::variant<Design, DesignError> read;
  // A line feed marks the str as the design's own text rather than a path.
  if (!path_like && text.find('\n') != std::string::npos) {
    shown = "<design text>";
    read = read_design_text(text, shown);
  } else {
    // A str that is no existing file, has no slash and does not end in .toml is taken as an
    // unknown built-in name. So "lts" is refused here, while a missing "lts.toml" is left to the
    // reader, which reports it.
    if (!path_like && !is_file(text) && text.find('/') == std::string::npos && !text.ends_with(".toml")) {
      raise(PyExc_ValueError, "design: " + text +
                                  " is no built-in design (LST, MST, SST, SCT or a design's name) and no file");
    }
    shown = text;
    read = read_design_file(text);
  }
  if (const auto* error = std::get_if<DesignError>(&read)) {
    // A design file that cannot be read raises OSError; one that breaks a rule raises the module's
    // DesignError.
    if (error->unreadable) raise(PyExc_OSError, error->message);
    PyErr_SetString(py::module_::import("raylume").attr("DesignError").ptr(), error->message.c_str());
    throw py::error_already_set();
  }
  return std::get<Design>(std::move(read));
}

// ---- The functions ------------------------------------------------------------

py::object trace(py::object design, py::object photons, py::object field_x_deg, py::object field_y_deg,
                 py::object wavelength_nm, py::object threads, py::object focal_plane_z_m, py::object spectrum,
                 py::object cherenkov_nm) {
  // The placeholder design word lets the trace rules pass. The real design is resolved only after
  // the options, so a bad option is reported before any design is read.
  Arguments args{{"design"}};
  add_count(args, "photons", photons);
  add_real(args, "field_x_deg", field_x_deg);
  add_real(args, "field_y_deg", field_y_deg);
  add_real(args, "wavelength_nm", wavelength_nm);
  add_count(args, "threads", threads);
  add_real(args, "focal_plane_z_m", focal_plane_z_m);
  if (!spectrum.is_none()) args.add("spectrum", path_text("spectrum", spectrum));
  if (!cherenkov_nm.is_none()) {
    if (PyUnicode_Check(cherenkov_nm.ptr()) || !PySequence_Check(cherenkov_nm.ptr()) || py::len(cherenkov_nm) != 2) {
      raise(PyExc_TypeError, "cherenkov_nm: must be two wavelengths (from_nm, to_nm), not " + type_name(cherenkov_nm));
    }
    py::sequence pair = cherenkov_nm;
    // Both wavelengths go as one "from,to" value.
    args.add("cherenkov_nm", real_text("cherenkov_nm", pair[0]) + "," + real_text("cherenkov_nm", pair[1]));
  }
  const auto views = args.views();
  TraceOptions options = options_or_raise(read_trace_command_line(views));
  std::string shown;
  Design resolved = resolve_design(design, shown);
  // The summary names the design as resolve_design showed it.
  options.design_file = shown;
  options.output_path = "";  // the paths are the array

  auto setup_or_refusal = set_up_trace(std::move(resolved), options);
  if (const auto* refusal = std::get_if<TraceRefusal>(&setup_or_refusal)) {
    // A refusal with the failure exit code raises OSError; any other raises ValueError.
    raise(refusal->exit_code == ExitCode::failure ? PyExc_OSError : PyExc_ValueError, keyword_message(refusal->message));
  }
  const TraceSetup& setup = std::get<TraceSetup>(setup_or_refusal);
  py::array paths = path_array(options.photon_count);
  auto* rows = static_cast<PathRecord*>(paths.mutable_data());
  const StatusCounts counts =
      fill_paths(rows, options.photon_count, options.threads.value_or(usable_cpus()),
                 [&](std::uint64_t first, std::size_t n, PathRecord* out) {
                   // Traces the n beam photons from index first, made and traced by the function
                   // the program uses.
                   const auto group = trace_beam_photons(setup.beam, setup.design, first, n);
                   for (std::size_t l = 0; l < n; ++l) {
                     const TracedPhoton& traced = group[l];
                     out[l] = path_record(traced.path, traced.photon.emission_time_ns, traced.photon.source_weight,
                                          traced.throughput);
                   }
                 });
  return traced(paths, counts, json_value(trace_json(trace_report(setup, options, counts))));
}

// The rows of a designed tracer's photons, each made where it is traced
// (photon_of(i), an optional), so that the array is the only memory that
// grows with the count, and traced by trace_group(photons, paths), up to
// kBatchLanes at once, as its program traces them. A photon that cannot be
// made fails the run, as it fails the program's.
template <class PhotonOf, class TraceGroup>
py::object trace_made_photons(std::uint64_t count, std::uint64_t threads, const PhotonOf& photon_of,
                              const TraceGroup& trace_group) {
  py::array paths = path_array(count);
  auto* rows = static_cast<PathRecord*>(paths.mutable_data());
  // Atomic because several workers may set it at once.
  std::atomic<bool> unmade{false};
  const StatusCounts counts = fill_paths(rows, count, threads, [&](std::uint64_t first, std::size_t n, PathRecord* out) {
    std::array<SourcePhoton, kBatchLanes> group{};
    std::array<PhotonPath, kBatchLanes> traced_paths{};
    for (std::size_t l = 0; l < n; ++l) {
      const std::optional<SourcePhoton> photon = photon_of(first + l);
      if (!photon) {
        unmade = true;
        // The group's rows are zeroed, and the run raises once every thread has finished; other
        // chunks still run.
        std::fill(out, out + n, PathRecord{});
        return;
      }
      group[l] = *photon;
    }
    trace_group(std::span<const SourcePhoton>(group.data(), n), std::span<PhotonPath>(traced_paths.data(), n));
    for (std::size_t l = 0; l < n; ++l) {
      PhotonPath& path = traced_paths[l];
      path.wavelength_nm = group[l].wavelength_nm;  // the trace leaves it at 400
      // Throughput here follows from the status alone.
      out[l] = path_record(path, group[l].emission_time_ns, group[l].source_weight, throughput(path.status));
    }
  });
  if (unmade) raise(PyExc_ValueError, "Cannot generate the requested source photons");
  return traced(paths, counts, py::none());
}

py::object trace_reference(py::object photons, py::object source, py::object field_x_deg, py::object field_y_deg,
                           py::object distance_m, py::object divergence_deg, py::object wavelength_nm,
                           py::object no_structure, py::object threads) {
  Arguments args;
  add_count(args, "photons", photons);
  if (!source.is_none()) args.add("source", word_text("source", source));
  add_real(args, "field_x_deg", field_x_deg);
  add_real(args, "field_y_deg", field_y_deg);
  add_real(args, "distance_m", distance_m);
  add_real(args, "divergence_deg", divergence_deg);
  add_real(args, "wavelength_nm", wavelength_nm);
  // Only a real bool is accepted; True adds the bare --no-structure flag, which takes no value.
  if (!is_bool(no_structure)) raise(PyExc_TypeError, "no_structure: must be a bool, not " + type_name(no_structure));
  if (no_structure.cast<bool>()) args.words.push_back("--no-structure");
  const auto views = args.views();
  const ReferenceOptions options = options_or_raise(read_reference_options(views));
  // The thread count is read after the options, so an option error is reported first.
  const std::uint64_t workers = thread_count(threads);
  const ReferenceScene scene = reference_scene(options);
  const auto made = reference_source(options, scene);
  if (!made) raise(PyExc_ValueError, "Cannot generate the requested source photons");
  const ReferenceSource& photons_of = *made;
  return trace_made_photons(
      options.photon_count, workers, [&photons_of](std::uint64_t i) { return source_photon(photons_of, i); },
      [&scene](std::span<const SourcePhoton> group, std::span<PhotonPath> traced_paths) {
        for (std::size_t l = 0; l < group.size(); ++l) {
          // The reference tracer has no batch form, so each lane is traced on its own.
          traced_paths[l] = trace_reference_photon(group[l], group[l].photon_id, scene);
        }
      });
}

py::object trace_prescription(py::object telescope, py::object photons, py::object field_x_deg,
                              py::object field_y_deg, py::object wavelength_nm, py::object threads) {
  Arguments args;
  args.add("telescope", word_text("telescope", telescope));
  add_count(args, "photons", photons);
  add_real(args, "field_x_deg", field_x_deg);
  add_real(args, "field_y_deg", field_y_deg);
  add_real(args, "wavelength_nm", wavelength_nm);
  const auto views = args.views();
  const PrescriptionOptions options = options_or_raise(read_vadi_options(views));
  const auto design = find_prescription(options.telescope);
  // An unknown telescope raises the program's message with the option rewritten as the keyword.
  if (!design) raise(PyExc_ValueError, keyword_message(kTelescopeMessage));
  const std::uint64_t workers = thread_count(threads);
  const auto beam = vadi_beam(options, *design);
  if (!beam) raise(PyExc_ValueError, "Cannot generate the requested source photons");
  return trace_made_photons(
      options.photon_count, workers,
      [&beam](std::uint64_t i) { return std::optional<SourcePhoton>(beam_photon(*beam, i)); },
      [&design](std::span<const SourcePhoton> group, std::span<PhotonPath> traced_paths) {
        // The same batch tracer run_vadi passes to the path-file writer.
        trace_prescription_batch(group, *design, traced_paths);
      });
}

// The rows of a path file, read by the reader raylume_psf uses.
// Asked between blocks of rows, the GIL released: runs Python's signal
// handlers, so that Ctrl-C ends a read with KeyboardInterrupt.
bool no_signal_yet() {
  // Called by the reader while the GIL is released, so it takes the GIL to run Python's signal
  // handlers.
  py::gil_scoped_acquire gil;
  return PyErr_CheckSignals() == 0;
}

// A path file's reading that failed: its signal's exception, OSError for a
// file that cannot be read, ValueError for one that is no path file.
void raise_read_failure(const std::optional<PathReadFailure>& failure) {
  // Nothing to raise when the read succeeded.
  if (!failure) return;
  switch (failure->kind) {
    case PathReadFailure::Kind::stopped:
      throw py::error_already_set();  // the signal's exception, already set
    case PathReadFailure::Kind::unreadable:
      raise(PyExc_OSError, failure->message);
    case PathReadFailure::Kind::invalid:
      raise(PyExc_ValueError, failure->message);
  }
}

py::array read_paths(py::object path) {
  const std::string name = path_text("path", path);
  // The vector lives on the heap so its ownership can pass to the capsule, which deletes it when
  // the NumPy array is freed.
  auto records = std::make_unique<std::vector<PathRecord>>();
  std::optional<PathReadFailure> failure;
  {
    py::gil_scoped_release released;
    auto reader = open_path_reader(name);
    if (!reader) {
      failure = unreadable_path_file(name);
    } else {
      failure = read_path_rows(
          *reader, name,
          [&](const PathRow& row) -> std::optional<std::string> {
            // Returning nothing tells the reader to keep going.
            records->push_back(path_record(row.path, row.emission_time_ns, row.source_weight, row.throughput));
            return std::nullopt;
          },
          no_signal_yet);
    }
  }
  raise_read_failure(failure);
  const std::size_t count = records->size();
  PathRecord* data = records->data();
  // The data pointer is taken before release; the array points into the vector without copying.
  py::capsule owner(records.release(), [](void* held) { delete static_cast<std::vector<PathRecord>*>(held); });
  return py::array(path_dtype(), std::vector<py::ssize_t>{static_cast<py::ssize_t>(count)},
                   std::vector<py::ssize_t>{static_cast<py::ssize_t>(sizeof(PathRecord))}, data, owner);
}

// What raylume_psf measures, as its --json holds it.
struct PsfResult {
  std::uint64_t photons = 0;
  PsfMeasures measures;
  std::string json;
};

PsfResult psf(py::object paths, py::object fraction, py::object focal_length_m) {
  // A placeholder file word lets the psf rules pass, so only the two keywords are checked.
  Arguments args{{"paths.csv"}};
  add_real(args, "fraction", fraction);
  add_real(args, "focal_length_m", focal_length_m);
  const auto views = args.views();
  const PsfCommand command = read_psf_command_line(views);
  if (const auto* usage = std::get_if<PsfUsageError>(&command)) raise(PyExc_ValueError, keyword_message(usage->message));
  const PsfOptions& options = std::get<PsfOptions>(command);

  PsfTally tally;
  std::string name;
  if (py::isinstance<py::array>(paths)) {
    py::array rows = paths;
    // The dtype must be exactly PATH_DTYPE and the array one-dimensional.
    if (!rows.dtype().equal(path_dtype()) || rows.ndim() != 1) {
      raise(PyExc_TypeError, "paths: must be an array of raylume's paths (raylume.PATH_DTYPE) or a path file's path");
    }
    // A strided array, such as a slice with a step, is copied to contiguous rows so that records
    // can be indexed directly.
    rows = py::array::ensure(rows, py::array::c_style);
    name = "<array>";
    const auto* records = static_cast<const PathRecord*>(rows.data());
    const std::size_t count = static_cast<std::size_t>(rows.size());
    // The rows pass the checks a path file's rows pass.
    bool kept = true;
    std::optional<std::string> fault;
    {
      py::gil_scoped_release released;
      // The scan stops at the first fault or as soon as tally_row refuses a row.
      for (std::size_t i = 0; i < count && kept && !fault; ++i) {
        const PathRow row = path_row(records[i]);
        if (const auto error = row_values_error(row)) {
          fault = error->reason;
        } else {
          fault = row_share_fault(row);
        }
        if (fault) {
          // The fault names its row: a fault in the eighth row reads "paths[7]: ...".
          fault = "paths[" + std::to_string(i) + "]: " + *fault;
        } else {
          kept = tally_row(tally, row);
        }
      }
      if (!fault && kept) {
        // The sums are checked only after every row has been tallied.
        if (const auto sums = tally_sum_fault(tally)) fault = "paths: " + *sums;
      }
    }
    if (fault) raise(PyExc_ValueError, *fault);
    // A refused tally raises std::bad_alloc, which pybind11 turns into MemoryError.
    if (!kept) throw std::bad_alloc();
  } else {
    name = path_text("paths", paths);
    std::optional<PathReadFailure> failure;
    {
      py::gil_scoped_release released;
      auto reader = open_path_reader(name);
      failure = reader ? tally_path_file(*reader, name, tally, no_signal_yet) : unreadable_path_file(name);
    }
    raise_read_failure(failure);
  }
  PsfSettings settings;
  settings.fraction = options.fraction;
  settings.focal_length_m = options.focal_length_m;
  settings.beam_area_m2 = options.beam_area_m2;
  PsfResult result;
  result.photons = tally.photons;
  result.measures = measure_psf(tally, settings);
  // A tally that cannot be measured raises ValueError, prefixed with the file's name or "<array>".
  if (const auto problem = unmeasurable(result.measures)) raise(PyExc_ValueError, name + ": " + *problem);
  result.json = psf_json(name, tally, result.measures);
  return result;
}

std::string print_design(py::object name) {
  const auto text = built_in_design_text(word_text("name", name));
  // An unknown name raises ValueError with the keyword in place of the option.
  if (!text) raise(PyExc_ValueError, keyword_message("--print-design must be one of LST, MST, SST, SCT"));
  return *text;
}

Design load_design(py::object source) {
  std::string shown;
  return resolve_design(source, shown);
}

py::object optional_real(const std::optional<double>& value) {
  return value ? py::object(py::float_(*value)) : py::object(py::none());
}

}  // namespace
}  // namespace raylume

PYBIND11_MODULE(raylume, m) {
  using namespace raylume;
  m.doc() =
      "raylume's tracers into NumPy arrays, its path files read exactly, and raylume_psf's measures.\n"
      "Every number comes from the C++ functions the programs use.";

  // The dtype arrays returned by trace, trace_reference, trace_prescription and read_paths use,
  // and the one psf requires.
  m.attr("PATH_DTYPE") = path_dtype();
  py::dict words;
  // Each status code maps to its word, and 255 maps to the word for unknown.
  for (std::size_t code = 0; code < kStatusCount; ++code) {
    words[py::int_(code)] = py::str(std::string(status_word(static_cast<PathStatus>(code))));
  }
  words[py::int_(static_cast<int>(kUnknownStatus))] = py::str(std::string(status_word(kUnknownStatus)));
  m.attr("STATUS_WORDS") = words;
  // DesignError derives from ValueError, so code catching ValueError also catches a design that
  // breaks a rule.
  m.attr("DesignError") = py::exception<DesignError>(m, "DesignError", PyExc_ValueError);
  // Setting module to raylume makes the tuple report itself as raylume.Traced, the type traced()
  // looks up.
  m.attr("Traced") = py::module_::import("collections")
                         .attr("namedtuple")("Traced", py::make_tuple("paths", "counts", "summary"),
                                             py::arg("module") = "raylume");

  py::class_<Design>(m, "Design", "A telescope design, loaded once and traced as often as wanted.")
      .def_property_readonly("name", [](const Design& design) { return design.name; })
      .def("text", [](const Design& design) { return design_file_text(design); },
           "The design as a design file's text; it reads back as the same design.")
      .def("__repr__", [](const Design& design) { return "<raylume.Design " + design.name + ">"; });

  // Each spot or arrival measure is None when its group, or the value within it, is absent.
  py::class_<PsfResult>(m, "Psf", "What raylume_psf measures in a path file.")
      .def_readonly("photons", &PsfResult::photons)
      .def_property_readonly("fraction", [](const PsfResult& r) { return r.measures.fraction; })
      .def_property_readonly("centroid_x_m",
                             [](const PsfResult& r) { return r.measures.spot ? optional_real(r.measures.spot->centroid_x_m) : py::object(py::none()); })
      .def_property_readonly("centroid_y_m",
                             [](const PsfResult& r) { return r.measures.spot ? optional_real(r.measures.spot->centroid_y_m) : py::object(py::none()); })
      .def_property_readonly("rms_radius_m",
                             [](const PsfResult& r) { return r.measures.spot ? optional_real(r.measures.spot->rms_radius_m) : py::object(py::none()); })
      .def_property_readonly("containment_radius_m", [](const PsfResult& r) {
        return r.measures.spot ? optional_real(r.measures.spot->containment_radius_m) : py::object(py::none());
      })
      .def_property_readonly("arrival_mean_ns", [](const PsfResult& r) {
        return r.measures.arrivals ? optional_real(r.measures.arrivals->mean_ns) : py::object(py::none());
      })
      .def_property_readonly("arrival_rms_ns", [](const PsfResult& r) {
        return r.measures.arrivals ? optional_real(r.measures.arrivals->rms_ns) : py::object(py::none());
      })
      .def_property_readonly("arrival_window_ns", [](const PsfResult& r) {
        return r.measures.arrivals ? optional_real(r.measures.arrivals->window_ns) : py::object(py::none());
      })
      .def_property_readonly("curve",
                             [](const PsfResult& r) {
                               // One row per curve point, with two columns: radius, then enclosed
                               // fraction.
                               py::array_t<double> curve({static_cast<py::ssize_t>(r.measures.curve.size()), py::ssize_t{2}});
                               auto view = curve.mutable_unchecked<2>();
                               for (std::size_t i = 0; i < r.measures.curve.size(); ++i) {
                                 view(i, 0) = r.measures.curve[i].radius_m;
                                 view(i, 1) = r.measures.curve[i].fraction;
                               }
                               return curve;
                             },
                             "The encircled-energy curve: rows of (radius_m, enclosed_fraction), as --curve writes.")
      .def("as_dict", [](const PsfResult& r) { return json_value(r.json); },
           "Every measure, as raylume_psf --json writes it.")
      .def("__repr__", [](const PsfResult& r) { return "<raylume.Psf of " + std::to_string(r.photons) + " photons>"; });

  // photons and the field angles have defaults here; the remaining keywords default to None so
  // that the program's own defaults apply.
  m.def("trace", &raylume::trace, py::arg("design"), py::arg("photons") = 10000, py::arg("field_x_deg") = 0.0,
        py::arg("field_y_deg") = 0.0, py::arg("wavelength_nm") = py::none(), py::arg("threads") = py::none(),
        py::arg("focal_plane_z_m") = py::none(), py::arg("spectrum") = py::none(),
        py::arg("cherenkov_nm") = py::none(),
        "Traces photons through a design as raylume_trace does.\n\n"
        "design: a built-in name (LST, MST, SST, SCT or a design's name), a design file's path, a design\n"
        "text or a raylume.Design. The keywords are raylume_trace's options; wavelength_nm is 400 unless\n"
        "a spectrum (a file) or cherenkov_nm=(from_nm, to_nm) gives each photon its own; threads=None\n"
        "uses every CPU this process may run on.\n"
        "Returns Traced(paths, counts, summary): the path file's rows as an array of PATH_DTYPE, the\n"
        "photons per status word, and raylume_trace's --json summary as a dict.");
  m.def("trace_reference", &raylume::trace_reference, py::arg("photons") = 10000, py::arg("source") = "star",
        py::arg("field_x_deg") = 0.0, py::arg("field_y_deg") = 0.0, py::arg("distance_m") = 50.0,
        py::arg("divergence_deg") = 0.0, py::arg("wavelength_nm") = 400.0, py::arg("no_structure") = false,
        py::arg("threads") = py::none(),
        "Traces photons through the reference scene as raylume_reference does (same options).\n"
        "Returns Traced(paths, counts, None).");
  m.def("trace_prescription", &raylume::trace_prescription, py::arg("telescope"), py::arg("photons") = 10000,
        py::arg("field_x_deg") = 0.0, py::arg("field_y_deg") = 0.0, py::arg("wavelength_nm") = 400.0,
        py::arg("threads") = py::none(),
        "Traces photons through a built-in prescription as raylume_vadi --telescope does.\n"
        "Returns Traced(paths, counts, None).");
  m.def("read_paths", &raylume::read_paths, py::arg("path"),
        "A path file of any tracer as an array of PATH_DTYPE: exactly the doubles its text holds.");
  m.def("psf", &raylume::psf, py::arg("paths"), py::arg("fraction") = 0.8, py::arg("focal_length_m") = py::none(),
        "raylume_psf's measures of a path file, or of an array of PATH_DTYPE, as a raylume.Psf.");
  m.def("print_design", &raylume::print_design, py::arg("name"),
        "A built-in design as raylume_trace --print-design prints it (the text).");
  m.def("load_design", &raylume::load_design, py::arg("source"),
        "A design from a design file's path, a design text or a built-in name; a design that breaks a\n"
        "rule raises raylume.DesignError with raylume_trace's FILE:LINE:COLUMN message.");
}
