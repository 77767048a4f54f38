// What every module function shares: owned references, argument binding with the TypeError texts
// callers see, string arguments, error texts of interpreter exceptions, and the guard that keeps
// C++ exceptions from ever reaching the interpreter.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace ovra_py {

// An owned (strong) reference; releases it on destruction.
class Ref {
public:
    Ref() = default;
    explicit Ref(PyObject* owned) noexcept : p_(owned) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) {
            Py_XDECREF(p_);
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    ~Ref() { Py_XDECREF(p_); }

    static Ref borrow(PyObject* o) noexcept { return Ref(Py_XNewRef(o)); }
    PyObject* get() const noexcept { return p_; }
    PyObject* release() noexcept { return std::exchange(p_, nullptr); }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    PyObject* p_ = nullptr;
};

// Stops the cyclic collector for the lifetime of the object and restores its earlier state. A
// result tree is acyclic and unreachable from Python until it is returned, so collections that run
// while it grows only walk it again and again.
//
// Without the GIL the switch is one flag of the whole interpreter that concurrent calls would race
// on: one call could turn the collector back on while another, or the program itself, has it off.
// There the object does nothing and the collector runs as the program has set it.
class GcPause {
public:
#ifdef Py_GIL_DISABLED
    GcPause() noexcept {}  // user-provided: a pause is a scope guard, not an unused variable
#else
    GcPause() noexcept : was_enabled_(PyGC_Disable()) {}
    ~GcPause() {
        if (was_enabled_) PyGC_Enable();
    }
#endif
    GcPause(const GcPause&) = delete;
    GcPause& operator=(const GcPause&) = delete;

#ifndef Py_GIL_DISABLED
private:
    int was_enabled_;
#endif
};

// A function's parameter list as the binder needs it.
struct Signature {
    const char* name;           // the function's name, as in "parse() missing ..."
    const char* const* params;  // parameter names, in order
    int count;                  // number of parameters (at most kMaxParams)
    int required;               // the first `required` parameters have no default
};
inline constexpr int kMaxParams = 4;

// Binds vectorcall arguments to `out[0..sig.count)` (borrowed; nullptr when not given). On a
// binding fault sets the TypeError and returns false.
bool bind_args(const Signature& sig, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames,
               PyObject** out);

// "'T' object is not an instance of 'expected'" ("'None' is not an instance of 'expected'" for None).
std::string not_instance_text(PyObject* obj, const char* expected);
// The qualified name of an object's type, or "unknown" when it cannot be read.
std::string type_qualname(PyObject* obj);

// Raises TypeError with a UTF-8 message, all of it: a type name may hold a NUL.
void raise_type_error(std::string_view message);

// Prefixes a pending TypeError with "argument 'param': " and chains the original as its cause;
// leaves an error of any other type (UnicodeEncodeError, ...) as it is.
void wrap_argument_error(const char* param);

// The UTF-8 text of a caller's str (a string argument, or a string inside a tree) for as long as
// this object lives, leaving the str as it was. An ASCII str, or one that already carries a UTF-8
// form, is read in place; any other str is encoded into a buffer of our own rather than given a
// UTF-8 copy that would stay with it (and triple a non-ASCII text's size) after the call. A view
// into the str itself lives as long as the str.
class Utf8Arg {
public:
    // A str argument. On failure sets the TypeError naming `param` (or the interpreter's
    // UnicodeEncodeError) and returns false.
    bool extract(PyObject* obj, const char* param);
    // `str` must be a str; fails with the interpreter's error (a lone surrogate's
    // UnicodeEncodeError).
    bool read(PyObject* str);
    std::string_view text() const noexcept { return text_; }
    // Drops the encoded copy; text() must not be used afterwards.
    void release() noexcept {
        encoded_ = Ref();
        text_ = {};
    }

private:
    Ref encoded_;
    std::string_view text_;
};

// Takes the pending exception into `text` as "Type: message" ("Type: <exception str() failed>"
// when even str() fails), clears it and returns true. An exception that is no error but a request
// to stop (one not derived from Exception: KeyboardInterrupt, SystemExit, GeneratorExit) is never
// folded into a text: it stays pending as it is, also when str() of the pending one raises it, and
// the result is false.
bool take_error_text(std::string& text);

// Raises ValueError with a UTF-8 message.
void raise_value_error(std::string_view message);

// Replaces the pending exception by a ValueError carrying its text (take_error_text); a request
// to stop stays pending instead.
void raise_value_error_from_pending();

// Raises the module's dedicated internal-fault exception (derived from BaseException).
void raise_internal_fault(std::string_view message);

// Raises the internal fault of a failed allocation, "out of memory", with a message made ahead.
void raise_out_of_memory();

// Readies the calling thread for a call; cheap after the first call on a thread. The C++ runtime
// and the CommonMark parser set up their data for a thread when the thread first uses it, and
// they cannot do without that memory: when it is short, the C library ends the process. On its
// first call on a thread, a function therefore first makes sure that memory is there, and then
// has that data set up, before the call can fail on memory; so the first exception that the
// thread throws finds it in place. Also makes the internal-fault type and the message of a failed
// allocation, so that reporting one needs as little memory as can be. Returns false with the
// exception set (MemoryError) when memory is too short to begin.
bool ready_thread() noexcept;

// A new str from UTF-8 bytes. Bytes that are not UTF-8 can only come from a fault inside the
// library, so they end the call as an internal fault.
PyObject* make_str(const char* data, std::size_t size);
inline PyObject* make_str(std::string_view s) { return make_str(s.data(), s.size()); }

// Runs `body` and turns any C++ exception that escapes it into a Python exception.
template <class F>
PyObject* guarded(F&& body) noexcept {
    if (!ready_thread()) return nullptr;
    try {
        return body();
    } catch (const std::bad_alloc&) {
        raise_out_of_memory();
    } catch (const std::exception& e) {
        raise_internal_fault(e.what());
    } catch (...) {
        raise_internal_fault("unknown internal error");
    }
    return nullptr;
}

}  // namespace ovra_py
