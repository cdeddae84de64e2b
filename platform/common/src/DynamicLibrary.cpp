#include <qvn/common/DynamicLibrary.h>

#include <dlfcn.h>

#include <stdexcept>

namespace qvn::common {

namespace {
std::string loaderError(const std::string& fallback) {
    const char* e = dlerror();
    return e != nullptr ? std::string(e) : fallback;
}
}  // namespace

DynamicLibrary::DynamicLibrary(std::string path, void* handle) : path_(std::move(path)), handle_(handle) {}

DynamicLibrary::~DynamicLibrary() {
    if (root_ != nullptr && destroyRoot_ != nullptr) destroyRoot_(root_);
    if (handle_ != nullptr) dlclose(handle_);
}

void* DynamicLibrary::findSymbol(const std::string& name) const {
    return dlsym(handle_, name.c_str());
}

void* DynamicLibrary::symbol(const std::string& name) const {
    dlerror();
    void* p = dlsym(handle_, name.c_str());
    if (p == nullptr) {
        throw std::runtime_error(loaderError("symbol " + name + " not found in " + path_));
    }
    return p;
}

std::unique_ptr<DynamicLibrary> loadDynamicLibrary(const std::string& path,
                                                   const std::map<std::string, std::string>& options) {
    if (path.empty()) throw std::invalid_argument("loadDynamicLibrary: empty library path");
    if (path.front() != '/') {
        throw std::invalid_argument("loadDynamicLibrary: library path must be absolute: " + path);
    }
    int binding = RTLD_NOW;
    int scope = RTLD_LOCAL;
    for (const auto& [key, value] : options) {
        if (key == "binding" && value == "now") {
            binding = RTLD_NOW;
        } else if (key == "binding" && value == "lazy") {
            binding = RTLD_LAZY;
        } else if (key == "scope" && value == "local") {
            scope = RTLD_LOCAL;
        } else if (key == "scope" && value == "global") {
            scope = RTLD_GLOBAL;
        } else {
            throw std::invalid_argument("loadDynamicLibrary: unknown option " + key + "=" + value);
        }
    }

    dlerror();
    void* handle = dlopen(path.c_str(), binding | scope);
    if (handle == nullptr) throw std::runtime_error(loaderError("cannot load " + path));

    std::unique_ptr<DynamicLibrary> lib(new DynamicLibrary(path, handle));
    auto create = reinterpret_cast<void* (*)()>(dlsym(handle, DynamicLibrary::kRootCreateSymbol));
    auto destroy = reinterpret_cast<void (*)(void*)>(dlsym(handle, DynamicLibrary::kRootDestroySymbol));
    if (create != nullptr) {
        if (destroy == nullptr) {
            throw std::runtime_error(path + ": exports " + DynamicLibrary::kRootCreateSymbol + " without " +
                                     DynamicLibrary::kRootDestroySymbol);
        }
        try {
            lib->root_ = create();
        } catch (const std::exception& e) {
            throw std::runtime_error(path + ": creating the root object failed: " + e.what());
        }
        lib->destroyRoot_ = destroy;
        if (lib->root_ == nullptr) throw std::runtime_error(path + ": the root object is null");
    }
    dlerror();
    return lib;
}

}  // namespace qvn::common
