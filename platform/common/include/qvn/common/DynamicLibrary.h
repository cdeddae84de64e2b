#pragma once

#include <map>
#include <memory>
#include <string>

namespace qvn::common {

// A loaded shared library ("plug-in"). Destroying the handle first destroys the library's root
// object (when it has one) and then unloads the library.
//
// Root object: a library hands one object to its handle by exporting the two C functions named
// by kRootCreateSymbol and kRootDestroySymbol; QVN_COMMON_PLUGIN_ROOT(Interface, Impl) defines
// them. The handle calls the create function when the library is loaded and the destroy function
// before it is unloaded. The pointer returned by `root()` points to the `Interface` part of the
// object, so `root<Interface>()` gives a usable pointer.
class DynamicLibrary {
public:
    static constexpr const char* kRootCreateSymbol = "qvnCommonPluginCreateRoot";
    static constexpr const char* kRootDestroySymbol = "qvnCommonPluginDestroyRoot";

    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    const std::string& path() const { return path_; }

    // The address of an exported symbol; throws std::runtime_error with the loader's message
    // when the library has no such symbol.
    void* symbol(const std::string& name) const;
    // The address of an exported symbol or nullptr.
    void* findSymbol(const std::string& name) const;
    template <typename T>
    T function(const std::string& name) const {
        return reinterpret_cast<T>(symbol(name));
    }

    // The library's root object, nullptr when the library exports none.
    void* root() const { return root_; }
    template <typename T>
    T* root() const {
        return static_cast<T*>(root_);
    }

private:
    friend std::unique_ptr<DynamicLibrary> loadDynamicLibrary(const std::string&,
                                                              const std::map<std::string, std::string>&);
    DynamicLibrary(std::string path, void* handle);

    std::string path_;
    void* handle_ = nullptr;
    void* root_ = nullptr;
    void (*destroyRoot_)(void*) = nullptr;
};

// Loads the shared library at `path`, which must be an absolute path (an empty or relative path
// is refused with std::invalid_argument, so the loader's search path never decides which file is
// loaded). Throws std::runtime_error with the loader's message when the library cannot be loaded
// or its root object cannot be created.
//
// Options (all optional): "binding" = "now" (default) or "lazy"; "scope" = "local" (default) or
// "global". Any other key or value is refused with std::invalid_argument.
std::unique_ptr<DynamicLibrary> loadDynamicLibrary(const std::string& path,
                                                   const std::map<std::string, std::string>& options);

}  // namespace qvn::common

// Defines the root object of a plug-in library: `Impl` is default-constructed on load and
// deleted through `Interface*` (which needs a virtual destructor) before unload.
#define QVN_COMMON_PLUGIN_ROOT(Interface, Impl)                                              \
    extern "C" __attribute__((visibility("default"))) void* qvnCommonPluginCreateRoot() {    \
        Interface* root = new Impl();                                                        \
        return static_cast<void*>(root);                                                     \
    }                                                                                        \
    extern "C" __attribute__((visibility("default"))) void qvnCommonPluginDestroyRoot(void* p) { \
        delete static_cast<Interface*>(p);                                                   \
    }
