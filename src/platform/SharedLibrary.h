#pragma once
// A system library loaded at its first use rather than at start, for the
// libraries a session may never need (the transfer library, the cipher
// library): each costs start-up time in relocations when linked.
#include <dlfcn.h>

namespace tessarel::platform {

// Opens the library of soname `name` (its symbols kept to itself); null when
// it cannot be loaded. The caller keeps the handle for the program's life.
inline void* openSharedLibrary(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

// Points `f` at `name` in `library`; false when the library lacks it.
template <typename F>
bool sharedSymbol(void* library, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(library, name));
    return f != nullptr;
}

} // namespace tessarel::platform
