// PNG files through the image source: size from the header, then decoding into the cache. No
// single allocation may exceed what the file or the largest decoded image the limits allow holds
// (libpng is not instrumented, but its allocations pass through the sanitizer's allocator).

#include "FuzzInput.h"

extern "C" {
#include "src/libs/lv_image_source.h"
}

#include <qvn/support/image_limits.h>
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> largest{0};

void onMalloc(const volatile void*, std::size_t size) {
    if (!counting.load(std::memory_order_relaxed)) return;
    std::size_t seen = largest.load(std::memory_order_relaxed);
    while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

void onFree(const volatile void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qvn::fuzz::MemoryFile file;
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    (void)hooked;
    const std::string src = "A:" + file.write(data, size);
    largest = 0;
    counting = true;
    int32_t w = 0;
    int32_t h = 0;
    (void)lv_image_source_get_size(src.c_str(), &w, &h);
    lv_image_source_decoded_t img;
    if (lv_image_source_open(src.c_str(), &img) == LV_RESULT_OK) {
        // Touch the last pixel: the buffer must hold w x h of them.
        volatile uint32_t last = img.argb[static_cast<std::size_t>(img.w) * img.h - 1];
        (void)last;
        lv_image_source_close(&img);
    }
    // The same path holds another file next time.
    lv_image_source_cache_drop();
    counting = false;
    // Room for the decoder's own state beside the file or the image.
    const std::size_t allowed = std::max<std::size_t>(size, QVN_IMAGE_MAX_DECODED_BYTES) + 256u * 1024u;
    if (largest > allowed) {
        std::fprintf(stderr, "fuzz_png: one allocation of %zu bytes for a file of %zu bytes (at most %zu allowed)\n",
                     largest.load(), size, allowed);
        std::abort();
    }
    return 0;
}
