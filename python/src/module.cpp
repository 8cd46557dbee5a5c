// apriori_bench._core: the project's miners and rule splitting for Python.
// Everything here is called by the package's Python layer, which checks the
// user's arguments and values first; these functions check only what would
// otherwise read or write out of bounds.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "data/formats/transaction_formats.h"
#include "dense_rows.h"
#include "flat_receiver.h"
#include "interruptible.h"
#include "itemset_objects.h"
#include "mining/collect.h"
#include "mining/designs/design.h"
#include "mining/thread_limit.h"
#include "numpy_arrays.h"
#include "rule_bindings.h"

namespace apriori::python {

namespace py = pybind11;

namespace {

// A plain record that Python fills field by field. mine() checks target, threads and design, and
// passes minCount, minSize and maxSize on as they are.
struct MineOptions {
  std::int64_t minCount = 1;
  std::string target = "all";
  int minSize = 1;
  int maxSize = 0;
  int threads = 1;
  std::string design;  // "" or "auto": chosen from the data
  bool countOnly = false;
};

// The match is exact, case included. mine() calls this on the calling thread before any work
// starts, so a wrong name raises ValueError without the data being loaded.
mining::Target targetByName(const std::string& name) {
  if (name == "all") return mining::Target::all;
  if (name == "closed") return mining::Target::closed;
  if (name == "maximal") return mining::Target::maximal;
  throw py::value_error("target must be 'all', 'closed' or 'maximal', not '" + name + "'");
}

// A numpy array over the buffer's memory, without a copy: the array owns
// the buffer from now on.
template <class T>
py::array_t<T> adopt(PodBuffer<T>&& buffer) {
  // A buffer to which nothing was added has a null data(), so an empty one is replaced by a fresh
  // array of length 0 and stays with the caller to free.
  if (buffer.empty()) return arrayOf<T>(0);
  // Ownership passes in steps that neither leak nor free twice: the unique_ptr holds the buffer
  // while the capsule is built, and gives it up as soon as the capsule's destructor has become
  // responsible for it.
  auto owner = std::make_unique<PodBuffer<T>>(std::move(buffer));
  const py::capsule base(owner.get(), [](void* p) { delete static_cast<PodBuffer<T>*>(p); });
  PodBuffer<T>& held = *owner.release();
  // Passing `base` makes the array a view that keeps the capsule alive. Without it pybind11 would
  // copy the values.
  return py::array_t<T>({static_cast<py::ssize_t>(held.size())},
                        {static_cast<py::ssize_t>(sizeof(T))}, held.data(), base);
}

// Whether each item is frequent: only those occur in the itemsets.
std::vector<std::uint8_t> frequentItems(const data::TransactionList& data, std::int64_t minCount) {
  // The max keeps a negative numItems from turning into a huge size. Item ids index `support`
  // unchecked, so they must lie in 0 to numItems - 1. With 3 items, the flat list 0, 2, 2 and
  // minCount 2, the supports are 1, 0, 2 and the flags 0, 0, 1.
  std::vector<std::int64_t> support(static_cast<std::size_t>(std::max(0, data.numItems)), 0);
  for (const int item : data.items) ++support[static_cast<std::size_t>(item)];
  std::vector<std::uint8_t> frequent(support.size());
  for (std::size_t i = 0; i < support.size(); ++i) frequent[i] = support[i] >= minCount;
  return frequent;
}

// Builds the transactions with `load` and mines them, on a thread of its
// own so that Ctrl-C reaches Python (interruptible.h).
template <class Load>
py::object mine(Load&& load, const MineOptions& options) {
  // Options are checked here, before the receivers are built and the work starts, so a refused
  // option costs no loading.
  mining::MineParams params;
  params.minSupport = options.minCount;
  params.threads = options.threads;
  params.minSize = options.minSize;
  params.maxSize = options.maxSize;
  params.target = targetByName(options.target);
  if (const std::string refused = mining::checkThreadCount(options.threads); !refused.empty()) {
    throw py::value_error(refused);
  }
  // Null stands for the automatic choice, which has to wait until the transactions are loaded
  // because autoDesign looks at them.
  const mining::Design* chosen = nullptr;
  if (!options.design.empty() && options.design != "auto") {
    chosen = mining::findDesign(options.design);
    if (chosen == nullptr) {
      throw py::value_error("no design named '" + options.design + "'; the designs are auto, " +
                            mining::designNames());
    }
    if (params.target != mining::Target::all && !chosen->targets) {
      throw py::value_error("design " + options.design +
                            " mines all frequent itemsets only; target closed and maximal need "
                            "one of the designs that mine them directly");
    }
  }
  FlatReceiver flat(params.threads);
  mining::CountingReceiver counting(false);
  // The cast gives both branches the common base type that the conditional operator needs. Both
  // receivers are declared outside the work below, so their results are still there when it has
  // ended.
  mining::ItemsetReceiver& out =
      options.countOnly ? static_cast<mining::ItemsetReceiver&>(counting) : flat;
  std::string error;
  // The first function is the work, the second asks it to stop through whichever receiver is in
  // use. The work makes no Python objects: a load failure is left in `error` and becomes a
  // ValueError only after this call.
  runInterruptible(
      [&] {
        data::TransactionList data = load(error);
        if (!error.empty()) return;
        // This has to come before the transactions are dropped below. A count-only run stores no
        // itemsets and skips the extra pass over the items.
        if (!options.countOnly) flat.expectItems(frequentItems(data, params.minSupport));
        const mining::Design& design =
            chosen != nullptr ? *chosen : mining::autoDesign(data, params);
        const std::unique_ptr<mining::Miner> miner = design.prepare(data, params.threads);
        // Frees the transactions before mining, so that they and the miner's own structures do not
        // take up memory together. From here on the miner must have all it needs, and nothing may
        // read `data`.
        data = data::TransactionList();
        miner->mine(params, out);
      },
      [&] { out.requestStop(); });
  if (!error.empty()) throw py::value_error(error);
  if (options.countOnly) {
    py::dict bySize;
    const std::vector<std::uint64_t> counts = counting.countsBySize();
    // Index k holds the count for itemsets of k + 1 items, and sizes with none are left out:
    // counts of 4, 0, 1 become {1: 4, 3: 1}.
    for (std::size_t k = 0; k < counts.size(); ++k) {
      if (counts[k] != 0) bySize[py::int_(k + 1)] = py::int_(counts[k]);
    }
    return bySize;
  }
  // Each buffer gets an array of its own, so Python can drop one of the three and free its memory
  // while the others live on.
  FlatReceiver::Arrays arrays = flat.take();
  return py::make_tuple(adopt(std::move(arrays.offsets)), adopt(std::move(arrays.items)),
                        adopt(std::move(arrays.counts)));
}

// The matrix is taken as a plain py::array, so it is read in place and not converted. Only the
// item size is tested, hence any one-byte type passes.
py::object mineDense(const py::array& matrix, const MineOptions& options) {
  if (matrix.ndim() != 2 || matrix.itemsize() != 1) {
    throw py::type_error("expected a two-dimensional array of bool or 8-bit integers");
  }
  const auto* data = static_cast<const std::uint8_t*>(matrix.data());
  const std::int64_t rows = matrix.shape(0);
  const std::int64_t cols = matrix.shape(1);
  // Strides are in bytes and let one loader read either memory order: a 3 by 4 matrix has strides
  // 4 and 1 in C order, 1 and 3 in Fortran order. A reversed view has a negative stride and is
  // refused below.
  const std::int64_t rowStride = matrix.strides(0);
  const std::int64_t colStride = matrix.strides(1);
  if (rowStride < 0 || colStride < 0) throw py::value_error("negative strides are not supported");
  return mine([&](std::string&) { return fromDenseBytes(data, rows, cols, rowStride, colStride); },
              options);
}

// Int64Array guarantees contiguous 64-bit values, which is why raw pointers suffice below. An
// indptr of 0, 2, 3 describes two rows, the first holding indices 0 and 1; an empty one would give
// -1 rows. What fromCsr writes to `error` is raised by mine().
py::object mineCsr(const Int64Array& indptr, const Int64Array& indices, std::int64_t cols,
                   const MineOptions& options) {
  if (indptr.ndim() != 1 || indptr.shape(0) < 1 || indices.ndim() != 1) {
    throw py::value_error("indptr and indices must be one-dimensional, indptr not empty");
  }
  const std::int64_t* ptr = indptr.data();
  const std::int64_t rows = indptr.shape(0) - 1;
  const std::int64_t* idx = indices.data();
  const std::int64_t nnz = indices.shape(0);
  return mine([&](std::string& error) { return fromCsr(ptr, rows, idx, nnz, cols, error); },
              options);
}

// A file in one of apriori-mine's formats, as (indptr, indices, labels).
py::tuple loadFile(const std::string& path, const std::string& format, const std::string& separator,
                   bool header) {
  data::formats::FormatOptions options;
  const auto parsed = data::formats::formatByName(format);
  if (!parsed) {
    throw py::value_error("format must be one of " + data::formats::formatNames() + ", not '" +
                          format + "'");
  }
  options.format = *parsed;
  if (separator.size() > 1) throw py::value_error("separator must be one character");
  // An empty separator is passed on as the zero character. Longer ones were refused above, so
  // taking the first character loses nothing.
  options.separator = separator.empty() ? 0 : separator[0];
  options.header = header;
  if (const std::string refused = data::formats::checkOptions(options); !refused.empty()) {
    throw py::value_error(refused);
  }
  data::formats::LoadedTransactions loaded;
  {
    // Other Python threads can run while the file is read. No Python object may be touched in this
    // block, and the error is raised only after the lock is held again.
    const py::gil_scoped_release release;
    loaded = data::formats::loadTransactions(path, options);
  }
  if (!loaded.ok()) throw py::value_error(loaded.error);
  const data::TransactionList& list = loaded.list;
  // The values are copied into 64-bit arrays, the type mineCsr takes, so they can be passed to it
  // without another conversion.
  auto indptr = arrayOf<std::int64_t>(list.offsets.size());
  std::copy(list.offsets.begin(), list.offsets.end(), indptr.mutable_data());
  auto indices = arrayOf<std::int64_t>(list.items.size());
  std::copy(list.items.begin(), list.items.end(), indices.mutable_data());
  py::list labels;
  for (int i = 0; i < loaded.labels.size(); ++i) {
    const std::string text(loaded.labels.label(i));
    // Labels of the numbers format become Python ints and the rest strings. stoll needs a
    // std::string and throws if the text does not start with a number or exceeds 64 bits.
    if (options.format == data::formats::Format::numbers) {
      labels.append(py::int_(std::stoll(text)));
    } else {
      labels.append(py::str(text));
    }
  }
  return py::make_tuple(indptr, indices, labels);
}

}  // namespace

// The module's classes and functions; PYBIND11_MODULE below names the module.
void defineCore(py::module_& m) {
  m.doc() = "apriori_bench's compiled core: the project's miners over numpy memory";

  // Registered before the functions that take it, so that pybind11 can show its Python name in
  // their signatures.
  py::class_<MineOptions>(m, "MineOptions")
      .def(py::init<>())
      .def_readwrite("min_count", &MineOptions::minCount)
      .def_readwrite("target", &MineOptions::target)
      .def_readwrite("min_size", &MineOptions::minSize)
      .def_readwrite("max_size", &MineOptions::maxSize)
      .def_readwrite("threads", &MineOptions::threads)
      .def_readwrite("design", &MineOptions::design)
      .def_readwrite("count_only", &MineOptions::countOnly);

  m.def("mine_dense", &mineDense, py::arg("matrix"), py::arg("options"),
        "Mines a 2-D array of 0/1 bytes: (offsets, items, counts), or {size: count}.");
  m.def("mine_csr", &mineCsr, py::arg("indptr"), py::arg("indices"), py::arg("cols"),
        py::arg("options"), "Mines CSR rows: (offsets, items, counts), or {size: count}.");
  m.def("load_file", &loadFile, py::arg("path"), py::arg("format"), py::arg("separator"),
        py::arg("header"), "Reads a transaction file: (indptr, indices, labels).");
  // None arrives as an empty optional, which leaves that side of the rules unfiltered.
  m.def("split_rules", &splitRulesOf, py::arg("offsets"), py::arg("items"), py::arg("supports"),
        py::arg("transactions"), py::arg("metric"), py::arg("threshold"), py::arg("support_only"),
        py::arg("antecedent_items") = py::none(), py::arg("consequent_items") = py::none(),
        "Rules of every itemset: (both, antecedent, consequent, masks) positions.");
  m.def("split_items", &splitItemsOf, py::arg("offsets"), py::arg("items"), py::arg("both"),
        py::arg("masks"), py::arg("consequent"));
  m.def("frozensets", &frozensetsOf, py::arg("offsets"), py::arg("items"), py::arg("labels"));
  m.def("take_objects", &takeObjects, py::arg("sets"), py::arg("positions"));
  m.def("ids_of", &idsOf, py::arg("sets"));
  m.def("design_names", [] {
    py::list names;
    for (const mining::Design& design : mining::allDesigns())
      names.append(std::string(design.name));
    return names;
  });
  m.def("max_threads", &mining::maxThreads);
}

}  // namespace apriori::python

// The name has to match the extension file's name, since Python looks for an init function built
// from it.
PYBIND11_MODULE(_core, m) { apriori::python::defineCore(m); }
