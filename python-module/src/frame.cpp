// The frame every module function shares: argument binding, string arguments, the fault guard.
#include "frame.hpp"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>

#include <ovra_commonmark/parser.hpp>

namespace ovra_py {

namespace {

// "a()" style prefix shared by the binding messages.
Ref fn_label(const Signature& sig) { return Ref(PyUnicode_FromFormat("%s()", sig.name)); }

void raise_missing(const Signature& sig, PyObject** out) {
    const char* missing[kMaxParams];
    int n = 0;
    for (int i = 0; i < sig.required; ++i)
        if (!out[i]) missing[n++] = sig.params[i];
    std::string names;
    for (int i = 0; i < n; ++i) {
        if (i > 0) names += (n == 2) ? " and " : (i == n - 1 ? ", and " : ", ");
        names += '\'';
        names += missing[i];
        names += '\'';
    }
    PyErr_Format(PyExc_TypeError, "%s() missing %d required positional %s: %s", sig.name, n,
                 n == 1 ? "argument" : "arguments", names.c_str());
}

// The exception type of internal faults, made on first use: nothing is built at import time and
// the module keeps no state, so the type lives beside the module rather than in it.
std::atomic<PyObject*> g_internal_fault{nullptr};

PyObject* internal_fault_type() {
    PyObject* t = g_internal_fault.load(std::memory_order_acquire);
    if (t) return t;
    PyObject* made = PyErr_NewExceptionWithDoc(
        "_ovra.InternalError",
        "A fault inside the OVRA library that it could not turn into a result or a ValueError.",
        PyExc_BaseException, nullptr);
    if (!made) return nullptr;
    PyObject* expected = nullptr;
    if (!g_internal_fault.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        Py_DECREF(made);
        return expected;
    }
    return made;  // kept for the life of the process
}

// The message of a failed allocation, made with the type.
std::atomic<PyObject*> g_out_of_memory{nullptr};

PyObject* out_of_memory_text() {
    PyObject* t = g_out_of_memory.load(std::memory_order_acquire);
    if (t) return t;
    PyObject* made = PyUnicode_FromString("out of memory");
    if (!made) return nullptr;
    PyObject* expected = nullptr;
    if (!g_out_of_memory.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        Py_DECREF(made);
        return expected;
    }
    return made;  // kept for the life of the process
}

// Marks the threads that ready_thread has readied. A key of the thread library, not a C++
// thread_local: the first use of a thread_local is itself one of the allocations that end the
// process when they fail, while a key's value lives in the thread's own descriptor.
pthread_key_t g_ready_key;
bool g_have_ready_key = false;
pthread_once_t g_ready_key_once = PTHREAD_ONCE_INIT;

void make_ready_key() { g_have_ready_key = pthread_key_create(&g_ready_key, nullptr) == 0; }

// Room enough for everything that readying a thread allocates, by a wide margin: the thread's
// blocks of thread-local data, their records and the CommonMark parser's spare storage. Less
// than the C library's threshold for a mapping of its own, so the room comes from the same heap.
constexpr std::size_t kReadyRoom = std::size_t{64} << 10;

// Requests to stop (KeyboardInterrupt, SystemExit, GeneratorExit) derive from BaseException alone.
// Takes an exception or its type.
bool is_error(PyObject* exc) { return PyErr_GivenExceptionMatches(exc, PyExc_Exception); }

// str() of an exception, or "<exception str() failed>" when str() fails with an error. A request to
// stop raised by str() is left pending, and the result is null.
Ref exception_text(PyObject* exc) {
    Ref text(PyObject_Str(exc));
    if (text) return text;
    Ref failure(PyErr_GetRaisedException());
    if (failure && !is_error(failure.get())) {
        PyErr_SetRaisedException(failure.release());
        return Ref();
    }
    return Ref(PyUnicode_FromString("<exception str() failed>"));
}

}  // namespace

bool bind_args(const Signature& sig, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames,
               PyObject** out) {
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    for (int i = 0; i < sig.count; ++i) out[i] = nullptr;
    if (nargs > sig.count) {
        const char* verb = nargs == 1 ? "was" : "were";
        if (sig.required == sig.count)
            PyErr_Format(PyExc_TypeError, "%s() takes %d positional arguments but %zd %s given",
                         sig.name, sig.count, nargs, verb);
        else
            PyErr_Format(PyExc_TypeError,
                         "%s() takes from %d to %d positional arguments but %zd %s given", sig.name,
                         sig.required, sig.count, nargs, verb);
        return false;
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
    if (kwnames) {
        const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < nkw; ++k) {
            PyObject* name = PyTuple_GET_ITEM(kwnames, k);
            int slot = -1;
            for (int i = 0; i < sig.count; ++i) {
                if (PyUnicode_EqualToUTF8(name, sig.params[i])) {
                    slot = i;
                    break;
                }
            }
            if (slot < 0) {
                Ref label = fn_label(sig);
                if (label)
                    PyErr_Format(PyExc_TypeError, "%U got an unexpected keyword argument '%U'",
                                 label.get(), name);
                return false;
            }
            if (out[slot]) {
                PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'",
                             sig.name, sig.params[slot]);
                return false;
            }
            out[slot] = args[nargs + k];
        }
    }
    for (int i = 0; i < sig.required; ++i) {
        if (!out[i]) {
            raise_missing(sig, out);
            return false;
        }
    }
    return true;
}

std::string type_qualname(PyObject* obj) {
    Ref name(PyType_GetQualName(Py_TYPE(obj)));
    Utf8Arg utf8;
    if (!name || !utf8.read(name.get())) {
        PyErr_Clear();
        return "unknown";
    }
    return std::string(utf8.text());
}

std::string not_instance_text(PyObject* obj, const char* expected) {
    std::string text;
    if (obj == Py_None) {
        text = "'None' is not an instance of '";
    } else {
        text = "'" + type_qualname(obj) + "' object is not an instance of '";
    }
    text += expected;
    text += '\'';
    return text;
}

void wrap_argument_error(const char* param) {
    PyObject* raised = PyErr_GetRaisedException();
    if (!raised) return;
    if (Py_TYPE(raised) != reinterpret_cast<PyTypeObject*>(PyExc_TypeError)) {
        PyErr_SetRaisedException(raised);
        return;
    }
    Ref original(raised);
    // A TypeError raised by the caller's own objects may carry a value whose str() fails; the call
    // still ends with the prefixed TypeError rather than with that unrelated error.
    Ref text = exception_text(raised);
    if (!text) return;
    Ref message(PyUnicode_FromFormat("argument '%s': %U", param, text.get()));
    if (!message) return;  // the formatting error stays pending
    Ref wrapped(PyObject_CallOneArg(PyExc_TypeError, message.get()));
    if (!wrapped) return;
    PyException_SetCause(wrapped.get(), original.release());  // steals the reference
    PyErr_SetRaisedException(wrapped.release());
}

bool Utf8Arg::extract(PyObject* obj, const char* param) {
    if (!PyUnicode_Check(obj)) {
        raise_type_error(not_instance_text(obj, "str"));
        wrap_argument_error(param);
        return false;
    }
    return read(obj);  // a lone surrogate's UnicodeEncodeError goes on unchanged
}

bool Utf8Arg::read(PyObject* str) {
    if (PyUnicode_IS_COMPACT_ASCII(str)) {
        text_ = std::string_view(static_cast<const char*>(PyUnicode_DATA(str)),
                                 static_cast<std::size_t>(PyUnicode_GET_LENGTH(str)));
        return true;
    }
    // Any other str has the fields of a compact one. Once its UTF-8 form exists, asking for it makes
    // nothing new; the load pairs with the interpreter's publication of that form on any build.
    char* const* cached = &reinterpret_cast<PyCompactUnicodeObject*>(str)->utf8;
    if (__atomic_load_n(cached, __ATOMIC_ACQUIRE)) {
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(str, &size);
        if (!utf8) return false;
        text_ = std::string_view(utf8, static_cast<std::size_t>(size));
        return true;
    }
    encoded_ = Ref(PyUnicode_AsUTF8String(str));
    if (!encoded_) return false;  // UnicodeEncodeError for lone surrogates, unchanged
    text_ = std::string_view(PyBytes_AS_STRING(encoded_.get()),
                             static_cast<std::size_t>(PyBytes_GET_SIZE(encoded_.get())));
    return true;
}

bool take_error_text(std::string& text) {
    Ref exc(PyErr_GetRaisedException());
    if (!exc) {
        text = "unknown error";
        return true;
    }
    if (!is_error(exc.get())) {
        PyErr_SetRaisedException(exc.release());
        return false;
    }
    text = type_qualname(exc.get());
    text += ": ";
    Ref str = exception_text(exc.get());
    Utf8Arg utf8;
    if (str && utf8.read(str.get())) {
        text += utf8.text();
        return true;
    }
    PyObject* failure = PyErr_Occurred();
    if (failure && !is_error(failure)) return false;  // a request to stop raised by str() itself
    PyErr_Clear();
    text += "<exception str() failed>";
    return true;
}

void raise_type_error(std::string_view message) {
    Ref text(
        PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
    if (text) PyErr_SetObject(PyExc_TypeError, text.get());
}

void raise_value_error(std::string_view message) {
    Ref text(
        PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
    if (text) PyErr_SetObject(PyExc_ValueError, text.get());
}

void raise_value_error_from_pending() {
    std::string text;
    if (take_error_text(text)) raise_value_error(text);
}

void raise_internal_fault(std::string_view message) {
    // A fault may strike while an interpreter exception is pending; keep it as the context.
    PyObject* pending = PyErr_GetRaisedException();
    PyObject* type = internal_fault_type();
    if (!type) {
        Py_XDECREF(pending);
        return;  // the failure to make the type stays pending
    }
    Ref text(
        PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
    if (!text) {
        Py_XDECREF(pending);
        return;
    }
    PyErr_SetObject(type, text.get());
    if (pending) {
        PyObject* raised = PyErr_GetRaisedException();
        PyException_SetContext(raised, pending);  // steals `pending`
        PyErr_SetRaisedException(raised);
    }
}

void raise_out_of_memory() {
    PyObject* pending = PyErr_GetRaisedException();
    PyObject* type = internal_fault_type();
    PyObject* text = type ? out_of_memory_text() : nullptr;
    if (!text) {
        Py_XDECREF(pending);
        return;  // the failure to make them stays pending
    }
    PyErr_SetObject(type, text);
    if (pending) {
        PyObject* raised = PyErr_GetRaisedException();
        PyException_SetContext(raised, pending);  // steals `pending`
        PyErr_SetRaisedException(raised);
    }
}

bool ready_thread() noexcept {
    pthread_once(&g_ready_key_once, make_ready_key);
    if (g_have_ready_key && pthread_getspecific(g_ready_key) != nullptr) return true;
    void* volatile room = std::malloc(kReadyRoom);  // volatile: the compiler may not drop the pair
    if (!room) {
        PyErr_NoMemory();
        return false;
    }
    std::free(room);
    // The C++ runtime's data of the thread, which every throw and catch uses.
    void* volatile globals = abi::__cxa_get_globals();
    (void)globals;
    if (!internal_fault_type() || !out_of_memory_text()) return false;
    try {
        // Its spare storage, kept per thread, is set up by the first parse on the thread.
        (void)ovra_commonmark::parse({});
    } catch (...) {
        PyErr_NoMemory();
        return false;
    }
    // Without a key, or when the key's value cannot be stored, the next call readies the thread
    // again, which is cheap once it is ready.
    if (g_have_ready_key) (void)pthread_setspecific(g_ready_key, &g_ready_key);
    return true;
}

PyObject* make_str(const char* data, std::size_t size) {
    PyObject* s = PyUnicode_DecodeUTF8(data, static_cast<Py_ssize_t>(size), nullptr);
    if (!s && PyErr_ExceptionMatches(PyExc_UnicodeDecodeError)) {
        raise_internal_fault("the document tree holds text that is not UTF-8");
    }
    return s;
}

}  // namespace ovra_py
