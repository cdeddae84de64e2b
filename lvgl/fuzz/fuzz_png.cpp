// PNG files through the image source: size from the header, then decoding into the cache.

#include "FuzzInput.h"

extern "C" {
#include "src/libs/lv_image_source.h"
}

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qvn::fuzz::MemoryFile file;
    const std::string src = "A:" + file.write(data, size);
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
    return 0;
}
